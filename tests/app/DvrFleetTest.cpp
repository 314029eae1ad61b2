// The DVR records on their own: a stub in the window's place, simulated DVRs on loopback.
#include "app/DvrFleet.h"

#include "app/IDvrFleetListener.h"
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "platform/UiCall.h"
#include "protocol/DvrConnectInfo.h"
#include "protocol/DvrEventData.h"
#include "protocol/IDvrOwner.h"
#include "sim/SimDvr.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

using namespace std::chrono_literals;

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{' << list.join(QStringLiteral(" | ")).toStdString() << '}';
}

namespace {

// What the records report, handed on as the window hands it: the channel list through a
// call on the UI thread, a loss straight to the fleet.
class StubOwner : public IDvrOwner
{
public:
    void QueueDvrEvent(const _DVR_EVENT_DATA& data) override
    {
        platform::PostToUi([alive = m_alive, fleet = m_fleet, address = data.addressText, port = data.port] {
            if (*alive)
                fleet->OnChannelListArrived(address, port);
        });
    }
    void OnDvrEvent(_DVR_CONNECT_INFO*, int, int) override {}
    void OnDvrLost(_DVR_CONNECT_INFO* record) override { m_fleet->OnDvrLost(record); }

    DvrFleet* m_fleet = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Writes down what the fleet tells, by the DVR's name; answers the reconnection's question
// from a script.
class StubListener : public IDvrFleetListener
{
public:
    void OnDvrAdded(_DVR_CONNECT_INFO* record) override { Note("added", record); }
    void OnDvrLoggedIn(_DVR_CONNECT_INFO* record) override { Note("logged in", record); }
    void OnDvrClosing(_DVR_CONNECT_INFO* record) override
    {
        Note("closing", record);
        if (m_whileClosing)
            m_whileClosing(record);
    }
    void OnDvrDisconnected(_DVR_CONNECT_INFO* record) override { Note("disconnected", record); }
    void OnDvrRemoved(_DVR_CONNECT_INFO* record) override { Note("removed", record); }
    QString NextDisconnectedDvr(const QString& after,
                                const std::function<bool(const QString&)>& eligible) override
    {
        m_askedAfter << after;
        m_eligible = eligible;
        return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
    }

    void Note(const char* what, const _DVR_CONNECT_INFO* record)
    {
        m_events << QString::fromLatin1(what) + QLatin1Char(' ') + record->DvrName() + QLatin1Char(':') +
                        QString::number(record->Port());
    }

    QStringList m_events;
    std::function<void(_DVR_CONNECT_INFO*)> m_whileClosing;
    QStringList m_answers;
    QStringList m_askedAfter;
    std::function<bool(const QString&)> m_eligible;
};

class DvrFleetTest : public ::testing::Test
{
protected:
    DvrFleetTest()
    {
        m_fleet = std::make_unique<DvrFleet>(m_owner, m_listener, nullptr);
        m_owner.m_fleet = m_fleet.get();
    }
    ~DvrFleetTest() override
    {
        *m_owner.m_alive = false;
        m_fleet.reset();
    }

    sim::SimDvr& Dvr()
    {
        m_dvrs.push_back(std::make_unique<sim::SimDvr>());
        EXPECT_TRUE(m_dvrs.back()->Start());
        return *m_dvrs.back();
    }
    static void WriteSection(const QString& name, int port, bool enabled = true)
    {
        using config::IniFile;
        config::EnsureFolders();
        config::WriteText(IniFile::Address, name, "ENABLED", enabled ? "1" : "0");
        config::WriteText(IniFile::Address, name, "IP", "127.0.0.1");
        config::WriteText(IniFile::Address, name, "PORT", QString::number(port));
        config::WriteText(IniFile::Address, name, "ACCOUNT", "admin");
        config::WriteText(IniFile::Address, name, "PASSWORD", "1234");
    }
    static QString At(const QString& name, const sim::SimDvr& dvr)
    {
        return name + QLatin1Char(':') + QString::number(dvr.CommandPort());
    }
    bool WaitForEvents(int count)
    {
        return testsupport::WaitFor([&] { return m_listener.m_events.size() >= count; }, 15s);
    }

