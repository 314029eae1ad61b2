// A live link that breaks or stalls: it never ends its DVR, and it never holds up the thread
// that opens and closes viewers.
#include "ProtocolFakes.h"
#include "protocol/DvrConnectInfo.h"
#include "protocol/LiveManager.h"
#include "tests/common/TestSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using prototest::FakeOwner;
using prototest::FakeSink;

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

// A DVR that accepts a live connection and then never reads from it, with small buffers so
// that sends soon block.
class StalledPort
{
public:
    StalledPort()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~StalledPort()
    {
        Hangup();
        ::close(m_listener);
    }
    int Port() const { return m_port; }
    bool Accept()
    {
        m_peer = ::accept(m_listener, nullptr, nullptr);
        return m_peer >= 0;
    }
    void Hangup()
    {
        if (m_peer >= 0)
            ::close(m_peer);
        m_peer = -1;
    }

private:
    int m_listener = -1;
    int m_peer = -1;
    int m_port = 0;
};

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
    std::thread requester([&] {
        while (!stop) {
            record->RequestFirstLiveFrame();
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

} // namespace
