// The live connection against a simulated DVR with fake viewers: login with the link key,
// the setup through the command connection, frames one request at a time, channel rotation,
// and what happens when the link breaks.

#include "DvrFixture.h"
#include "RecordTestAccess.h"
#include "protocol/CommandCodes.h"
#include "protocol/LiveManager.h"
#include "video/MediaFrameHeader.h"

#include <QScopeGuard>

using namespace protocol;
using namespace std::chrono_literals;
using prototest::FakeSink;
using prototest::Hex;
using sim::ConnectionKind;

namespace {

class LiveConnection : public prototest::DvrFixture
{
protected:
    void SetUp() override
    {
        DvrFixture::SetUp();
        m_dvr->UpdateConfig([](sim::SimDvrConfig& c) {
            c.channelCount = 8;
            c.width = 160;
            c.height = 120;
            c.frameRate = 60;
            c.loopFrames = 30;
            c.linkKey = 0x0BADF00D;
            // A frame request before the connection's own start is lost for good.
            c.framesOnlyAfterOwnStart = true;
        });
    }

    void TearDown() override
    {
        DestroyRecord(); // before the viewers go
        DvrFixture::TearDown();
    }

    // The channel numbers of the frame requests on the live connection, in order.
    std::vector<int> RequestedChannels()
    {
        std::vector<int> channels;
        for (const sim::LoggedPacket& packet : m_dvr->Log().Packets(ConnectionKind::Live, REQ_LIVE_FRAME))
            channels.push_back(static_cast<std::uint8_t>(packet.payload.at(0)));
        return channels;
    }

    // Has the live connection answer a login request: what it sent before has arrived then.
    void SyncLive()
    {
        const int before = m_dvr->Log().Count(ConnectionKind::Live, RES_AUTH_USER_DATA);
        ASSERT_EQ(m_dvr->SendPacket(ConnectionKind::Live, REQ_AUTH_USER, REQ_AUTH_USER), 1);
        ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Live, RES_AUTH_USER_DATA, before + 1));
    }

    // Once the second viewer's pictures flow: the DVR started only the second setup's stream,
    // and no frame was asked for before that start.
    void ExpectOnlyTheSecondSetupStarted()
    {
        SyncLive(); // every request sent so far has arrived
        EXPECT_EQ(m_dvr->DroppedFrameRequests(), 0) << "a frame was asked for before the connection's start";
        const auto starts = m_dvr->Log().Packets(ConnectionKind::Command, REQ_LIVE_START);
        ASSERT_EQ(starts.size(), 1u) << "a start for the closed viewer's setup";
        EXPECT_EQ(starts[0].payload, Hex("00C0FFEF") + QByteArray(16, '\0')) << "the second setup's value";
        EXPECT_EQ(m_first.Count(), 0u);
    }

    QByteArray Field(const char* text)
    {
        QByteArray field(32, '\0');
        field.replace(0, static_cast<qsizetype>(std::strlen(text)), text);
        return field;
    }

    FakeSink m_first;
    FakeSink m_second;
};

} // namespace

