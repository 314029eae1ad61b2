// The simulated DVR as tests and the demo rely on it: its video, the traffic it starts
// itself, its faults, several DVRs in one process, and the dvrsim program with its demo site.

#include "config/IniStore.h"
#include "protocol/CommandCodes.h"
#include "sim/DemoSite.h"
#include "sim/video/VideoLoop.h"
#include "tests/protocol/DvrFixture.h"
#include "video/MediaFrameHeader.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

using namespace protocol;
using prototest::FakeSink;
using sim::ConnectionKind;

namespace {

class Simulator : public prototest::DvrFixture
{};

} // namespace

TEST_F(Simulator, MediaFramesAreIdrExactlyAtMultiplesOfThirty)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) {
        c.width = 176;
        c.height = 144;
        c.loopFrames = 60;
    });
    for (int sequence = 0; sequence < 256; ++sequence) {
        const std::vector<std::uint8_t> frame = m_dvr->MediaFrame(2, sequence);
        const auto header = MediaFrameHeader::Parse(frame.data(), frame.size());
        ASSERT_TRUE(header) << sequence;
        EXPECT_EQ(header->marker, 1);
        EXPECT_EQ(header->sequence, sequence);
        ASSERT_EQ(header->codedLength + MediaFrameHeader::kSize, frame.size());
        const std::vector<int> nals =
            sim::VideoLoop::NalTypes(std::span(frame).subspan(MediaFrameHeader::kSize));
        const bool idr = std::find(nals.begin(), nals.end(), 5) != nals.end();
        EXPECT_EQ(idr, sequence % 30 == 0) << "sequence " << sequence;
    }
    EXPECT_TRUE(m_dvr->MediaFrame(16, 0).empty());
}

TEST_F(Simulator, KeepalivesAndRandomEventsFlowByThemselves)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) {
        c.keepaliveMs = 20;
        c.randomEventMs = 15;
        c.channelCount = 3;
    });
    ConnectFully();
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, RES_KEEPALIVE, 3));
    ASSERT_TRUE(m_owner.WaitEvents(12));
    // Per channel the DVR alternates a state and its return to normal (events from before
    // the event connection logged in were lost, so a channel may begin with either).
    std::array<int, 3> last = {-1, -1, -1};
    for (const auto& event : m_owner.Events()) {
        ASSERT_GE(event.channel, 0);
        ASSERT_LT(event.channel, 3);
        int& previous = last[static_cast<std::size_t>(event.channel)];
        const bool raised = event.state >= 3 && event.state <= 7;
        EXPECT_TRUE(raised || event.state == 2) << event.state;
        if (previous != -1) {
            EXPECT_NE(raised, previous >= 3) << "channel " << event.channel;
        }
        previous = event.state;
    }
}

TEST_F(Simulator, DropsTheLinkAfterSoManyPackets)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.dropAfterPackets = 2; });
    Connect();
    ASSERT_TRUE(m_owner.WaitLost());
    // The login data and the link key request arrived; the DVR hung up after the second.
    EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Command, RES_AUTH_USER_DATA), 1);
    EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Command, REQ_LINK_KEY), 1);
}

