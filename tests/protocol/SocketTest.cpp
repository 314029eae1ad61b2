// The transport against a simulated DVR on loopback: framing, the ways a connection ends,
// Close from every place it is called, and sends from two threads.

#include "ProtocolFakes.h"
#include "SocketTestAccess.h"
#include "platform/UiCall.h"
#include "protocol/CommandCodes.h"
#include "protocol/SendPacket.h"
#include "sim/SimDvr.h"
#include "tests/common/TestSupport.h"

#include <QScopeGuard>
#include <cerrno>
#include <deque>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

using namespace std::chrono_literals;
using prototest::Hex;
using prototest::PacketBytes;
using prototest::RecordingSocket;
using sim::ConnectionKind;

namespace {

class SocketTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dvr.Start()); }

    // Opens the connection and waits for the DVR's login request, the first packet.
    void Connect(RecordingSocket& socket)
    {
        ASSERT_TRUE(socket.Open("127.0.0.1", m_dvr.CommandPort()));
        ASSERT_TRUE(socket.WaitPackets(1));
        ASSERT_EQ(socket.Packets()[0].bytes, PacketBytes(protocol::REQ_AUTH_USER, protocol::REQ_AUTH_USER));
        ASSERT_TRUE(socket.IsConnected());
        ASSERT_FALSE(socket.HasExited());
    }

    sim::SimDvr m_dvr;
};

// Runs an action on the receive thread for each packet it receives, after recording it.
class ActingSocket : public RecordingSocket
{
public:
    ~ActingSocket() override { StopReceiveThread(); }
    using Action = std::function<void(ActingSocket&)>;
    // Actions for the packets to come, in order; a packet without one is only recorded.
    void AddAction(Action action)
    {
        std::lock_guard lock(m_mutex);
        m_actions.push_back(std::move(action));
    }
    using CTeskSocket::RunDetachable;

protected:
    void OnReceive(const std::uint8_t* packet, int length) override
    {
        RecordingSocket::OnReceive(packet, length);
        Action action;
        {
            std::lock_guard lock(m_mutex);
            if (!m_actions.empty()) {
                action = std::move(m_actions.front());
                m_actions.pop_front();
            }
        }
        if (action)
            action(*this);
    }

private:
    std::mutex m_mutex;
    std::deque<Action> m_actions;
};

} // namespace

TEST_F(SocketTest, OpenRefusesWhatCanNotConnect)
{
    RecordingSocket socket;
    EXPECT_FALSE(socket.Open(nullptr, 80));
    EXPECT_FALSE(socket.Open("127.0.0.1", 0));
    EXPECT_TRUE(socket.HasExited());
    EXPECT_FALSE(socket.IsConnected());
    socket.Close(); // never connected: returns at once, no notification
    EXPECT_EQ(socket.Closed(), 0);
    EXPECT_TRUE(socket.Errors().empty());
}

TEST_F(SocketTest, FramingOfTheIncomingStream)
{
    const QByteArray keepalive = PacketBytes(protocol::REQ_KEEPALIVE, protocol::REQ_KEEPALIVE);
    const QByteArray marker = PacketBytes(0x01020304, 0x01020304, "end");
    struct Case
    {
        const char* name;
        QByteArray bytes;
        std::vector<QByteArray> dispatched; // in order; the marker closes every case
    };
    const Case cases[] = {
        {"zero-length payload, dispatched with 17 bytes", keepalive, {keepalive}},
        {"17 bytes of garbage skipped", QByteArray(17, 'x') + keepalive, {keepalive}},
        {"34 bytes of garbage skipped", QByteArray(34, '\0') + keepalive, {keepalive}},
        // 5 stray bytes shift the packet off the 17-byte grid; it is lost with the alignment,
        // and the 12 filler bytes bring the grid back for the marker.
        {"misaligned packet lost", QByteArray(5, 'x') + keepalive + QByteArray(12, 'y'), {}},
        {"payload of 1,000 bytes",
         PacketBytes(0x99, 0x99, QByteArray(1000, 'q')),
         {PacketBytes(0x99, 0x99, QByteArray(1000, 'q'))}},
    };
    for (const Case& c : cases) {
        RecordingSocket socket;
        Connect(socket);
        ASSERT_EQ(m_dvr.SendRaw(ConnectionKind::Unknown, c.bytes + marker), 1) << c.name;
        ASSERT_TRUE(socket.WaitPackets(1 + c.dispatched.size() + 1)) << c.name;
        const auto packets = socket.Packets();
        ASSERT_EQ(packets.size(), c.dispatched.size() + 2) << c.name;
        for (std::size_t i = 0; i < c.dispatched.size(); ++i) {
            EXPECT_EQ(packets[i + 1].bytes, c.dispatched[i]) << c.name;
            EXPECT_EQ(packets[i + 1].length, c.dispatched[i].size()) << c.name;
        }
        EXPECT_EQ(packets.back().bytes, marker) << c.name;
        socket.Close();
        EXPECT_EQ(socket.Closed(), 1) << c.name;
        EXPECT_TRUE(socket.Errors().empty()) << c.name << ": Close reports no error";
        ASSERT_TRUE(
            testsupport::WaitFor([&] { return m_dvr.SessionCount(ConnectionKind::Any, false) == 0; }));
        m_dvr.Log().Clear();
    }
}