TEST_F(LiveConnection, LoginSetupAndFramesForOneViewer)
{
    ConnectFully();
    m_record->OpenLiveChannel(0, &m_first);
    ASSERT_TRUE(m_first.WaitFrames(40));

    // Login: built-in live account, the link key as second code.
    const auto login = m_dvr->Log().Packets(ConnectionKind::Live, RES_AUTH_USER_DATA);
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0].headerBytes, Hex("54 45 53 4B 00 00000040 88010000 0BADF00D"));
    EXPECT_EQ(login[0].payload, Field("qvod_k_5830") + Field("qvod_k"));

    // Setup and start on the command connection, in that order and once.
    const auto setup = m_dvr->Log().Packets(ConnectionKind::Command, REQ_LIVE_SETUP);
    const auto start = m_dvr->Log().Packets(ConnectionKind::Command, REQ_LIVE_START);
    ASSERT_EQ(setup.size(), 1u);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(setup[0].headerBytes, Hex("54 45 53 4B 00 00000012 81820000 81820000"));
    EXPECT_EQ(setup[0].payload, Hex("0000FFFF") + QByteArray(14, '\0'));
    EXPECT_EQ(start[0].headerBytes, Hex("54 45 53 4B 00 00000014 81830000 81830000"));
    EXPECT_EQ(start[0].payload, Hex("00C0FFEE") + QByteArray(16, '\0'));

    // One viewer on channel 0: every request asks for channel number 1.
    const auto requests = m_dvr->Log().Packets(ConnectionKind::Live, REQ_LIVE_FRAME);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].headerBytes, Hex("54 45 53 4B 00 00000004 81880000 81880000"));
    for (const sim::LoggedPacket& request : requests)
        EXPECT_EQ(request.payload, Hex("01 01 0001"));
    EXPECT_EQ(m_dvr->MaxOutstandingFrameRequests(), 1) << "one request in flight at a time";

    // The frames are the DVR's media frames, in sequence, with the channel's state number.
    const auto frames = m_first.Frames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QByteArray& bytes = frames[i].bytes;
        const auto header = MediaFrameHeader::Parse(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                    static_cast<std::size_t>(bytes.size()));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->marker, 1);
        EXPECT_EQ(header->sequence, static_cast<std::uint8_t>(i));
        EXPECT_EQ(header->codedLength + MediaFrameHeader::kSize, static_cast<std::uint32_t>(bytes.size()));
        EXPECT_EQ(frames[i].state, 2);
    }

    for (const char* line : {"ResponseAuthUserData()\r\n", "LiveLoginSuccess...\r\n",
                             "OnLiveSetupChSet...\r\n", "OnLiveVideoStart()...\r\n"})
        EXPECT_EQ(m_trace.Count(QString::fromLatin1(line)), 1) << line;
}

TEST_F(LiveConnection, DisplayStateFollowsTheChannelFlags)
{
    ConnectFully();
    m_record->OpenLiveChannel(1, &m_first);
    ASSERT_TRUE(m_first.WaitFrames(2));
    ASSERT_EQ(m_dvr->SendEvent(0x07030003, 1), 1); // 0x10: state 4
    ASSERT_TRUE(m_owner.WaitEvents(1));
    const std::size_t after = m_first.Count();
    ASSERT_TRUE(m_first.WaitFrames(after + 2));
    EXPECT_EQ(m_first.Frames().back().state, 4);
}

TEST_F(LiveConnection, TwoViewersAreServedInTurn)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.holdLiveStart = true; });
    ConnectFully();
    // Both viewers are attached before the first request: the last channel is still 0.
    m_record->OpenLiveChannel(0, &m_first);
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, REQ_LIVE_START, 1));
    m_record->OpenLiveChannel(5, &m_second);
    EXPECT_EQ(m_record->Live()->ChannelMask(), 0b100001u);
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.holdLiveStart = false; });
    ASSERT_TRUE(m_first.WaitFrames(5));
    ASSERT_TRUE(m_second.WaitFrames(5));
    const std::vector<int> channels = RequestedChannels();
    ASSERT_GE(channels.size(), 8u);
    EXPECT_EQ(std::vector<int>(channels.begin(), channels.begin() + 8),
              (std::vector<int>{6, 1, 6, 1, 6, 1, 6, 1}));
    EXPECT_EQ(m_dvr->SessionCount(ConnectionKind::Live), 1) << "the viewers share one connection";
    EXPECT_EQ(m_dvr->MaxOutstandingFrameRequests(), 1);

    // A detached viewer receives nothing more while the other goes on.
    m_record->CloseLiveChannel(5);
    const std::size_t detachedAt = m_second.Count();
    const std::size_t firstAt = m_first.Count();
    ASSERT_TRUE(m_first.WaitFrames(firstAt + 5));
    EXPECT_EQ(m_second.Count(), detachedAt);
    EXPECT_NE(m_record->Live(), nullptr);

    // The last viewer takes the live connection with it.
    m_record->CloseLiveChannel(0);
    EXPECT_EQ(m_record->Live(), nullptr);
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_dvr->SessionCount(ConnectionKind::Live, false) == 0; }));
}