    testsupport::ScopedWorkDir m_workDir;
    std::vector<std::unique_ptr<sim::SimDvr>> m_dvrs;
    StubOwner m_owner;
    StubListener m_listener;
    std::unique_ptr<DvrFleet> m_fleet;
};

// A DVR's record from the address book to its end, as the listener hears it: added, logged in;
// an edited port retires the old record before the new one is added; a lost link closes it and
// shows it disconnected, and the record is torn down with its loss report.
TEST_F(DvrFleetTest, TheListenerHearsEachRecordsStoryInOrder)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& before = Dvr();
    sim::SimDvr& after = Dvr();
    WriteSection("Gate", before.CommandPort());
    WriteSection("Off", after.CommandPort(), /*enabled*/ false);

    m_fleet->ConnectEnabledDvrs();
    ASSERT_EQ(m_fleet->Dvrs().size(), 1u);
    ASSERT_TRUE(WaitForEvents(2));
    EXPECT_EQ(m_listener.m_events,
              QStringList({"added " + At("Gate", before), "logged in " + At("Gate", before)}));

    WriteSection("Gate", after.CommandPort());
    m_listener.m_events.clear();
    m_fleet->ConnectEnabledDvrs();
    ASSERT_TRUE(WaitForEvents(4));
    EXPECT_EQ(m_listener.m_events,
              QStringList({"closing " + At("Gate", before), "disconnected " + At("Gate", before),
                           "added " + At("Gate", after), "logged in " + At("Gate", after)}));
    EXPECT_EQ(before.SessionCount(sim::ConnectionKind::Any, false), 0);

    m_listener.m_events.clear();
    after.DropConnections(sim::ConnectionKind::Command);
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_fleet->Dvrs().empty(); }));
    EXPECT_EQ(m_listener.m_events,
              QStringList({"closing " + At("Gate", after), "disconnected " + At("Gate", after)}));
    EXPECT_EQ(m_fleet->LostDvrCount(), 0u);
}

// The reconnection asks for the next disconnected DVR after the one it tried last, and a DVR
// held down by Disconnect or disabled in the book is not eligible.
TEST_F(DvrFleetTest, ReconnectionGoesOnAfterTheDvrTriedLastAndSkipsHeldAndDisabledOnes)
{
    WriteSection("Gate", 1);
    WriteSection("Yard", 2);
    WriteSection("Held", 3);
    WriteSection("Off", 4, /*enabled*/ false);
    m_fleet->DisconnectDvr("Held");

    m_listener.m_answers = {"Gate", "Yard"};
    m_fleet->ReconnectNextDvr();
    m_fleet->ReconnectNextDvr();
    m_fleet->ReconnectNextDvr();
    EXPECT_EQ(m_listener.m_askedAfter, QStringList({"", "Gate", "Yard"}));
    EXPECT_EQ(m_fleet->Dvrs().size(), 2u);

    ASSERT_TRUE(m_listener.m_eligible);
    const struct
    {
        const char* name;
        bool eligible;
    } cases[] = {{"Gate", true}, {"Held", false}, {"Off", false}, {"Unknown", false}};
    for (const auto& c : cases)
        EXPECT_EQ(m_listener.m_eligible(QString::fromLatin1(c.name)), c.eligible) << c.name;
    m_fleet->ConnectDvr("Held");
    EXPECT_TRUE(m_listener.m_eligible("Held")) << "Connect lets the tick try it again";
}

// Closing a record's viewers waits and serves calls; one of them may be the teardown of that
// very record. Retiring it then goes no further: the freed record is not dropped or disposed
// a second time.
TEST_F(DvrFleetTest, ARecordTornDownWhileItsViewersCloseIsLeftAlone)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& dvr = Dvr();
    WriteSection("Gate", dvr.CommandPort());
    m_fleet->ConnectEnabledDvrs();
    ASSERT_TRUE(WaitForEvents(2));

    m_listener.m_whileClosing = [this](_DVR_CONNECT_INFO* record) {
        m_listener.m_whileClosing = nullptr;
        m_fleet->DropDvr(record, false);
        m_fleet->DisposeDvr(record);
    };
    m_listener.m_events.clear();
    m_fleet->DisconnectDvr("Gate");
    EXPECT_EQ(m_listener.m_events,
              QStringList({"closing " + At("Gate", dvr), "disconnected " + At("Gate", dvr)}));
    EXPECT_TRUE(m_fleet->Dvrs().empty());
    EXPECT_TRUE(testsupport::WaitFor([&] { return dvr.SessionCount(sim::ConnectionKind::Any, false) == 0; }));
}

} // namespace