TEST_F(SocketTest, DvrClosingInOrderGivesOnErrorZero)
{
    RecordingSocket socket;
    Connect(socket);
    ASSERT_EQ(m_dvr.DropConnections(ConnectionKind::Any), 1);
    ASSERT_TRUE(socket.WaitError());
    EXPECT_EQ(socket.Errors(), std::vector<int>{0});
    EXPECT_TRUE(socket.HasExited());
    EXPECT_TRUE(socket.IsConnected()) << "stays marked until the owner reacts";
    socket.Close();
    EXPECT_EQ(socket.Closed(), 1);
    EXPECT_EQ(socket.Errors().size(), 1u);
}

TEST_F(SocketTest, OversizedLengthEndsTheConnectionWithoutReadingIt)
{
    RecordingSocket socket;
    Connect(socket);
    // Announces the largest payload the buffer holds plus one, then sends a little of it.
    ASSERT_EQ(m_dvr.SendOversizedLength(ConnectionKind::Unknown), 1);
    ASSERT_TRUE(socket.WaitError());
    EXPECT_EQ(socket.Errors(), std::vector<int>{EMSGSIZE});
    EXPECT_EQ(socket.Packets().size(), 1u) << "nothing dispatched after the login request";

    // The largest payload that fits is read and dispatched.
    socket.Close();
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_dvr.SessionCount(ConnectionKind::Any, false) == 0; }));
    RecordingSocket fits;
    Connect(fits);
    const QByteArray big = PacketBytes(0x42, 0x42, QByteArray(CTeskSocket::kReceiveBufferSize - 17, 'b'));
    ASSERT_EQ(m_dvr.SendRaw(ConnectionKind::Unknown, big), 1);
    ASSERT_TRUE(fits.WaitPackets(2, 30s));
    EXPECT_EQ(fits.Packets()[1].length, CTeskSocket::kReceiveBufferSize);
    EXPECT_TRUE(fits.Errors().empty());
}

TEST_F(SocketTest, CloseFromInsideOnErrorReturnsAndNotifiesOnce)
{
    RecordingSocket socket;
    std::atomic<bool> closeReturned{false};
    socket.onError = [&](RecordingSocket& self) {
        self.Close(); // on the receive thread itself
        closeReturned = true;
    };
    Connect(socket);
    m_dvr.DropConnections(ConnectionKind::Any);
    ASSERT_TRUE(socket.WaitError());
    ASSERT_TRUE(testsupport::WaitFor([&] { return closeReturned.load(); }));
    EXPECT_EQ(socket.Closed(), 1);
    EXPECT_FALSE(socket.IsConnected());
    socket.Close(); // the owner closes it again before deleting it: no second notification
    EXPECT_EQ(socket.Closed(), 1);
}

TEST_F(SocketTest, CloseDuringConnectStopsTheAttempt)
{
    m_dvr.SetAcceptMode(sim::AcceptMode::Hang);
    for (const auto delay : {0ms, 50ms, 300ms}) {
        RecordingSocket socket;
        ASSERT_TRUE(socket.Open("127.0.0.1", m_dvr.CommandPort()));
        std::this_thread::sleep_for(delay); // any moment of the attempt
        socket.Close();
        EXPECT_TRUE(socket.HasExited());
        EXPECT_FALSE(socket.IsConnected());
        EXPECT_TRUE(socket.Errors().empty()) << "a stopped attempt is no failure";
        EXPECT_EQ(socket.Closed(), 0);
        EXPECT_EQ(socket.Connected(), 0);
    }
    {
        RecordingSocket deleted; // deleted while connecting, without Close
        ASSERT_TRUE(deleted.Open("127.0.0.1", m_dvr.CommandPort()));
    }
    // Once the port accepts, an attempt still retrying gets through within a retry or two,
    // as this one shows; the stopped ones never do.
    RecordingSocket retrying;
    ASSERT_TRUE(retrying.Open("127.0.0.1", m_dvr.CommandPort()));
    m_dvr.SetAcceptMode(sim::AcceptMode::Normal);
    ASSERT_TRUE(testsupport::WaitFor([&] { return retrying.IsConnected(); }));
    EXPECT_FALSE(testsupport::WaitFor([&] { return m_dvr.AcceptedCount() > 1; }, 3500ms));
}