// A viewer closes while its live start waits for the DVR's answer, and another channel of the
// DVR opens. That answer is the closed viewer's: the new connection is asked for no frame before
// its own start (this DVR drops such a request, and the viewer would stay black), and then has
// one request in flight at a time.
TEST_F(LiveConnection, AStartAnswerForAClosedViewerDoesNotStartTheNextOne)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.holdLiveStart = true; });
    ConnectFully();
    // However slow the run, the held start is waited for, not given up.
    DvrConnectInfoTestAccess::SetLiveExchangeTimeout(*m_record, 1h);
    m_record->OpenLiveChannel(0, &m_first);
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, REQ_LIVE_START, 1));
    m_record->CloseLiveChannel(0);
    m_record->OpenLiveChannel(1, &m_second);
    const CLiveManager* live = m_record->Live();
    ASSERT_TRUE(testsupport::WaitFor([&] { return live->HasAskedSetup(); })) << "no live login";
    // The closed viewer's start is answered; the new connection's own, once asked, is held.
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { ++c.releaseHeldLiveStarts; });
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, REQ_LIVE_START, 2));
    SyncCommand(); // the first answer has been handled
    SyncLive();    // and what it asked on the live connection has arrived
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.holdLiveStart = false; });

    ASSERT_TRUE(m_second.WaitFrames(10)) << "the new viewer stayed black";
    SyncLive(); // every request sent so far has arrived
    EXPECT_EQ(m_dvr->DroppedFrameRequests(), 0) << "a frame was asked for before the connection's start";
    EXPECT_EQ(m_dvr->MaxOutstandingFrameRequests(), 1) << "one request in flight at a time";
    // Each answered frame asks for one more: the requests run at most one ahead of the frames.
    const auto requests = m_dvr->Log().Packets(ConnectionKind::Live, REQ_LIVE_FRAME);
    ASSERT_FALSE(requests.empty());
    const int session = requests.back().session;
    for (const sim::LoggedPacket& request : requests) {
        EXPECT_EQ(request.session, session) << "a request on the closed connection";
        EXPECT_EQ(request.payload, Hex("02 01 0001"));
    }
    EXPECT_LE(requests.size(), m_second.Count() + 1);
    EXPECT_EQ(m_first.Count(), 0u);
}

// A DVR that never answers one live setup (or start), for a viewer that then closes: the next
// viewer's exchange waits for that answer only so long, then goes; that viewer gets pictures,
// and no connection ever has two requests in flight. A setup answer that comes then may be the
// left-out one's, late, so it starts nothing at once; only when no other follows is it taken as
// the new exchange's.
TEST_F(LiveConnection, AnAnswerTheDvrLeftOutDoesNotLeaveTheNextViewerBlack)
{
    struct Case
    {
        const char* name;
        int sim::SimDvrConfig::*unanswered;
        std::uint32_t request;
        int starts; // live starts sent in all
    };
    const Case cases[] = {
        {"setup left unanswered", &sim::SimDvrConfig::unansweredLiveSetups, REQ_LIVE_SETUP, 1},
        {"start left unanswered", &sim::SimDvrConfig::unansweredLiveStarts, REQ_LIVE_START, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dvr->Log().Clear();
        m_dvr->UpdateConfig([&](sim::SimDvrConfig& config) { config.*c.unanswered = 1; });
        ConnectFully();
        DvrConnectInfoTestAccess::SetLiveExchangeTimeout(*m_record, 200ms);
        FakeSink first;
        FakeSink second;
        const auto teardown = qScopeGuard([&] { DestroyRecord(); }); // before the viewers go
        m_record->OpenLiveChannel(0, &first);
        ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, c.request, 1));
        SyncCommand(); // the DVR has passed the request over
        m_record->CloseLiveChannel(0);
        m_record->OpenLiveChannel(1, &second);
        ASSERT_TRUE(second.WaitFrames(5)) << "the next viewer stayed black";
        SyncLive();
        EXPECT_EQ(m_dvr->DroppedFrameRequests(), 0);
        EXPECT_EQ(m_dvr->MaxOutstandingFrameRequests(), 1) << "one request in flight at a time";
        EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Command, REQ_LIVE_SETUP), 2);
        EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Command, REQ_LIVE_START), c.starts);
        EXPECT_EQ(first.Count(), 0u);
    }
}