// A DVR that stops reading (between packets or in the middle of one) takes nothing more until
// it reads again, then reads on where it stopped; a packet cut short with more bytes after it
// is counted as misframed and ends the connection.
TEST_F(Simulator, StopsReadingAndCountsPacketsCutShort)
{
    using prototest::PacketBytes;
    const auto send = [](prototest::RecordingSocket& socket, const QByteArray& bytes) {
        return socket.SendAll(reinterpret_cast<const std::uint8_t*>(bytes.data()), int(bytes.size()));
    };
    const QByteArray keepalive = PacketBytes(RES_KEEPALIVE, 0);
    for (const bool midPacket : {false, true}) {
        SCOPED_TRACE(midPacket ? "in the middle of a packet" : "between packets");
        m_dvr->Log().Clear();
        m_dvr->UpdateConfig([&](sim::SimDvrConfig& c) {
            c.stopReading = ConnectionKind::Any;
            c.stopMidPacket = midPacket;
        });
        prototest::RecordingSocket socket;
        ASSERT_TRUE(socket.Open("127.0.0.1", m_dvr->CommandPort()));
        ASSERT_TRUE(socket.WaitPackets(1));
        ASSERT_TRUE(send(socket, keepalive + keepalive));
        // The DVR holds the client's bytes, having read none of them or half a header.
        ASSERT_TRUE(testsupport::WaitFor([&] { return !m_dvr->HeldReads(ConnectionKind::Any).empty(); }));
        EXPECT_EQ(m_dvr->HeldReads(ConnectionKind::Any),
                  std::vector<std::uint64_t>{midPacket ? protocol::kPacketHeaderSize / 2 : 0u});
        EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Any, RES_KEEPALIVE), 0);
        m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.stopReading.reset(); });
        ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Any, RES_KEEPALIVE, 2));
        socket.Close();
    }
    EXPECT_EQ(m_dvr->MisframedCount(), 0);

    prototest::RecordingSocket socket;
    ASSERT_TRUE(socket.Open("127.0.0.1", m_dvr->CommandPort()));
    ASSERT_TRUE(socket.WaitPackets(1));
    ASSERT_TRUE(send(socket, keepalive.left(5) + keepalive));
    ASSERT_TRUE(socket.WaitError()) << "the DVR did not hang up";
    EXPECT_EQ(m_dvr->MisframedCount(), 1);
    EXPECT_EQ(m_dvr->Log().Count(ConnectionKind::Any, RES_KEEPALIVE), 2);
}

// A command request shows in the log only once its answer has gone: a test that sees it there
// and then has the DVR send something else knows the client gets the answer first.
TEST_F(Simulator, LogsACommandRequestAfterItsAnswer)
{
    m_dvr->UpdateConfig([](sim::SimDvrConfig& c) { c.answerDelayMs = 30; });
    const auto send = [](prototest::RecordingSocket& socket, const QByteArray& bytes) {
        return socket.SendAll(reinterpret_cast<const std::uint8_t*>(bytes.data()), int(bytes.size()));
    };
    prototest::RecordingSocket socket;
    ASSERT_TRUE(socket.Open("127.0.0.1", m_dvr->CommandPort()));
    ASSERT_TRUE(socket.WaitPackets(1));
    LoginText account{};
    LoginText password{};
    ASSERT_TRUE(ToLoginText(QStringLiteral("admin"), account));
    ASSERT_TRUE(ToLoginText(QStringLiteral("1234"), password));
    const auto login = BuildAuthUserData(account, password);
    ASSERT_TRUE(send(socket, prototest::PacketBytes(RES_AUTH_USER_DATA, RES_AUTH_USER_DATA,
                                                    QByteArray(reinterpret_cast<const char*>(login.data()),
                                                               static_cast<qsizetype>(login.size())))));
    ASSERT_TRUE(socket.WaitPackets(2));
    ASSERT_TRUE(send(socket, prototest::PacketBytes(REQ_LIVE_PORT, REQ_LIVE_PORT)));
    ASSERT_TRUE(m_dvr->Log().WaitForCount(ConnectionKind::Command, REQ_LIVE_PORT, 1));
    ASSERT_EQ(m_dvr->SendPacket(ConnectionKind::Command, REQ_KEEPALIVE, REQ_KEEPALIVE), 1);
    ASSERT_TRUE(socket.WaitPackets(4));
    std::vector<std::uint32_t> commands;
    for (const auto& packet : socket.Packets())
        commands.push_back(
            ReadPacketHeader(reinterpret_cast<const std::uint8_t*>(packet.bytes.constData())).command);
    EXPECT_EQ(commands, (std::vector<std::uint32_t>{REQ_AUTH_USER, RES_AUTH_USER_RESULT, RES_LIVE_PORT,
                                                    REQ_KEEPALIVE}));
}

TEST_F(Simulator, AcceptModesKeepThePort)
{
    const std::uint16_t port = m_dvr->CommandPort();
    ASSERT_TRUE(m_dvr->SetAcceptMode(sim::AcceptMode::Refuse));
    Connect();
    ASSERT_TRUE(m_owner.WaitLost());
    DestroyRecord();
    EXPECT_EQ(m_dvr->CommandPort(), port);
    ASSERT_TRUE(m_dvr->SetAcceptMode(sim::AcceptMode::Normal));
    ConnectFully();
}