TEST_F(SocketTest, RefusedConnectReportsTheError)
{
    m_dvr.SetAcceptMode(sim::AcceptMode::Refuse);
    RecordingSocket socket;
    ASSERT_TRUE(socket.Open("127.0.0.1", m_dvr.CommandPort()));
    ASSERT_TRUE(socket.WaitError());
    EXPECT_EQ(socket.Errors(), std::vector<int>{ECONNREFUSED});
    EXPECT_FALSE(socket.IsConnected());
    EXPECT_TRUE(socket.HasExited());
    socket.Close();
    EXPECT_EQ(socket.Closed(), 0);
}

// A DVR that stops reading: a send gives up after its attempts instead of blocking for ever,
// so no thread that waits for the sender (the UI thread closing a connection) waits for ever.
TEST(StalledSocket, ASendToAPeerThatStopsReadingGivesUp)
{
    prototest::StalledPort port;
    RecordingSocket socket;
    ASSERT_TRUE(socket.Open("127.0.0.1", port.Port()));
    ASSERT_TRUE(port.Accept());
    ASSERT_TRUE(testsupport::WaitFor([&] { return socket.IsConnected(); }));
    const QByteArray packet = PacketBytes(0x1234, 0x1234, QByteArray(1000, 'x'));
    auto sending = std::async(std::launch::async, [&] {
        for (int i = 0; i < 100000; ++i)
            if (!socket.SendAll(reinterpret_cast<const std::uint8_t*>(packet.data()), int(packet.size())))
                return true;
        return false;
    });
    const bool gaveUp = sending.wait_for(30s) == std::future_status::ready;
    port.Hangup(); // frees a send that still blocks, so the test ends either way
    EXPECT_TRUE(gaveUp) << "a send blocked for ever";
    EXPECT_TRUE(sending.get()) << "the peer took 100 MB without reading";
    socket.Close();
}