// A viewer closes while the DVR holds its live setup's answer, and another channel opens: its
// exchange goes once the first has waited its time, and the DVR then answers both setups, in
// order. The first answer is the closed viewer's, late: no start goes for it, and the new
// connection's stream is started with its own setup's value.
TEST_F(LiveConnection, ALateAnswerOfAGivenUpExchangeIsNotTakenAsTheNextOnes)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.holdLiveSetup = true; });
    ConnectFully();
    DvrConnectInfoTestAccess::SetLiveExchangeTimeout(*m_record, 100ms);
    m_record->OpenLiveChannel(0, &m_first);
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, REQ_LIVE_SETUP, 1));
    m_record->CloseLiveChannel(0);
    m_record->OpenLiveChannel(1, &m_second);
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, REQ_LIVE_SETUP, 2));
    // Given up once; from here on the answers are late, however slow the run, never left out.
    DvrConnectInfoTestAccess::SetLiveExchangeTimeout(*m_record, 1h);
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.holdLiveSetup = false; });

    ASSERT_TRUE(m_second.WaitFrames(10)) << "the new viewer stayed black";
    ExpectOnlyTheSecondSetupStarted();
    EXPECT_EQ(m_dvr->MaxOutstandingFrameRequests(), 1) << "one request in flight at a time";
}

// A DVR that answers in order, each answer of the command connection later than the exchange
// wait: the closed viewer's exchange is given up, its late setup answer is dropped, and the new
// exchange's own comes as late again after it. The new exchange waits for its own instead of
// taking the dropped one (whose start would start the closed viewer's stream).
TEST_F(LiveConnection, ASlowDvrsDroppedAnswerIsNotTakenForTheNextExchangesOwn)
{
    ConnectFully();
    DvrConnectInfoTestAccess::SetLiveExchangeTimeout(*m_record, 250ms);
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) {
        c.answerDelayMs = 500;
        c.answerDelayKind = ConnectionKind::Command;
    });
    m_record->OpenLiveChannel(0, &m_first);
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_record->LiveExchangePending(); }));
    m_record->CloseLiveChannel(0);
    m_record->OpenLiveChannel(1, &m_second);

    ASSERT_TRUE(m_second.WaitFrames(5)) << "the new viewer stayed black";
    EXPECT_TRUE(m_trace.Contains(QStringLiteral("Live setup: the last one was left unanswered\r\n")))
        << "the first exchange was not given up: the case did not happen";
    ExpectOnlyTheSecondSetupStarted();
}

// The DVR leaves out the closed viewer's setup answer and refuses the next one's. The refusal,
// dropped as the left-out answer, is taken as the new exchange's own once nothing follows it:
// the exchange ends there, with no start.
TEST_F(LiveConnection, ADroppedRefusalTakenAsTheExchangesOwnEndsIt)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.unansweredLiveSetups = 1; });
    ConnectFully();
    DvrConnectInfoTestAccess::SetLiveExchangeTimeout(*m_record, 200ms);
    m_record->OpenLiveChannel(0, &m_first);
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, REQ_LIVE_SETUP, 1));
    SyncCommand(); // the DVR has passed the request over
    m_record->CloseLiveChannel(0);
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.liveSetupResult = 0; });
    m_record->OpenLiveChannel(1, &m_second);

    ASSERT_TRUE(testsupport::WaitFor([&] {
        return m_trace.Contains(
            QStringLiteral("Live setup: the answer dropped as the last one's was this one's\r\n"));
    }));
    EXPECT_FALSE(m_record->LiveExchangePending()) << "the refusal ends the exchange";
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_record->LiveSetupsSending() == 0; }));
    SyncCommand(); // anything the live thread sent has arrived
    EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Command, REQ_LIVE_START), 0);
    EXPECT_EQ(m_second.Count(), 0u);
}

