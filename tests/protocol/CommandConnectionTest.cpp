// The command connection against a simulated DVR: login and setup with their exact bytes,
// channel information, keepalive, refused login, losing the DVR, teardown.

#include "DvrFixture.h"
#include "config/IniStore.h"
#include "platform/TickCount.h"
#include "protocol/CommandCodes.h"
#include "protocol/CommandManager.h"
#include "protocol/Payloads.h"

#include <random>
#include <thread>

using namespace protocol;
using prototest::Hex;
using sim::ConnectionKind;

namespace {

// Each test runs against a freshly started simulated DVR and a client record set up by DvrFixture.
class CommandConnection : public prototest::DvrFixture
{};

// Pads text with zero bytes to a 32-byte field; for example, admin becomes its five letters
// followed by 27 zero bytes.
QByteArray Field(const char* text)
{
    QByteArray field(32, '\0');
    field.replace(0, static_cast<qsizetype>(std::strlen(text)), text);
    return field;
}

} // namespace

TEST_F(CommandConnection, LoginAndSetupSequenceWithExactBytes)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.linkKey = 0xA1B2C3D4; });
    ConnectFully();
    // The live port request is awaited before the log is read, so every packet compared below has
    // already been sent.
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, REQ_LIVE_PORT, 1));

    struct Expected
    {
        const char* header;
        QByteArray payload;
    };
    // These are the client's command packets in the order sent. The first payload is the account
    // and password fields, 64 bytes in all, and the fourth is two 0xFF bytes followed by 27 zeros.
    const Expected expected[] = {
        {"54 45 53 4B 00 00000040 88010000 88010000", Field("admin") + Field("1234")},
        {"54 45 53 4B 00 00000000 89A70000 89A70000", {}},
        {"54 45 53 4B 00 00000018 89940000 89940000",
         Hex("0000 00000002 00000001 00000001 01 00000002 00000001 01")},
        {"54 45 53 4B 00 0000001D 89A10000 89A10000", Hex("FFFF") + QByteArray(27, '\0')},
        {"54 45 53 4B 00 00000000 81890000 81890000", {}},
    };
    // Only command-connection packets are kept, because the same log also holds the event
    // connection's packets.
    std::vector<sim::LoggedPacket> command;
    for (const sim::LoggedPacket& packet : m_dvr->Log().Packets())
        if (packet.kind == ConnectionKind::Command)
            command.push_back(packet);
    ASSERT_EQ(command.size(), std::size(expected));
    for (std::size_t i = 0; i < command.size(); ++i) {
        EXPECT_EQ(command[i].headerBytes, Hex(expected[i].header)) << "packet " << i;
        EXPECT_EQ(command[i].payload, expected[i].payload) << "packet " << i;
    }

    // The distinct link key set above proves the record stores the value the DVR sent.
    EXPECT_EQ(m_record->LinkKey(), 0xA1B2C3D4u);
    EXPECT_EQ(m_record->LivePort(), m_dvr->LivePort());
    EXPECT_TRUE(m_record->IsLoggedIn());
    EXPECT_EQ(m_trace.Count(QStringLiteral("CommandLoginSuccess...\r\n")), 1);

    // The channel list puts one record in the owner's queue. It carries the DVR's address, its
    // command port, a fixed code, a tick count from the last 60000 ticks and zero reserved words.
    _DVR_EVENT_DATA data;
    ASSERT_TRUE(m_owner.Queue().Pop(data));
    EXPECT_EQ(data.addressText, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(data.port, m_dvr->CommandPort());
    EXPECT_EQ(static_cast<std::uint32_t>(data.code), 0xFFFF0001u);
    EXPECT_LT(platform::TickCount() - data.tick, 60000u);
    EXPECT_EQ(data.reserved, (std::array<std::uint32_t, 4>{}));
    EXPECT_FALSE(m_owner.Queue().Pop(data)) << "one record per channel list";

    // The event connection logged in with the built-in event account.
    const auto eventLogin = m_dvr->Log().Packets(ConnectionKind::Event, RES_AUTH_USER_DATA);
    // There is exactly one event login, and its payload is built from the same two 32-byte fields.
    ASSERT_EQ(eventLogin.size(), 1u);
    EXPECT_EQ(eventLogin[0].headerBytes, Hex("54 45 53 4B 00 00000040 88010000 88010000"));
    EXPECT_EQ(eventLogin[0].payload, Field("rmxtn_6271") + Field("rmxtn"));
    EXPECT_NE(m_record->Event(), nullptr);
}

