// A live link that breaks or stalls: it never ends its DVR, and it never holds up the thread
// that opens and closes viewers.
#include "DvrFixture.h"
#include "ProtocolFakes.h"
#include "SocketTestAccess.h"
#include "protocol/CommandCodes.h"
#include "protocol/CommandManager.h"
#include "protocol/DvrConnectInfo.h"
#include "protocol/LiveManager.h"
#include "tests/common/TestSupport.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace std::chrono_literals;
using prototest::FakeOwner;
using prototest::FakeSink;
using sim::ConnectionKind;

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

_DVR_CONNECT_INFO* MakeRecord(FakeOwner& owner)
{
    return new _DVR_CONNECT_INFO(&owner, "admin", "1234", "127.0.0.1", 9);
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

// Lines a DVR has stopped reading. A send waiting for one of them never holds up the thread
// that closes a viewer, and a connection closing sends no live setup of its own.
class StalledLine : public prototest::DvrFixture
{
protected:
    // Members, so the record goes before them.
    FakeSink m_first;
    FakeSink m_second;

    // Sends a packet larger than every buffer on the way on a connection whose DVR side has
    // stopped reading: the send holds the line until the connection closes.
    static std::thread FillLine(CTeskSocket* connection)
    {
        CTeskSocketTestAccess::SetSendAttempts(*connection, std::numeric_limits<int>::max());
        return std::thread([connection] {
            const QByteArray big =
                prototest::PacketBytes(protocol::RES_KEEPALIVE, 0, QByteArray(1 << 20, 'x'));
            connection->SendAll(reinterpret_cast<const std::uint8_t*>(big.data()), int(big.size()));
        });
    }
};

// The command thread's first frame request waits behind a full live line; closing the last
// viewer on the UI thread ends the line instead of waiting for the send.
TEST_F(StalledLine, AFirstFrameRequestWaitingForTheLiveLineDoesNotHoldUpClosingTheViewer)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.holdLiveStart = true; });
    ConnectFully();
    m_record->OpenLiveChannel(0, &m_first);
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, protocol::REQ_LIVE_START, 1));
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.stopReading = ConnectionKind::Live; });
    CLiveManager* live = m_record->Live();
    // Nothing else is sent on the live line before its first frame request.
    std::thread filler = FillLine(live);
    ASSERT_TRUE(testsupport::WaitFor([&] { return live->IsSending(); }));
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.holdLiveStart = false; });
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_record->LiveFrameRequestsSending() == 1; }));

    auto closing = std::async(std::launch::async, [&] { m_record->CloseLiveChannel(0); });
    const bool closed = closing.wait_for(10s) == std::future_status::ready;
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.stopReading.reset(); }); // the test ends either way
    closing.wait();
    filler.join();
    EXPECT_TRUE(closed) << "closing the viewer waited for a blocked send";
    EXPECT_EQ(m_record->Live(), nullptr);
    EXPECT_EQ(m_record->LiveFrameRequestsSending(), 0);
    EXPECT_EQ(m_first.Count(), 0u);
    EXPECT_EQ(m_owner.Lost(), 0);
}

// The live login is accepted while the command line is held: the live setup waits for it.
// Closing the viewer returns while that send still waits; the setup goes out once the line is
// free, and the answers that follow end its exchange, though its connection has gone.
TEST_F(StalledLine, ClosingTheViewerDoesNotWaitForTheLiveSetupBehindIt)
{
    ConnectFully();
    std::unique_lock line = CTeskSocketTestAccess::HoldLine(*m_record->Command());
    m_record->OpenLiveChannel(0, &m_first);
    const bool asked = testsupport::WaitFor([&] { return m_record->LiveSetupsSending() == 1; });

    auto closing = std::async(std::launch::async, [&] { m_record->CloseLiveChannel(0); });
    const bool closed = closing.wait_for(10s) == std::future_status::ready;
    const int stillSending = m_record->LiveSetupsSending();
    line.unlock();
    closing.wait();
    ASSERT_TRUE(asked) << "the live setup was never sent";
    EXPECT_TRUE(closed) << "closing the viewer waited for the blocked send";
    EXPECT_EQ(stillSending, 1);
    EXPECT_EQ(m_record->Live(), nullptr);

    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, protocol::REQ_LIVE_START, 1));
    SyncCommand(); // the start's answer has been handled
    EXPECT_TRUE(testsupport::WaitFor([&] { return m_record->LiveSetupsSending() == 0; }));
    EXPECT_FALSE(m_record->LiveExchangePending()) << "the next viewer would wait for nothing";
    EXPECT_EQ(m_owner.Lost(), 0);
}