// While the new exchange waits to see whether the answer dropped as the left-out one's was its
// own, its viewer closes or the DVR is torn down: the waiting thread lets go at once, and the
// teardown, which waits for it, returns.
TEST_F(LiveConnection, AWaitOverADroppedAnswerEndsWithTheViewerOrTheRecord)
{
    const testsupport::Watchdog watchdog(120s); // a teardown that waits for the thread hangs
    for (const bool teardown : {false, true}) {
        SCOPED_TRACE(teardown ? "record torn down" : "viewer closed");
        m_dvr->Log().Clear();
        m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.unansweredLiveSetups = 1; });
        ConnectFully();
        DvrConnectInfoTestAccess::SetLiveExchangeTimeout(*m_record, 200ms);
        FakeSink first;
        FakeSink second;
        const auto cleanup = qScopeGuard([&] { DestroyRecord(); }); // before the viewers go
        m_record->OpenLiveChannel(0, &first);
        ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, REQ_LIVE_SETUP, 1));
        SyncCommand(); // the DVR has passed the request over
        m_record->CloseLiveChannel(0);
        m_record->OpenLiveChannel(1, &second);
        ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, REQ_LIVE_SETUP, 2));
        // The dropped answer is waited on from here, however slow the run.
        DvrConnectInfoTestAccess::SetLiveExchangeTimeout(*m_record, 1h);
        SyncCommand(); // the second setup's answer has been dropped as the first one's
        ASSERT_TRUE(m_record->LiveExchangePending());
        ASSERT_EQ(m_record->LiveSetupsSending(), 1) << "the live thread no longer waits";

        if (teardown) {
            DestroyRecord();
        } else {
            m_record->CloseLiveChannel(1);
            EXPECT_TRUE(testsupport::WaitFor([&] { return m_record->LiveSetupsSending() == 0; }));
            SyncCommand();
        }
        EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Command, REQ_LIVE_START), 0);
    }
}

// The DVR leaves out both the given-up exchange's setup answer and the next one's. The next
// connection's thread waits for them only so long, then reads its connection again: the DVR
// closing it is noticed, and the connection that replaces it gives the stale exchange up and
// gets its picture.
TEST_F(LiveConnection, AThreadWaitingForAnswersTheDvrLeftOutGoesBackToItsConnection)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.unansweredLiveSetups = 2; });
    ConnectFully();
    DvrConnectInfoTestAccess::SetLiveExchangeTimeout(*m_record, 200ms);
    m_record->OpenLiveChannel(0, &m_first);
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, REQ_LIVE_SETUP, 1));
    SyncCommand(); // the DVR has passed the request over
    m_record->CloseLiveChannel(0);
    m_record->OpenLiveChannel(1, &m_second);
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, REQ_LIVE_SETUP, 2));
    m_dvr->DropConnections(ConnectionKind::Live);

    ASSERT_TRUE(testsupport::WaitFor([&] { return m_record->HasDeadLiveConnection(); }))
        << "the DVR closing the live connection went unnoticed";
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_record->LiveSetupsSending() == 0; }));
    EXPECT_TRUE(m_record->LiveExchangePending()) << "left for the next asker to give up";
    ASSERT_TRUE(m_record->ReplaceDeadLiveConnection());
    ASSERT_TRUE(m_second.WaitFrames(3));
    EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Command, REQ_LIVE_START), 1);
    EXPECT_EQ(m_first.Count(), 0u);
}

// A start answer for a viewer that has closed, while the next viewer's connection is not
// logged in: nothing is asked on a connection before its own login.
TEST_F(LiveConnection, AStartAnswerAsksNothingOfAConnectionNotLoggedIn)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.holdLiveStart = true; });
    ConnectFully();
    m_record->OpenLiveChannel(0, &m_first);
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, REQ_LIVE_START, 1));
    m_record->CloseLiveChannel(0);
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.refuseLiveLogin = true; });
    m_record->OpenLiveChannel(1, &m_second);
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return m_trace.Contains(QStringLiteral("LiveLoginFailed...\r\n")); }));
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.holdLiveStart = false; });
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return m_trace.Contains(QStringLiteral("OnLiveVideoStart()...\r\n")); }));
    // The trace comes first in the answer's handler: the handler has returned, with anything it
    // sent, once a later packet is answered.
    SyncCommand();
    // A login asked again is answered behind anything sent on the live connection before.
    const int logins = m_dvr->Log().Count(ConnectionKind::Any, RES_AUTH_USER_DATA);
    ASSERT_EQ(m_dvr->SendPacket(ConnectionKind::Live, REQ_AUTH_USER, REQ_AUTH_USER), 1);
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Any, RES_AUTH_USER_DATA, logins + 1));
    EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Any, REQ_LIVE_FRAME), 0);
    EXPECT_EQ(m_second.Count(), 0u);
}

TEST_F(LiveConnection, AFailedFrameStillAsksForTheNext)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.liveFrameResult = 0; });
    ConnectFully();
    m_record->OpenLiveChannel(0, &m_first);
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Live, REQ_LIVE_FRAME, 5));
    EXPECT_EQ(m_first.Count(), 0u) << "a frame whose result is not 1 is dropped";
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.liveFrameResult = 1; });
    ASSERT_TRUE(m_first.WaitFrames(3));
}