TEST_F(CommandConnection, KeepaliveAnsweredWithSecondCodeZero)
{
    ConnectFully();
    SyncCommand();
    // SyncCommand's single keepalive must draw exactly one answer, and that answer's second code
    // is zero.
    const auto answers = m_dvr->Log().Packets(ConnectionKind::Command, RES_KEEPALIVE);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].headerBytes, Hex("54 45 53 4B 00 00000000 84010000 00000000"));
    EXPECT_TRUE(answers[0].payload.isEmpty());

    // The event connection ignores it. Once the event sent after it is handled, an answer
    // would have been sent; the DVR's log is given time to show one.
    ASSERT_EQ(m_dvr->SendPacket(ConnectionKind::Event, REQ_KEEPALIVE, REQ_KEEPALIVE), 1);
    ASSERT_EQ(m_dvr->SendEvent(0x07030002, 1), 1);
    ASSERT_TRUE(m_owner.WaitEvents(1));
    EXPECT_FALSE(
        m_dvr->Log().WaitForCount(ConnectionKind::Event, RES_KEEPALIVE, 1, std::chrono::milliseconds(500)));
}

TEST_F(CommandConnection, GarbageBetweenPacketsIsSkipped)
{
    ConnectFully();
    // Fifty-one garbage bytes go ahead of SyncCommand's keepalive, so a reply arriving proves the
    // reader skipped them and found the next packet.
    ASSERT_EQ(m_dvr->SendGarbage(ConnectionKind::Command, 17 * 3), 1);
    SyncCommand();
    // There is no loss and exactly one answer: the garbage neither closes the connection nor is
    // read as a keepalive.
    EXPECT_EQ(m_owner.Lost(), 0);
    EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Command, RES_KEEPALIVE), 1);
}

// Each case reconnects with its own DVR settings, then checks the flag words of channels 0 to 15,
// the names and the channel count.
TEST_F(CommandConnection, ChannelInformationSetsFlagsAndNames)
{
    struct Case
    {
        const char* name;
        std::uint32_t maskA, maskB;
        QStringList names;
        bool utf16;
        std::uint8_t entrySize;
        std::array<std::uint32_t, 4> flags; // channels 0 to 3
        QStringList expectedNames;
        int channelCount;
    };
    // The third case sends this 70-character name in an 80-byte entry and expects only its first
    // 64 characters.
    const QString longName = QString(70, u'n');
    // There are eighteen names in 16-byte entries, so only the first 16 are kept and the count
    // stops at 16.
    QStringList eighteen;
    for (int i = 1; i <= 18; ++i)
        eighteen.append(QStringLiteral("Cam %1").arg(i));
    // In the first case, channel 0 is in neither mask and gets 0x04. Channel 1 is in mask A and
    // adds 0x02, channel 2 is in mask B and adds 0x01, and channel 3, in both masks, gets 0x03
    // without 0x04.
    const Case cases[] = {
        {"8-bit names, channels in A, in B, in both, in neither",
         0b1010,
         0b1100,
         {"Gate", "Caf\u00E9", "Dock", "Roof"},
         false,
         64,
         {0x04, 0x02 | 0x04, 0x01 | 0x04, 0x03},
         {"Gate", "Caf\u00E9", "Dock", "Roof"},
         4},
        {"UTF-16 names",
         0,
         0,
         {"Kamera \u00FC", "\uCE74\uBA54\uB77C", "Third"},
         true,
         64,
         {0x04, 0x04, 0x04, 0x04},
         {"Kamera \u00FC", "\uCE74\uBA54\uB77C", "Third", "CH 04"},
         3},
        {"an entry longer than 64 bytes is cut",
         0,
         0,
         {longName},
         false,
         80,
         {0x04, 0x04, 0x04, 0x04},
         {QString(64, u'n'), "CH 02"},
         1},
        {"entries beyond the 16th are ignored",
         0,
         0xFFFFFFFF,
         eighteen,
         false,
         16,
         {0x01 | 0x04, 0x05, 0x05, 0x05},
         eighteen.mid(0, 16),
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_dvr->UpdateConfig([&](sim::SimDvrConfig& config) {
            config.maskA = c.maskA;
            config.maskB = c.maskB;
            config.channelNames = c.names;
            config.utf16Names = c.utf16;
            config.nameEntrySize = c.entrySize;
        });
        m_owner.Queue().Clear();
        const int queued = m_owner.Queued();
        Connect();
        // The queued total growing by one shows that this case's channel list has been handled.
        ASSERT_TRUE(m_owner.WaitQueued(queued + 1));
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(m_record->ChannelFlags(channel), c.flags[static_cast<std::size_t>(channel)]) << channel;
        // Channels 4 to 15 follow mask B alone: 0x05 when its bit is set, otherwise 0x04. In the
        // last case every bit is set, so all of them read 0x05.
        for (int channel = 4; channel < 16; ++channel)
            EXPECT_EQ(m_record->ChannelFlags(channel), (c.maskB >> channel) & 1 ? 0x05u : 0x04u) << channel;
        // Unnamed channels get a default name numbered from one, so index 3 in the UTF-16 case,
        // where only three names are sent, reads CH 04.
        for (qsizetype i = 0; i < c.expectedNames.size(); ++i)
            EXPECT_EQ(m_record->GetChannelName(static_cast<int>(i)), c.expectedNames[i]) << i;
        EXPECT_EQ(m_record->ChannelCount(), c.channelCount);
        DestroyRecord();
    }
}

TEST_F(CommandConnection, LaterChannelInformationOnlyAddsAndAWrongLengthIsIgnored)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) {
        c.maskA = 0b01;
        c.maskB = 0b00;
    });
    ConnectFully();
    // Channel 0 is in mask A only, which gives 0x02 plus 0x04; channel 1 is in neither mask and
    // keeps 0x04.
    EXPECT_EQ(m_record->ChannelFlags(0), 0x06u);
    EXPECT_EQ(m_record->ChannelFlags(1), 0x04u);

    // A wrong length is ignored without a trace: no flag, no queue record.
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) {
        c.maskA = 0b00;
        c.maskB = 0b11;
    });
    // This is the payload the DVR would send for mask B 0b11, with one byte appended so its length
    // is wrong.
    std::vector<std::uint8_t> tooLong = m_dvr->ChannelInfoPayload();
    tooLong.push_back(0);
    m_trace.Clear();
    ASSERT_EQ(m_dvr->SendPacket(ConnectionKind::Command, RES_CHANNEL_INFO, RES_CHANNEL_INFO, tooLong), 1);
    SyncCommand();
    EXPECT_EQ(m_record->ChannelFlags(1), 0x04u);
    // The total stays at the single record from the first channel list.
    EXPECT_EQ(m_owner.Queued(), 1);
    EXPECT_TRUE(m_trace.Lines().isEmpty());

    // The right length: bits are added, 0x02 of channel 0 stays although mask A lost it.
    ASSERT_EQ(m_dvr->SendChannelInfo(), 1);
    ASSERT_TRUE(m_owner.WaitQueued(2));
    // Channel 0's 0x06 gains mask B's 0x01 and becomes 0x07, while channel 1 goes from 0x04 to
    // 0x05.
    EXPECT_EQ(m_record->ChannelFlags(0), 0x07u);
    EXPECT_EQ(m_record->ChannelImageNumber(0), 1);
    EXPECT_EQ(m_record->ChannelFlags(1), 0x05u);
    EXPECT_EQ(m_record->ChannelImageNumber(1), 0);
}