// Holds a live connection's receive thread where a closer may let it go, before it sends the
// live setup on the command line.
class DetachablePause
{
public:
    DetachablePause()
    {
        s_signal.Update([] { s_paused = s_released = false; });
        CTeskSocketTestAccess::SetDetachablePause(&Pause);
    }
    ~DetachablePause()
    {
        Release();
        CTeskSocketTestAccess::SetDetachablePause(nullptr);
    }
    bool WaitPaused()
    {
        return s_signal.WaitUntil([] { return s_paused; });
    }
    void Release()
    {
        s_signal.Update([] { s_released = true; });
    }

private:
    static void Pause()
    {
        s_signal.Update([] { s_paused = true; });
        s_signal.WaitUntil([] { return s_released; }, 60s);
    }
    // Never destroyed: a thread let go may still signal at exit.
    static inline prototest::Signal& s_signal = *new prototest::Signal;
    static inline bool s_paused = false;
    static inline bool s_released = false;
};

// The viewer closes while its live thread is about to send the live setup, and the record goes
// right after. The thread is let go, so the record must know of the setup before that: the
// teardown waits for it instead of freeing the record under it.
TEST_F(StalledLine, ARecordOutlivesTheLiveSetupOfAThreadItLetGo)
{
    ConnectFully();
    DetachablePause pause;
    m_record->OpenLiveChannel(0, &m_first);
    ASSERT_TRUE(pause.WaitPaused());
    m_record->CloseLiveChannel(0); // lets the paused thread go
    EXPECT_EQ(m_record->LiveSetupsSending(), 1) << "the setup was not counted when its thread was let go";
    _DVR_CONNECT_INFO* const record = m_record;
    auto destroying = std::async(std::launch::async, [&] { DestroyRecord(); });
    // The command connection is out of the record: the teardown is past everything but its
    // wait for the setup, which cannot end while the thread is held.
    const bool tookCommand = testsupport::WaitFor([&] { return record->Command() == nullptr; });
    const bool finished = destroying.wait_for(0s) == std::future_status::ready;
    pause.Release();
    ASSERT_EQ(destroying.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(tookCommand);
    EXPECT_FALSE(finished) << "the record was freed under a setup it had counted";
}

// Holds the thread that writes a trace line the first time, until released.
class TraceGate : public platform::TraceSink
{
public:
    explicit TraceGate(const QString& line) : m_line(line), m_previous(platform::SetTraceSink(this)) {}
    ~TraceGate() override
    {
        Release();
        platform::SetTraceSink(m_previous);
    }
    void Write(const QString& text) override
    {
        if (m_previous)
            m_previous->Write(text);
        if (text != m_line || m_held)
            return;
        m_signal.Update([&] { m_held = true; });
        m_signal.WaitUntil([&] { return m_released; }, 60s);
    }
    bool WaitHeld()
    {
        return m_signal.WaitUntil([&] { return m_held; });
    }
    void Release()
    {
        m_signal.Update([&] { m_released = true; });
    }

private:
    const QString m_line;
    platform::TraceSink* m_previous;
    prototest::Signal m_signal;
    bool m_held = false; // written under the signal's mutex; read by the one tracing thread too
    bool m_released = false;
};

// A viewer closes just as its live login is accepted: the connection, already on its way out,
// sends no live setup. The next viewer's setup is the only one the DVR gets.
TEST_F(StalledLine, AConnectionClosingAsItsLoginIsAcceptedSendsNoSetup)
{
    ConnectFully();
    {
        TraceGate gate(QStringLiteral("LiveLoginSuccess...\r\n"));
        m_record->OpenLiveChannel(0, &m_first);
        ASSERT_TRUE(gate.WaitHeld());
        auto closing = std::async(std::launch::async, [&] { m_record->CloseLiveChannel(0); });
        ASSERT_TRUE(testsupport::WaitFor([&] { return m_record->Live() == nullptr; }));
        gate.Release();
        ASSERT_EQ(closing.wait_for(10s), std::future_status::ready);
    }
    m_record->OpenLiveChannel(1, &m_second);
    ASSERT_TRUE(m_second.WaitFrames(3));
    SyncCommand();
    EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Command, protocol::REQ_LIVE_SETUP), 1);
    EXPECT_EQ(m_first.Count(), 0u);
}

} // namespace