TEST_F(LiveConnection, ARepeatedLoginRequestGetsTheUserAccount)
{
    ConnectFully();
    m_record->OpenLiveChannel(0, &m_first);
    ASSERT_TRUE(m_first.WaitFrames(1));
    ASSERT_EQ(m_dvr->SendPacket(ConnectionKind::Live, REQ_AUTH_USER, REQ_AUTH_USER), 1);
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Live, RES_AUTH_USER_DATA, 2));
    const auto logins = m_dvr->Log().Packets(ConnectionKind::Live, RES_AUTH_USER_DATA);
    EXPECT_EQ(logins[1].headerBytes, Hex("54 45 53 4B 00 00000040 88010000 88010000"));
    EXPECT_EQ(logins[1].payload, Field("admin") + Field("1234"));
}

TEST_F(LiveConnection, KeepaliveOnTheLivePortGetsNoAnswer)
{
    ConnectFully();
    m_record->OpenLiveChannel(0, &m_first);
    ASSERT_TRUE(m_first.WaitFrames(1));
    // The login request after it is answered; the keepalive before it is not.
    ASSERT_EQ(m_dvr->SendPacket(ConnectionKind::Live, REQ_KEEPALIVE, REQ_KEEPALIVE), 1);
    ASSERT_EQ(m_dvr->SendPacket(ConnectionKind::Live, REQ_AUTH_USER, REQ_AUTH_USER), 1);
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Live, RES_AUTH_USER_DATA, 2));
    EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Live, RES_KEEPALIVE), 0);
    EXPECT_EQ(m_trace.Count(QStringLiteral("Live Port:REQ_KEEPALIVE\r\n")), 1);
}

TEST_F(LiveConnection, RefusedStartOrLoginStartsNoFrames)
{
    struct Case
    {
        const char* name;
        std::function<void(sim::SimDvrConfig&)> fault;
        std::uint32_t lastRequest; // the last request the client makes on the command connection
    };
    const Case cases[] = {
        {"live start refused", [](sim::SimDvrConfig& c) { c.liveStartResult = 0; }, REQ_LIVE_START},
        {"live setup refused", [](sim::SimDvrConfig& c) { c.liveSetupResult = 0; }, REQ_LIVE_SETUP},
        {"live login refused", [](sim::SimDvrConfig& c) { c.refuseLiveLogin = true; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dvr->UpdateConfig(c.fault);
        m_dvr->Log().Clear();
        m_trace.Clear();
        ConnectFully();
        m_record->OpenLiveChannel(0, &m_first);
        if (c.lastRequest != 0)
            ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, c.lastRequest, 1));
        else
            ASSERT_TRUE(testsupport::WaitFor(
                [&] { return m_trace.Contains(QStringLiteral("LiveLoginFailed...\r\n")); }));
        SyncCommand(); // the command connection has handled the refusal
        if (c.lastRequest != 0)
            SyncLive(); // and anything it sent on the live connection has arrived
        EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Command, REQ_LIVE_SETUP), c.lastRequest != 0 ? 1 : 0);
        EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Command, REQ_LIVE_START),
                  c.lastRequest == REQ_LIVE_START ? 1 : 0);
        EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Live, REQ_LIVE_FRAME), 0);
        EXPECT_FALSE(m_trace.Contains(QStringLiteral("OnLiveVideoStart()...\r\n")));
        EXPECT_EQ(m_first.Count(), 0u);
        EXPECT_FALSE(m_record->HasDeadLiveConnection()) << "the connection stays open and idle";
        DestroyRecord();
        m_dvr->UpdateConfig([](sim::SimDvrConfig& config) {
            config.liveStartResult = 1;
            config.liveSetupResult = 1;
            config.refuseLiveLogin = false;
        });
    }
}