// A refused command login is traced and stops the setup: there is no link key request and no event
// connection, yet the socket stays open.
TEST_F(CommandConnection, RefusedLoginStartsNoEventConnection)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.refuseCommandLogin = true; });
    Connect();
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, RES_AUTH_USER_DATA, 1));
    SyncCommand(); // the refusal has been handled
    EXPECT_EQ(m_trace.Count(QStringLiteral("CommandLoginFailed...\r\n")), 1);
    EXPECT_EQ(m_trace.Count(QStringLiteral("CommandLoginSuccess...\r\n")), 0);
    EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Command, REQ_LINK_KEY), 0);
    EXPECT_EQ(m_record->Event(), nullptr);
    EXPECT_EQ(m_dvr->AcceptedCount(), 1) << "no second connection was made";
    EXPECT_FALSE(m_record->IsLoggedIn());
    EXPECT_EQ(m_owner.Lost(), 0) << "the connection stays open";
}

TEST_F(CommandConnection, WrongPasswordIsARefusedLoginToo)
{
    Connect(QStringLiteral("admin"), QStringLiteral("wrong"));
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, RES_AUTH_USER_DATA, 1));
    SyncCommand();
    EXPECT_EQ(m_trace.Count(QStringLiteral("CommandLoginFailed...\r\n")), 1);
    EXPECT_EQ(m_record->Event(), nullptr);
}

// The event account and password are read from the Settings file's EVENT LOGIN section. The DVR
// accepts only those, so a single event session proves they were used.
TEST_F(CommandConnection, EventLoginUsesTheSiteAccount)
{
    config::EnsureFolders();
    config::WriteText(config::IniFile::Settings, QStringLiteral("EVENT LOGIN"), QStringLiteral("ACCOUNT"),
                      QStringLiteral("site_events"));
    config::WriteText(config::IniFile::Settings, QStringLiteral("EVENT LOGIN"), QStringLiteral("PASSWORD"),
                      QStringLiteral("pw_events"));
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) {
        c.eventAccount = "site_events";
        c.eventPassword = "pw_events";
    });
    ConnectFully();
    const auto login = m_dvr->Log().Packets(ConnectionKind::Event, RES_AUTH_USER_DATA);
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0].payload, Field("site_events") + Field("pw_events"));
    EXPECT_EQ(m_dvr->SessionCount(ConnectionKind::Event), 1);
}