namespace {

// Whether a socket of the test's own with the given options can bind the port.
bool CanTakePort(std::uint16_t port, bool reuseAddress, bool reusePort)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (reuseAddress)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (reusePort)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    ::close(fd);
    return taken;
}

// The error a connect to the port gets (0: it was accepted).
int ConnectError(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int error =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace

// A port a DVR holds is never shared with another socket (a second DVR, or one that reuses
// addresses or ports), whatever modes it went through; a refusing port refuses for real, and a
// change of mode keeps the port and leaves it serving.
TEST_F(Simulator, APortInUseIsNotShared)
{
    const std::uint16_t ports[] = {m_dvr->CommandPort(), m_dvr->LivePort()};
    const sim::AcceptMode modes[] = {
        sim::AcceptMode::Normal, sim::AcceptMode::Hang,   sim::AcceptMode::Normal, sim::AcceptMode::Refuse,
        sim::AcceptMode::Normal, sim::AcceptMode::Refuse, sim::AcceptMode::Hang,   sim::AcceptMode::Normal};
    for (std::size_t step = 0; step < std::size(modes); ++step) {
        ASSERT_TRUE(m_dvr->SetAcceptMode(modes[step])) << "step " << step;
        for (const std::uint16_t port : ports) {
            sim::SimDvrConfig config;
            config.commandPort = port;
            sim::SimDvr second(config);
            EXPECT_FALSE(second.Start()) << "step " << step << ", port " << port;
            for (const auto& [address, portOption] : {std::pair{true, false}, {false, true}, {true, true}}) {
                EXPECT_FALSE(CanTakePort(port, address, portOption))
                    << "step " << step << ", port " << port << ", reuse address " << address
                    << ", reuse port " << portOption;
            }
            if (modes[step] == sim::AcceptMode::Refuse) {
                EXPECT_EQ(ConnectError(port), ECONNREFUSED) << "step " << step << ", port " << port;
            }
        }
    }
    EXPECT_EQ(m_dvr->CommandPort(), ports[0]);
    EXPECT_EQ(m_dvr->LivePort(), ports[1]);
    ConnectFully();
    FakeSink sink;
    const auto teardown = qScopeGuard([&] { DestroyRecord(); });
    m_record->OpenLiveChannel(0, &sink);
    ASSERT_TRUE(sink.WaitFrames(1));
}

TEST(SimulatorProcess, SeveralDvrsInOneProcess)
{
    testsupport::ScopedWorkDir dir;
    sim::SimDvrConfig second;
    second.userAccount = "other";
    second.channelNames = {QStringLiteral("Only")};
    sim::SimDvr first;
    sim::SimDvr other(second);
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(other.Start());
    EXPECT_NE(first.CommandPort(), other.CommandPort());
    prototest::FakeOwner owner;
    _DVR_CONNECT_INFO a(&owner, QStringLiteral("admin"), QStringLiteral("1234"), QStringLiteral("127.0.0.1"),
                        first.CommandPort());
    _DVR_CONNECT_INFO b(&owner, QStringLiteral("other"), QStringLiteral("1234"), QStringLiteral("127.0.0.1"),
                        other.CommandPort());
    ASSERT_TRUE(a.StartCommandConnection());
    ASSERT_TRUE(b.StartCommandConnection());
    ASSERT_TRUE(owner.WaitQueued(2));
    EXPECT_EQ(a.GetChannelName(0), QStringLiteral("Camera 1"));
    EXPECT_EQ(b.GetChannelName(0), QStringLiteral("Only"));
    EXPECT_EQ(first.Log().Count(ConnectionKind::Command, RES_AUTH_USER_DATA), 1);
    EXPECT_EQ(other.Log().Count(ConnectionKind::Command, RES_AUTH_USER_DATA), 1);
}

TEST(DemoSite, WritesACompleteSite)
{
    testsupport::ScopedWorkDir dir;
    std::vector<sim::SimDvrConfig> dvrs = sim::DemoSite::Dvrs();
    ASSERT_EQ(dvrs.size(), 3u);
    // The book names the ports the DVRs got, whatever they are.
    const std::uint16_t ports[] = {50123, 40007, 61990};
    for (std::size_t i = 0; i < dvrs.size(); ++i)
        dvrs[i].commandPort = ports[i];
    const QString site = dir.FilePath(QStringLiteral("site"));
    // Another demo writing the same site has its book staged in a folder of its own.
    const QString otherStaged = site + QStringLiteral("/.demo-staging/ini/address.ini");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(otherStaged).path()));
    {
        QFile other(otherStaged);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    }
    QString error;
    ASSERT_TRUE(sim::DemoSite::Write(site, dvrs, &error)) << error.toStdString();
    ASSERT_EQ(QDir::currentPath(), site);
    EXPECT_TRUE(QFile::exists(otherStaged));

    using config::IniFile;
    EXPECT_EQ(config::ListSections(IniFile::Address),
              (QStringList{QStringLiteral("Lobby DVR"), QStringLiteral("Warehouse DVR"),
                           QStringLiteral("Parking DVR")}));
    for (std::size_t i = 0; i < dvrs.size(); ++i) {
        const QString name = dvrs[i].name;
        EXPECT_EQ(config::ReadInt(IniFile::Address, name, QStringLiteral("ENABLED"), 0), 1);
        EXPECT_EQ(config::ReadText(IniFile::Address, name, QStringLiteral("IP")),
                  QStringLiteral("127.0.0.1"));
        EXPECT_EQ(config::ReadInt(IniFile::Address, name, QStringLiteral("PORT"), 0), ports[i]);
        EXPECT_EQ(config::ReadText(IniFile::Address, name, QStringLiteral("ACCOUNT")),
                  QString::fromLatin1(dvrs[i].userAccount));
        EXPECT_EQ(config::ReadText(IniFile::Address, name, QStringLiteral("PASSWORD")),
                  QString::fromLatin1(dvrs[i].userPassword));
        EXPECT_FALSE(config::ReadText(IniFile::Address, name, QStringLiteral("DESCRIPTION")).isEmpty());
    }

    const QStringList maps = config::ListSections(IniFile::Map);
    ASSERT_EQ(maps.size(), 2);
    for (const QString& map : maps) {
        EXPECT_EQ(config::ReadInt(IniFile::Map, map, QStringLiteral("ENABLED"), 0), 1);
        const QString file =
            QDir(config::MapsFolder()).filePath(config::ReadText(IniFile::Map, map, QStringLiteral("IMAGE")));
        const QImage image(file);
        ASSERT_FALSE(image.isNull()) << file.toStdString();
        EXPECT_EQ(image.size(), QSize(1024, 768));
        image.save(
            testsupport::ArtifactPath(QStringLiteral("demo-%1.png").arg(QString(map).replace(u' ', u'-'))));

        // Marks: "DVR|channel" = "x|y|-1|-1", on DVRs of the site, within the map.
        const QStringList marks = config::ReadSection(IniFile::Camera, map);
        EXPECT_FALSE(marks.isEmpty()) << map.toStdString();
        for (const QString& line : marks) {
            const QString key = line.section(u'=', 0, 0);
            const QStringList value = line.section(u'=', 1).split(u'|');
            const QString dvr = key.section(u'|', 0, 0);
            const int channel = key.section(u'|', 1).toInt();
            EXPECT_TRUE(config::ListSections(IniFile::Address).contains(dvr)) << line.toStdString();
            ASSERT_EQ(value.size(), 4) << line.toStdString();
            EXPECT_GE(channel, 0);
            EXPECT_LT(channel, 16);
            for (int i = 0; i < 2; ++i) {
                EXPECT_GE(value[i].toInt(), 0);
                EXPECT_LE(value[i].toInt(), 1000);
            }
            EXPECT_EQ(value[2], QStringLiteral("-1"));
            EXPECT_EQ(value[3], QStringLiteral("-1"));
        }
    }
    EXPECT_FALSE(QImage(QStringLiteral("back.bmp")).isNull());
    // Its own staging folder is gone; the other writer's is not its to remove.
    EXPECT_EQ(QDir(site).entryList({QStringLiteral(".demo-staging*")}, QDir::Dirs | QDir::Hidden),
              QStringList{QStringLiteral(".demo-staging")});
}