TEST_F(LiveConnection, ABrokenLinkIsReplacedWhileViewersRemain)
{
    ConnectFully();
    m_record->OpenLiveChannel(2, &m_first);
    ASSERT_TRUE(m_first.WaitFrames(3));
    CLiveManager* broken = m_record->Live();
    m_dvr->DropConnections(ConnectionKind::Live);
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_record->HasDeadLiveConnection(); }));
    EXPECT_EQ(broken->ChannelMask(), 0u);
    EXPECT_EQ(m_record->Viewer(2), &m_first) << "the viewer stays attached";
    EXPECT_EQ(m_owner.Lost(), 0) << "a broken live link does not end the DVR";

    const std::size_t before = m_first.Count();
    ASSERT_TRUE(m_record->ReplaceDeadLiveConnection());
    EXPECT_NE(m_record->Live(), broken);
    EXPECT_EQ(m_record->Live()->ChannelMask(), 1u << 2);
    ASSERT_TRUE(m_first.WaitFrames(before + 3));
    EXPECT_FALSE(m_record->HasDeadLiveConnection());
    EXPECT_FALSE(m_record->ReplaceDeadLiveConnection()) << "a healthy connection is left alone";
}

// The DVR answers the channel list before the live port, so a viewer may open while the port is
// still 0. Its refused connection is made again when the port arrives; here nothing else would
// ever replace it.
TEST_F(LiveConnection, AViewerOpenedBeforeTheLivePortIsServedWhenItArrives)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.holdLivePort = true; });
    Connect();
    ASSERT_TRUE(m_owner.WaitQueued(1));
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, REQ_LIVE_PORT, 1));
    ASSERT_TRUE(m_record->IsLoggedIn());
    ASSERT_EQ(m_record->LivePort(), 0);
    m_record->OpenLiveChannel(1, &m_first);
    ASSERT_NE(m_record->Live(), nullptr);
    const std::uint64_t refused = m_record->Live()->Serial();
    ASSERT_TRUE(m_record->HasDeadLiveConnection());

    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.holdLivePort = false; });
    ASSERT_TRUE(m_first.WaitFrames(3));
    EXPECT_NE(m_record->Live()->Serial(), refused);
    EXPECT_EQ(m_record->Live()->ChannelMask(), 1u << 1);
    EXPECT_FALSE(m_record->HasDeadLiveConnection());
    EXPECT_EQ(m_dvr->SessionCount(ConnectionKind::Live, false), 1);
}

// The dead connection goes with the first viewer closed after the break (its mask is 0);
// the viewer still open is served again all the same.
TEST_F(LiveConnection, AViewerLeftAfterTheBrokenLinkWentIsServedAgain)
{
    ConnectFully();
    m_record->OpenLiveChannel(2, &m_first);
    m_record->OpenLiveChannel(5, &m_second);
    ASSERT_TRUE(m_first.WaitFrames(3));
    m_dvr->DropConnections(ConnectionKind::Live);
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_record->HasDeadLiveConnection(); }));

    m_record->CloseLiveChannel(5);
    EXPECT_EQ(m_record->Live(), nullptr);
    EXPECT_TRUE(m_record->HasDeadLiveConnection()) << "channel 2 has a viewer and nothing serving it";
    const std::size_t before = m_first.Count();
    ASSERT_TRUE(m_record->ReplaceDeadLiveConnection());
    EXPECT_EQ(m_record->Live()->ChannelMask(), 1u << 2);
    ASSERT_TRUE(m_first.WaitFrames(before + 3));

    // A viewer opened while no connection serves the others brings them back too.
    m_dvr->DropConnections(ConnectionKind::Live);
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_record->HasDeadLiveConnection(); }));
    m_record->OpenLiveChannel(5, &m_second); // sets a bit in the dead connection
    m_record->CloseLiveChannel(5);           // which goes with it
    m_record->OpenLiveChannel(7, &m_second);
    EXPECT_EQ(m_record->Live()->ChannelMask(), (1u << 2) | (1u << 7));
}

TEST_F(LiveConnection, TeardownWhileFramesFlow)
{
    ConnectFully();
    m_record->OpenLiveChannel(0, &m_first);
    m_record->OpenLiveChannel(3, &m_second);
    ASSERT_TRUE(m_first.WaitFrames(3));
    DestroyRecord();
    // Frames keep coming at the DVR's rate while a connection lives: none may arrive now.
    const std::size_t count = m_first.Count();
    EXPECT_FALSE(m_first.WaitFrames(count + 1, std::chrono::milliseconds(500)));
    EXPECT_EQ(m_owner.Lost(), 0);
}