// A refused event login leaves the command side alone: the channel record is still queued, the
// record still reports logged in, and no loss is reported.
TEST_F(CommandConnection, RefusedEventLoginChangesNothingElse)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.refuseEventLogin = true; });
    Connect();
    ASSERT_TRUE(m_owner.WaitQueued(1));
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Event, RES_AUTH_USER_DATA, 1));
    EXPECT_EQ(m_dvr->SessionCount(ConnectionKind::Event), 0);
    EXPECT_TRUE(testsupport::WaitFor([&] { return m_record->IsLoggedIn(); }));
    SyncCommand();
    EXPECT_EQ(m_owner.Lost(), 0);
}

// Dropping the command connection, the event connection or both must produce exactly one loss
// report, after which the record no longer points at its owner.
TEST_F(CommandConnection, LosingEitherConnectionTellsTheOwnerOnce)
{
    for (ConnectionKind kind : {ConnectionKind::Command, ConnectionKind::Event, ConnectionKind::Any}) {
        SCOPED_TRACE(sim::ConnectionKindName(kind).toStdString());
        prototest::FakeOwner owner;
        auto* record = new _DVR_CONNECT_INFO(&owner, QStringLiteral("admin"), QStringLiteral("1234"),
                                             QStringLiteral("127.0.0.1"), m_dvr->CommandPort());
        ASSERT_TRUE(record->StartCommandConnection());
        ASSERT_TRUE(owner.WaitQueued(1));
        ASSERT_TRUE(m_dvr->WaitForSessions(ConnectionKind::Event, 1));
        m_dvr->DropConnections(kind);
        ASSERT_TRUE(owner.WaitLost());
        EXPECT_EQ(record->Owner(), nullptr);
        // The owner tears down later, on its own thread.
        record->DestroyConnections();
        delete record;
        EXPECT_EQ(owner.Lost(), 1);
        // The next round starts only once the DVR holds no open session, so a leftover session
        // cannot satisfy its session wait.
        ASSERT_TRUE(
            testsupport::WaitFor([&] { return m_dvr->SessionCount(ConnectionKind::Any, false) == 0; }));
    }
}

// With connections refused, the command connection never opens, the owner hears of it once, and no
// event connection is started.
TEST_F(CommandConnection, UnreachableDvrIsLostOnce)
{
    m_dvr->SetAcceptMode(sim::AcceptMode::Refuse);
    Connect();
    ASSERT_TRUE(m_owner.WaitLost());
    EXPECT_EQ(m_owner.Lost(), 1);
    EXPECT_EQ(m_record->Event(), nullptr);
}

// Every DVR answer is delayed by 40 ms, and the whole login still completes.
TEST_F(CommandConnection, SlowDvrAnswersAreFollowed)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.answerDelayMs = 40; });
    ConnectFully();
    EXPECT_TRUE(m_record->IsLoggedIn());
}

TEST_F(CommandConnection, TeardownAtAnyMomentOfTheLoginLeavesNothingRunning)
{
    // The record is destroyed while its connections are at every stage of the login, the
    // event connection perhaps being started by the command connection meanwhile.
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.keepaliveMs = 5; });
    // A fixed seed makes the 25 random delays, each from 0 to 6000 microseconds, the same on every
    // run, while 5 ms keepalives keep traffic flowing during each teardown.
    std::mt19937 random(7);
    for (int round = 0; round < 25; ++round) {
        prototest::FakeOwner owner;
        auto* record = new _DVR_CONNECT_INFO(&owner, QStringLiteral("admin"), QStringLiteral("1234"),
                                             QStringLiteral("127.0.0.1"), m_dvr->CommandPort());
        ASSERT_TRUE(record->StartCommandConnection());
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 6000)(random)));
        record->DestroyConnections();
        // DestroyConnections must clear the command, event and owner pointers before it returns,
        // whatever stage of the login it interrupted.
        EXPECT_EQ(record->Command(), nullptr);
        EXPECT_EQ(record->Event(), nullptr);
        EXPECT_EQ(record->Owner(), nullptr);
        delete record;
        EXPECT_EQ(owner.Lost(), 0) << "a teardown by the owner does not report a loss";
    }
    // Every session the rounds opened must in the end be closed on the DVR's side too.
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_dvr->SessionCount(ConnectionKind::Any, false) == 0; }));
}
