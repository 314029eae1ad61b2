// A live link that breaks or stalls: it never ends its DVR, and it never holds up the thread
// that opens and closes viewers.
#include "DvrFixture.h"
#include "ProtocolFakes.h"
#include "protocol/CommandCodes.h"
#include "protocol/CommandManager.h"
#include "protocol/DvrConnectInfo.h"
#include "protocol/LiveManager.h"
#include "tests/common/TestSupport.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using prototest::FakeOwner;
using prototest::FakeSink;
using prototest::StalledPort;

namespace {

// Bytes that end at once with an error, as a link that breaks does.
class BrokenSource : public IByteSource
{
public:
    int Receive(std::uint8_t*, int, int& error) override
    {
        error = ECONNRESET;
        return -1;
    }
};

_DVR_CONNECT_INFO* MakeRecord(FakeOwner& owner, int livePort = 0)
{
    auto* record = new _DVR_CONNECT_INFO(&owner, "admin", "1234", "127.0.0.1", 9);
    record->SetLivePort(livePort);
    return record;
}

// A viewer opened on the UI thread while the link breaks sets a channel bit again right after
// the failure cleared the mask; the closing that follows must still see a broken link.
TEST(LiveLink, ABreakNeverEndsTheDvrWhileViewersComeAndGo)
{
    testsupport::ScopedWorkDir dir;
    FakeOwner owner;
    std::unique_ptr<_DVR_CONNECT_INFO> record(MakeRecord(owner));
    for (int round = 0; round < 200; ++round) {
        CLiveManager live(record.get());
        live.SetPacketPause(0ms);
        live.SetChannelBit(0);
        std::atomic<bool> stop{false};
        std::atomic<bool> opening{false};
        std::thread opener([&] {
            while (!stop) {
                live.SetChannelBit(1);
                opening = true;
            }
        });
        while (!opening)
            std::this_thread::yield();
        BrokenSource source;
        live.RunReceiveLoop(source);
        stop = true;
        opener.join();
        EXPECT_TRUE(live.IsDead());
        ASSERT_EQ(owner.Lost(), 0) << "round " << round;
    }
    EXPECT_NE(record->Owner(), nullptr);
}

// The command thread's frame request blocks in its send; closing the last viewer on the UI
// thread must not wait for it.
TEST(LiveLink, AStalledSendDoesNotHoldUpClosingTheViewer)
{
    testsupport::ScopedWorkDir dir;
    StalledPort port;
    FakeOwner owner;
    FakeSink sink;
    std::unique_ptr<_DVR_CONNECT_INFO> record(MakeRecord(owner, port.Port()));
    record->OpenLiveChannel(0, &sink);
    ASSERT_TRUE(port.Accept());
    ASSERT_TRUE(testsupport::WaitFor([&] { return record->Live() && record->Live()->IsConnected(); }));

    // Frame requests as the command thread sends them, until the DVR's buffers are full.
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    const std::uint64_t serial = record->Live()->Serial();
    std::thread requester([&] {
        while (!stop) {
            record->RequestFirstLiveFrame(serial);
            ++sent;
        }
    });
    int last = -1;
    bool stalled = false;
    for (int look = 0; look < 100 && !stalled; ++look) {
        std::this_thread::sleep_for(200ms);
        stalled = sent.load() == last;
        last = sent.load();
    }
    ASSERT_TRUE(stalled) << "the sends never blocked";

    auto closing = std::async(std::launch::async, [&] { record->CloseLiveChannel(0); });
    const bool closed = closing.wait_for(10s) == std::future_status::ready;
    stop = true;
    port.Hangup(); // frees a send that still blocks, so the test ends either way
    closing.wait();
    requester.join();
    EXPECT_TRUE(closed) << "closing the viewer waited for a blocked send";
    EXPECT_EQ(record->Live(), nullptr);
    EXPECT_EQ(owner.Lost(), 0);
}

// A DVR whose command side has stopped reading: the live login is accepted and the live setup
// request waits for the command connection's line. Closing the viewer returns while that send
// is still blocked; the record waits for it only when it goes itself, after closing the line.
class StalledCommandLine : public prototest::DvrFixture
{};

TEST_F(StalledCommandLine, ClosingTheViewerDoesNotWaitForTheLiveSetupBehindIt)
{
    ConnectFully();
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.stopReading = sim::ConnectionKind::Command; });
    // The line fills: a packet larger than every buffer on the way is sent until the send
    // gives up, and the setup request waits behind it.
    CCommandManager* command = m_record->Command();
    const QByteArray big = prototest::PacketBytes(protocol::RES_KEEPALIVE, 0, QByteArray(1 << 20, 'x'));
    std::thread filler(
        [&] { command->SendAll(reinterpret_cast<const std::uint8_t*>(big.data()), int(big.size())); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return command->IsSending(); }));
    FakeSink sink;
    m_record->OpenLiveChannel(0, &sink);
    const bool asked = testsupport::WaitFor([&] { return m_record->LiveSetupsSending() == 1; });

    m_record->CloseLiveChannel(0);
    const int stillSending = m_record->LiveSetupsSending();
    filler.join();
    ASSERT_TRUE(asked) << "the live setup was never sent";
    EXPECT_EQ(stillSending, 1) << "closing the viewer waited for the blocked send";
    EXPECT_EQ(m_record->Live(), nullptr);
    EXPECT_EQ(sink.Count(), 0u);
    // The send that gave up ended the command link; the record goes without waiting long.
    EXPECT_TRUE(m_owner.WaitLost());
    DestroyRecord();
}

} // namespace