TEST(DemoSite, AFailedRewriteLeavesNoAddressBook)
{
    // The book's presence tells a waiting client that the site is complete: a rewrite that
    // fails must not leave the previous run's book, which names ports no DVR listens on.
    testsupport::ScopedWorkDir dir;
    const QString site = dir.FilePath(QStringLiteral("site"));
    QString error;
    ASSERT_TRUE(sim::DemoSite::Write(site, sim::DemoSite::Dvrs(), &error)) << error.toStdString();
    ASSERT_TRUE(QFile::exists(config::IniPath(config::IniFile::Address)));
    // A folder where back.bmp goes makes the rewrite fail after the maps are drawn.
    ASSERT_TRUE(QFile::remove(QStringLiteral("back.bmp")));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("back.bmp/taken")));
    EXPECT_FALSE(sim::DemoSite::Write(site, sim::DemoSite::Dvrs(), &error));
    EXPECT_FALSE(QFile::exists(QDir(site).filePath(QStringLiteral("ini/address.ini"))));
}

TEST(DvrsimProgram, HelpExplainsItsUse)
{
    QProcess process;
    process.start(QStringLiteral(DVRSIM_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("dvrsim demo DIR")));
    EXPECT_TRUE(text.contains(QStringLiteral("SIGTERM")));

    process.start(QStringLiteral(DVRSIM_PATH), {QStringLiteral("bogus")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 2);
}

TEST(DvrsimProgram, DemosServeTheDvrsOfTheirAddressBooksSideBySideUntilStopped)
{
    // Two demos at once: neither may depend on a port the other (or anything else) holds.
    testsupport::ScopedWorkDir dir;
    const QString sites[] = {dir.FilePath(QStringLiteral("demo-a")), dir.FilePath(QStringLiteral("demo-b"))};
    QProcess processes[2];
    for (int i = 0; i < 2; ++i) {
        processes[i].start(QStringLiteral(DVRSIM_PATH), {QStringLiteral("demo"), sites[i]});
        ASSERT_TRUE(processes[i].waitForStarted(30000));
    }
    std::set<int> ports;
    for (int i = 0; i < 2; ++i) {
        const QString book = sites[i] + QStringLiteral("/ini/address.ini");
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return QFile::exists(book) || processes[i].state() == QProcess::NotRunning; },
            std::chrono::seconds(60)));
        ASSERT_TRUE(QFile::exists(book)) << processes[i].readAllStandardError().toStdString();

        // Every DVR of the written book answers on its port with its own channel names.
        QDir::setCurrent(sites[i]);
        const QStringList names = config::ListSections(config::IniFile::Address);
        ASSERT_EQ(names.size(), 3);
        const std::vector<sim::SimDvrConfig> expected = sim::DemoSite::Dvrs();
        for (int d = 0; d < names.size(); ++d) {
            const QString& name = names[d];
            const sim::SimDvrConfig& dvr = expected[static_cast<std::size_t>(d)];
            ASSERT_EQ(name, dvr.name);
            const int port = config::ReadInt(config::IniFile::Address, name, QStringLiteral("PORT"), 0);
            EXPECT_TRUE(ports.insert(port).second) << port;
            prototest::FakeOwner owner;
            _DVR_CONNECT_INFO record(
                &owner, config::ReadText(config::IniFile::Address, name, QStringLiteral("ACCOUNT")),
                config::ReadText(config::IniFile::Address, name, QStringLiteral("PASSWORD")),
                config::ReadText(config::IniFile::Address, name, QStringLiteral("IP")), port);
            ASSERT_TRUE(record.StartCommandConnection());
            ASSERT_TRUE(owner.WaitQueued(1)) << name.toStdString();
            EXPECT_EQ(record.GetChannelName(0), dvr.channelNames.front()) << name.toStdString();
            EXPECT_EQ(record.ChannelCount(), dvr.channelCount) << name.toStdString();
        }
    }
    for (QProcess& process : processes) {
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
}
