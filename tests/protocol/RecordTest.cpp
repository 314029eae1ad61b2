// The DVR record on its own: defaults, the built-in logins from the site settings, texts
// that do not fit their fields, the viewer slots.

#include "ProtocolFakes.h"
#include "config/IniStore.h"
#include "platform/Trace.h"
#include "protocol/CommandManager.h"
#include "protocol/DvrConnectInfo.h"
#include "protocol/LiveManager.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

using prototest::FakeOwner;
using prototest::FakeSink;

namespace {

// Reads the whole fixed-size field through FieldBytes and decodes those bytes with the local 8-bit
// codec.
QString Text(const protocol::LoginText& field)
{
    return QString::fromLocal8Bit(protocol::FieldBytes(field.data(), field.size()));
}

} // namespace

TEST(DvrRecord, StartsWithDefaultNamesNoFlagsAndFactoryLogins)
{
    // With no settings file, the factory built-in logins are the ones expected below.
    testsupport::ScopedWorkDir dir; // no settings file
    FakeOwner owner;
    _DVR_CONNECT_INFO record(&owner, QStringLiteral("admin"), QStringLiteral("pw"),
                             QStringLiteral("10.1.2.3"), 9000);
    // Channel names count from 1 and use two digits, so channel 0 is "CH 01" and channel 15 is "CH
    // 16". Channels 16 and -1 fall outside the 16 channels and give an empty string.
    EXPECT_EQ(record.GetChannelName(0), QStringLiteral("CH 01"));
    EXPECT_EQ(record.GetChannelName(15), QStringLiteral("CH 16"));
    EXPECT_EQ(record.GetChannelName(16), QString());
    EXPECT_EQ(record.GetChannelName(-1), QString());
    // Every one of the 16 channels starts with no flags and an image number of 2.
    for (int channel = 0; channel < 16; ++channel) {
        EXPECT_EQ(record.ChannelFlags(channel), 0u);
        EXPECT_EQ(record.ChannelImageNumber(channel), 2);
    }
    // No connection has run yet, so the channel count, live port and link key are all zero, the
    // record is not logged in and it has no command connection.
    EXPECT_EQ(record.ChannelCount(), 0);
    EXPECT_EQ(record.LivePort(), 0);
    EXPECT_EQ(record.LinkKey(), 0u);
    EXPECT_FALSE(record.IsLoggedIn());
    EXPECT_EQ(record.Owner(), &owner);
    EXPECT_EQ(record.Command(), nullptr);
    EXPECT_EQ(Text(record.LiveLoginAccount()), QStringLiteral("qvod_k_5830"));
    EXPECT_EQ(Text(record.LiveLoginPassword()), QStringLiteral("qvod_k"));
    EXPECT_EQ(Text(record.EventLoginAccount()), QStringLiteral("rmxtn_6271"));
    EXPECT_EQ(Text(record.EventLoginPassword()), QStringLiteral("rmxtn"));
    // Address() is a character buffer read up to its terminator, and AddressText is the same
    // address as a QString.
    EXPECT_EQ(QString::fromLatin1(record.Address().data()), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(record.AddressText(), QStringLiteral("10.1.2.3"));
}

TEST(DvrRecord, BuiltInLoginsComeFromSiteSettingsWhereGiven)
{
    testsupport::ScopedWorkDir dir;
    // The folders must exist before WriteText can store the settings file.
    config::EnsureFolders();
    config::WriteText(config::IniFile::Settings, QStringLiteral("LIVE LOGIN"), QStringLiteral("ACCOUNT"),
                      QStringLiteral("site_live"));
    config::WriteText(config::IniFile::Settings, QStringLiteral("EVENT LOGIN"), QStringLiteral("PASSWORD"),
                      QStringLiteral("site_event_pw"));
    _DVR_CONNECT_INFO record(nullptr, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("10.0.0.1"),
                             1);
    EXPECT_EQ(Text(record.LiveLoginAccount()), QStringLiteral("site_live"));
    EXPECT_EQ(Text(record.LiveLoginPassword()), QStringLiteral("qvod_k"))
        << "missing key keeps the factory value";
    EXPECT_EQ(Text(record.EventLoginAccount()), QStringLiteral("rmxtn_6271"));
    EXPECT_EQ(Text(record.EventLoginPassword()), QStringLiteral("site_event_pw"));
}

TEST(DvrRecord, BuiltInLoginsGivenToTheRecordAreTheOnesItUses)
{
    testsupport::ScopedWorkDir dir;
    config::EnsureFolders();
    config::WriteText(config::IniFile::Settings, QStringLiteral("LIVE LOGIN"), QStringLiteral("ACCOUNT"),
                      QStringLiteral("site_live"));
    config::WriteText(config::IniFile::Settings, QStringLiteral("EVENT LOGIN"), QStringLiteral("PASSWORD"),
                      QStringLiteral("site_event_pw"));
    // Logins passed to the constructor take the place of both the settings file and the factory
    // values.
    _DVR_CONNECT_INFO record(nullptr, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("10.0.0.1"), 1,
                             {QStringLiteral("given_live"), QStringLiteral("given_live_pw")},
                             {QStringLiteral("given_event"), QStringLiteral("given_event_pw")});
    EXPECT_EQ(Text(record.LiveLoginAccount()), QStringLiteral("given_live"));
    EXPECT_EQ(Text(record.LiveLoginPassword()), QStringLiteral("given_live_pw"));
    EXPECT_EQ(Text(record.EventLoginAccount()), QStringLiteral("given_event"));
    EXPECT_EQ(Text(record.EventLoginPassword()), QStringLiteral("given_event_pw"));
}

TEST(DvrRecord, StartCommandConnectionRefusesWhatCanNotConnect)
{
    testsupport::ScopedWorkDir dir;
    // 31 characters is the longest account or password expected to pass, while 32 is expected to
    // be refused.
    const QString longest = QString(31, u'a');
    const QString tooLong = QString(32, u'a');
    const QString secret = QStringLiteral("s3cr3t-") + QString(30, u'x');
    struct Case
    {
        const char* name;
        QString account, password, address;
        int port;
        QString tracedField; // empty: refused without a trace
    };
    // The first four cases have a zero port or an empty value and are refused silently. The last
    // four are too long and each leave one trace line naming the field. Sixteen two-byte
    // characters make 32 bytes, so the account is too long although it has only 16 characters.
    const Case cases[] = {
        {"port 0", "admin", "pw", "127.0.0.1", 0, {}},
        {"empty address", "admin", "pw", "", 9000, {}},
        {"empty account", "", "pw", "127.0.0.1", 9000, {}},
        {"empty password", "admin", "", "127.0.0.1", 9000, {}},
        {"account of 32 bytes", tooLong, "pw", "127.0.0.1", 9000, "ACCOUNT"},
        {"password of 37 bytes", "admin", secret, "127.0.0.1", 9000, "PASSWORD"},
        {"address of 16 bytes", "admin", "pw", "127.000.000.0001", 9000, "IP"},
        {"account of 16 two-byte characters", QString(16, QChar(0x00E9)), "pw", "127.0.0.1", 9000, "ACCOUNT"},
    };
    for (const Case& c : cases) {
        // Each case gets its own capture, so trace lines from one case are not counted in the
        // next.
        platform::TraceCapture trace;
        FakeOwner owner;
        _DVR_CONNECT_INFO record(&owner, c.account, c.password, c.address, c.port);
        EXPECT_FALSE(record.StartCommandConnection()) << c.name;
        EXPECT_EQ(record.Command(), nullptr) << c.name;
        if (c.tracedField.isEmpty()) {
            EXPECT_TRUE(trace.Lines().isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(trace.Lines().size(), 1) << c.name;
        const QString line = trace.Lines().front();
        EXPECT_TRUE(line.contains(c.tracedField)) << c.name << ": " << line.toStdString();
        EXPECT_TRUE(line.endsWith(QStringLiteral("\r\n")));
        EXPECT_FALSE(line.contains(QStringLiteral("s3cr3t"))) << "a password never reaches a trace";
        EXPECT_FALSE(line.contains(tooLong)) << "nor any other value";
    }

    // 31 bytes fit: the connection starts (to a port nobody listens on; it fails and reports).
    FakeOwner owner;
    {
        // Nothing listens on port 1, so the connection starts, then fails and reports to the
        // owner.
        _DVR_CONNECT_INFO record(&owner, longest, longest, QStringLiteral("127.0.0.1"), 1);
        EXPECT_TRUE(record.StartCommandConnection());
        CCommandManager* command = record.Command();
        EXPECT_NE(command, nullptr);
        // A second start is refused while the record still holds a command connection, and the
        // existing one is kept.
        EXPECT_FALSE(record.StartCommandConnection()) << "one command connection per record";
        EXPECT_EQ(record.Command(), command);
        // The failure is reported before teardown begins, so the single lost report is counted.
        EXPECT_TRUE(owner.WaitLost());
        record.DestroyConnections();
        EXPECT_FALSE(record.StartCommandConnection()) << "a record torn down is never started again";
        EXPECT_EQ(record.Command(), nullptr);
    }
    // After teardown and destruction the count is still 1, so neither step reports the loss a
    // second time.
    EXPECT_EQ(owner.Lost(), 1);
}

TEST(DvrRecord, ViewerSlotsAndALiveConnectionThatCouldNotOpen)
{
    testsupport::ScopedWorkDir dir;
    FakeOwner owner;
    FakeSink first;
    FakeSink second;
    _DVR_CONNECT_INFO record(&owner, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("127.0.0.1"),
                             1);
    // The live port is not known yet: the live connection exists but can not open.
    record.OpenLiveChannel(2, &first);
    ASSERT_NE(record.Live(), nullptr);
    CLiveManager* live = record.Live();
    EXPECT_EQ(live->ChannelMask(), 1u << 2);
    EXPECT_TRUE(live->IsDead());
    EXPECT_TRUE(record.HasDeadLiveConnection());
    EXPECT_FALSE(record.ReplaceDeadLiveConnection()) << "nothing to connect to while the live port is 0";

    record.OpenLiveChannel(7, &second);
    EXPECT_EQ(record.Live(), live) << "a second viewer shares the connection";
    // Bits 2 and 7 give 4 + 128 = 132.
    EXPECT_EQ(live->ChannelMask(), (1u << 2) | (1u << 7));
    EXPECT_EQ(record.Viewer(7), &second);

    // Channel 16 is past the last of the 16 channels, so the mask stays the same.
    record.OpenLiveChannel(16, &second); // out of range: ignored
    EXPECT_EQ(live->ChannelMask(), (1u << 2) | (1u << 7));

    // Closing one viewer clears its slot, and the connection stays while channel 7 is still
    // viewed.
    record.CloseLiveChannel(2);
    EXPECT_EQ(record.Viewer(2), nullptr);
    EXPECT_EQ(record.Live(), live);
    record.CloseLiveChannel(7);
    EXPECT_EQ(record.Live(), nullptr) << "the last viewer takes the live connection with it";
    EXPECT_FALSE(record.HasDeadLiveConnection());
    // Closing the live connection on purpose sends no lost report to the owner.
    EXPECT_EQ(owner.Lost(), 0);
}