// A send stalled on a peer that stops reading still uses the descriptor when the connection is
// closed: Close shuts the line down and leaves the descriptor to the send, which closes it when
// it ends. Until then the object is not opened again under the send.
TEST(StalledSocket, CloseLeavesTheDescriptorToTheSendThatUsesIt)
{
    prototest::StalledPort port;
    RecordingSocket socket;
    ASSERT_TRUE(socket.Open("127.0.0.1", port.Port()));
    ASSERT_TRUE(port.Accept());
    ASSERT_TRUE(testsupport::WaitFor([&] { return socket.IsConnected(); }));
    CTeskSocketTestAccess::SetSendAttempts(socket, std::numeric_limits<int>::max());
    // The send, woken by the close, stops before it lets the descriptor go.
    prototest::Signal signal;
    bool paused = false;
    bool released = false;
    CTeskSocketTestAccess::SetSendEndPause(socket, [&] {
        signal.Update([&] { paused = true; });
        signal.WaitUntil([&] { return released; }, 60s);
    });
    const int fd = CTeskSocketTestAccess::Descriptor(socket);
    ASSERT_GE(fd, 0);
    struct stat opened = {};
    ASSERT_EQ(::fstat(fd, &opened), 0);
    // The same open file, not just a descriptor of that number given out again.
    const auto sameFile = [&] {
        struct stat now = {};
        return ::fstat(fd, &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino;
    };

    // Larger than every buffer on the way: it waits for room until the close.
    const QByteArray big = PacketBytes(0x12340000, 0x12340000, QByteArray(1 << 22, 'x'));
    auto sending = std::async(std::launch::async, [&] {
        return socket.SendAll(reinterpret_cast<const std::uint8_t*>(big.data()), int(big.size()));
    });
    // Whatever fails, the send ends before the test does.
    const auto finish = qScopeGuard([&] {
        socket.Close();
        signal.Update([&] { released = true; });
    });
    ASSERT_TRUE(testsupport::WaitFor([&] { return socket.IsSending(); }));
    socket.Close();
    ASSERT_TRUE(signal.WaitUntil([&] { return paused; }));
    EXPECT_EQ(CTeskSocketTestAccess::Descriptor(socket), -1);
    EXPECT_TRUE(sameFile()) << "the descriptor was closed under the send";
    EXPECT_FALSE(socket.Open("127.0.0.1", port.Port())) << "opened again while a send used the line";

    signal.Update([&] { released = true; });
    EXPECT_FALSE(sending.get()) << "a closed connection's send reports every byte sent";
    EXPECT_FALSE(sameFile()) << "the send left the descriptor open";
    EXPECT_TRUE(socket.Errors().empty()) << "a closed connection reports no failure";
}

// A send that gives up leaves the DVR without the rest of its packet: the connection ends
// through its error path and nothing more goes out on it, so the DVR never reads a packet
// that follows half of one. The packet is larger than every buffer between the two, so part
// of it always goes out before the send gives up.
TEST_F(SocketTest, ASendThatGivesUpPartWayEndsTheConnection)
{
    const struct
    {
        const char* name;
        bool midPacket;
    } cases[] = {{"the DVR stops reading", false}, {"the DVR stops in the middle of a packet", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSocket socket;
        Connect(socket);
        ASSERT_TRUE(SendRequest(&socket, protocol::RES_KEEPALIVE, 0, nullptr, 0));
        ASSERT_TRUE(m_dvr.Log().WaitForCount(ConnectionKind::Unknown, protocol::RES_KEEPALIVE, 1));
        m_dvr.UpdateConfig([&](sim::SimDvrConfig& config) {
            config.stopReading = ConnectionKind::Any;
            config.stopMidPacket = c.midPacket;
        });
        // Once more, so a DVR that stops in a packet has one to stop in.
        ASSERT_TRUE(SendRequest(&socket, protocol::RES_KEEPALIVE, 0, nullptr, 0));
        const QByteArray big = PacketBytes(0x12340000, 0x12340000, QByteArray(1 << 20, 'x'));
        EXPECT_FALSE(socket.SendAll(reinterpret_cast<const std::uint8_t*>(big.data()), int(big.size())));
        ASSERT_TRUE(socket.WaitError()) << "the connection went on after half a packet";
        const QByteArray later = PacketBytes(protocol::RES_KEEPALIVE, 0);
        EXPECT_FALSE(socket.SendAll(reinterpret_cast<const std::uint8_t*>(later.data()), int(later.size())));

        // The DVR reads on: the packets before, the start of the big one, then the end.
        m_dvr.UpdateConfig([](sim::SimDvrConfig& config) { config.stopReading.reset(); });
        ASSERT_TRUE(
            testsupport::WaitFor([&] { return m_dvr.SessionCount(ConnectionKind::Any, false) == 0; }, 20s));
        EXPECT_EQ(m_dvr.Log().Count(ConnectionKind::Unknown, protocol::RES_KEEPALIVE), 2);
        EXPECT_EQ(m_dvr.MisframedCount(), 0);
        socket.Close();
        m_dvr.Log().Clear();
    }
}

// A send stalled between its attempts holds the line. Closing the connection shuts the line
// down without waiting for that send to try again: Close returns while the line is still held,
// and a send that comes after finds the connection closed.
TEST_F(SocketTest, CloseDoesNotWaitForASendHoldingTheLine)
{
    RecordingSocket socket;
    Connect(socket);
    std::unique_lock line = CTeskSocketTestAccess::HoldLine(socket);
    auto closing = std::async(std::launch::async, [&] { socket.Close(); });
    const bool closed = closing.wait_for(10s) == std::future_status::ready;
    line.unlock();
    closing.wait();
    EXPECT_TRUE(closed) << "Close waited for the send holding the line";
    EXPECT_EQ(socket.Closed(), 1);
    const QByteArray keepalive = PacketBytes(protocol::RES_KEEPALIVE, 0);
    EXPECT_FALSE(
        socket.SendAll(reinterpret_cast<const std::uint8_t*>(keepalive.data()), int(keepalive.size())));
    EXPECT_TRUE(socket.Errors().empty()) << "a closed connection reports no failure";
}

TEST_F(SocketTest, SendsFromTwoThreadsNeverInterleave)
{
    RecordingSocket socket;
    Connect(socket);
    constexpr int kPerThread = 40;
    constexpr std::uint32_t kCodes[2] = {0x11110000, 0x22220000};
    auto sender = [&](int which) {
        // Close to the largest packet a request may be, so a send takes several system calls.
        std::vector<std::uint8_t> payload(8000, static_cast<std::uint8_t>('A' + which));
        for (int i = 0; i < kPerThread; ++i)
            EXPECT_TRUE(SendRequest(&socket, kCodes[which], kCodes[which], payload.data(), payload.size()));
    };
    std::thread first(sender, 0);
    std::thread second(sender, 1);
    first.join();
    second.join();
    ASSERT_TRUE(
        m_dvr.Log().WaitUntil([](const auto& packets) { return packets.size() >= 2 * kPerThread; }, 20s))
        << "the DVR hangs up on a broken stream";
    for (const sim::LoggedPacket& packet : m_dvr.Log().Packets()) {
        const char fill = packet.header.command == kCodes[0] ? 'A' : 'B';
        EXPECT_EQ(packet.payload, QByteArray(8000, fill));
    }
    socket.Close();
    EXPECT_FALSE(socket.SendAll(reinterpret_cast<const std::uint8_t*>("x"), 1)) << "no send after Close";
}

// Work run detachable that throws leaves the thread as it was: a Close afterwards still waits
// for the thread, serving the UI thread meanwhile, instead of letting it go with a handler of
// the object still running.
TEST_F(SocketTest, DetachableWorkThatThrowsLeavesTheThreadToBeWaitedFor)
{
    auto socket = std::make_unique<ActingSocket>();
    std::atomic<bool> thrown{false};
    std::atomic<bool> secondServed{false};
    socket->AddAction([&](ActingSocket& self) {
        self.RunDetachable([&] {
            thrown = true;
            throw std::runtime_error("failed");
        });
    });
    // The next handler needs the UI thread twice; only a Close that waits serves the second.
    socket->AddAction([&](ActingSocket&) {
        platform::SendToUi([] {});
        platform::SendToUi([&] { secondServed = true; });
    });
    Connect(*socket);
    ASSERT_TRUE(testsupport::WaitFor([&] { return thrown.load(); }));
    ASSERT_EQ(m_dvr.SendPacket(ConnectionKind::Unknown, 0x1234, 0x1234), 1);
    // Looked for without serving it.
    for (int look = 0; look < 10000 && platform::PendingSentCalls() == 0; ++look)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(platform::PendingSentCalls(), 1u);

    socket->Close();
    const bool waited = secondServed.load();
    if (!waited) {
        // Let go with its handler running: the object is left to the thread.
        platform::UiWaitUntil([&] { return secondServed.load(); });
        (void)socket.release();
    }
    EXPECT_TRUE(waited) << "a Close let the thread go after its work threw";
}

namespace {

// Tells when the thread that set it ends.
struct ThreadEndNotice
{
    ~ThreadEndNotice()
    {
        if (signal)
            signal->Update([this] { *ended = true; });
    }
    prototest::Signal* signal = nullptr;
    bool* ended = nullptr;
};
thread_local ThreadEndNotice t_endNotice;

} // namespace

// A Close lets the thread go while its detachable work runs, the object goes, and then the
// work throws: the thread ends without touching the object (AddressSanitizer sees any touch).
TEST_F(SocketTest, ALetGoThreadWhoseWorkThrowsEndsWithoutTouchingTheObject)
{
    // Outlive the thread's last step, whenever that is.
    static prototest::Signal& signal = *new prototest::Signal;
    static bool entered = false;
    static bool released = false;
    static bool ended = false;
    signal.Update([] { entered = released = ended = false; });
    auto socket = std::make_unique<ActingSocket>();
    socket->AddAction([](ActingSocket& self) {
        self.RunDetachable([] {
            t_endNotice.signal = &signal;
            t_endNotice.ended = &ended;
            signal.Update([] { entered = true; });
            signal.WaitUntil([] { return released; }, 60s);
            throw std::runtime_error("failed");
        });
    });
    Connect(*socket);
    ASSERT_TRUE(signal.WaitUntil([] { return entered; }));
    socket->Close(); // lets the thread go
    socket.reset();
    signal.Update([] { released = true; });
    EXPECT_TRUE(signal.WaitUntil([] { return ended; }));
}
