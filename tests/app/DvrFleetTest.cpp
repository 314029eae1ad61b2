// The DVR records on their own: a stub in the window's place, simulated DVRs on loopback.
#include "app/DvrFleet.h"

#include "app/IDvrFleetListener.h"
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "platform/Dialogs.h"
#include "platform/UiCall.h"
#include "protocol/CustomDeque.h"
#include "protocol/DvrConnectInfo.h"
#include "protocol/DvrEventData.h"
#include "protocol/IDvrOwner.h"
#include "tests/integration/SiteFixture.h"
#include "tests/protocol/ProtocolFakes.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{' << list.join(QStringLiteral(" | ")).toStdString() << '}';
}

namespace {

// What the records report, handed on as the window hands it: a channel list through a thread of
// its own, which sends it to the UI thread and waits there, a loss straight to the fleet.
class StubOwner : public IDvrOwner
{
public:
    ~StubOwner() override { Stop(); }

    void Start(DvrFleet* fleet)
    {
        m_fleet = fleet;
        m_running = true;
        m_sender = std::thread([this] {
            while (m_running) {
                _DVR_EVENT_DATA data;
                if (!m_queue.Pop(data)) {
                    std::this_thread::sleep_for(1ms);
                    continue;
                }
                if (data.code == _DVR_EVENT_DATA::kChannelListArrived)
                    platform::SendToUi([&] { m_fleet->OnChannelListArrived(data.addressText, data.port); });
            }
            m_stopped = true;
        });
    }
    // Serves the sender's last call while it ends.
    void Stop()
    {
        if (!m_sender.joinable())
            return;
        m_running = false;
        platform::UiWaitUntil([this] { return m_stopped.load(); });
        m_sender.join();
    }

    void QueueDvrEvent(const _DVR_EVENT_DATA& data) override
    {
        _DVR_EVENT_DATA copy = data;
        m_queue.Push(copy);
    }
    void OnDvrEvent(_DVR_CONNECT_INFO*, int, int) override {}
    void OnDvrLost(_DVR_CONNECT_INFO* record) override
    {
        std::function<void()> beforeLost;
        {
            std::lock_guard lock(m_hookMutex);
            beforeLost = m_beforeLost;
        }
        if (beforeLost)
            beforeLost();
        m_fleet->OnDvrLost(record);
        ++m_lostReports;
    }
    // Runs on the receive thread that reports a loss, before the fleet hears of it.
    void BeforeLost(std::function<void()> fn)
    {
        std::lock_guard lock(m_hookMutex);
        m_beforeLost = std::move(fn);
    }

    // Losses handed to the fleet, their teardowns posted.
    std::atomic<int> m_lostReports{0};

private:
    DvrFleet* m_fleet = nullptr;
    CCustomDeque<_DVR_EVENT_DATA> m_queue;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopped{false};
    std::thread m_sender;
    std::mutex m_hookMutex;
    std::function<void()> m_beforeLost;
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
    void OnDvrDisconnected(_DVR_CONNECT_INFO* record) override { Gone("disconnected", record); }
    void OnDvrRemoved(_DVR_CONNECT_INFO* record) override { Gone("removed", record); }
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
    void Gone(const char* what, const _DVR_CONNECT_INFO* record)
    {
        Note(what, record);
        if (m_boxWhenGone)
            platform::ShowMessage(nullptr, record->DvrName() + QStringLiteral(" is gone."));
    }

    QStringList m_events;
    std::function<void(_DVR_CONNECT_INFO*)> m_whileClosing;
    // Tells the operator in a box, whose nested loop runs what is posted meanwhile.
    bool m_boxWhenGone = false;
    QStringList m_answers;
    QStringList m_askedAfter;
    std::function<bool(const QString&)> m_eligible;
};

class DvrFleetTest : public SiteFixture
{
protected:
    DvrFleetTest()
    {
        m_fleet = std::make_unique<DvrFleet>(m_owner, m_listener, nullptr);
        m_owner.Start(m_fleet.get());
    }
    ~DvrFleetTest() override
    {
        m_owner.Stop();
        m_fleet.reset();
    }

    static QString At(const QString& name, const sim::SimDvr& dvr)
    {
        return name + QLatin1Char(':') + QString::number(dvr.CommandPort());
    }
    bool WaitForEvents(int count)
    {
        return testsupport::WaitFor([&] { return m_listener.m_events.size() >= count; }, 15s);
    }
    // DVRs written into the book and connected, each logged in.
    std::vector<sim::SimDvr*> LoggedIn(const QStringList& names)
    {
        std::vector<sim::SimDvr*> dvrs;
        for (const QString& name : names) {
            dvrs.push_back(&StartDvr());
            WriteSection(name, *dvrs.back());
        }
        m_fleet->ConnectEnabledDvrs();
        for (std::size_t i = 0; i < dvrs.size(); ++i)
            EXPECT_TRUE(testsupport::WaitFor(
                [&] { return m_listener.m_events.contains("logged in " + At(names[int(i)], *dvrs[i])); },
                15s));
        m_listener.m_events.clear();
        return dvrs;
    }
    // Runs no event loop, so posted teardowns stay queued; serves sent calls, or keeps them
    // waiting too.
    static bool WaitWithoutLoop(const std::function<bool()>& done, bool serve = true)
    {
        const auto end = std::chrono::steady_clock::now() + 15s;
        while (!done() && std::chrono::steady_clock::now() < end) {
            if (serve)
                platform::ServeSentCalls();
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }
    // Runs the event loop until what is posted now has run.
    static bool RunPosted()
    {
        auto ran = std::make_shared<bool>(false);
        platform::PostToUi([ran] { *ran = true; });
        return testsupport::WaitFor([&] { return *ran; });
    }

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
    sim::SimDvr& before = StartDvr();
    sim::SimDvr& after = StartDvr();
    WriteSection("Gate", before);
    WriteSection("Off", after, /*enabled*/ false);

    m_fleet->ConnectEnabledDvrs();
    ASSERT_EQ(m_fleet->Dvrs().size(), 1u);
    ASSERT_TRUE(WaitForEvents(2));
    EXPECT_EQ(m_listener.m_events,
              QStringList({"added " + At("Gate", before), "logged in " + At("Gate", before)}));

    WriteSection("Gate", after);
    m_listener.m_events.clear();
    m_fleet->ConnectEnabledDvrs();
    ASSERT_TRUE(WaitForEvents(4));
    EXPECT_EQ(m_listener.m_events,
              QStringList({"closing " + At("Gate", before), "disconnected " + At("Gate", before),
                           "added " + At("Gate", after), "logged in " + At("Gate", after)}));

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
    WriteSection("Gate", "127.0.0.1", 1, "admin", "1234");
    WriteSection("Yard", "127.0.0.1", 2, "admin", "1234");
    WriteSection("Held", "127.0.0.1", 3, "admin", "1234");
    WriteSection("Off", "127.0.0.1", 4, "admin", "1234", /*enabled*/ false);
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

// A DVR held down by Disconnect is held as long as the book keeps it enabled: disabled or
// deleted, its item leaves the tree, so applying the book lets it go, and once enabled again
// it connects like any other.
TEST_F(DvrFleetTest, AHeldDvrNoLongerEnabledIsLetGo)
{
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "disabled");
        WriteSection("Held", "127.0.0.1", 3, "admin", "1234");
        m_fleet->DisconnectDvr("Held");
        m_fleet->ConnectEnabledDvrs();
        EXPECT_TRUE(m_fleet->IsDvrHeld("Held"));
        EXPECT_EQ(m_fleet->FindDvrByName("Held"), nullptr);

        if (deleted)
            ASSERT_TRUE(config::DeleteSection(config::IniFile::Address, "Held"));
        else
            SetEnabled("Held", false);
        m_fleet->ConnectEnabledDvrs();
        EXPECT_FALSE(m_fleet->IsDvrHeld("Held"));

        WriteSection("Held", "127.0.0.1", 3, "admin", "1234");
        m_fleet->ConnectEnabledDvrs();
        // Listed, whatever its connect (refused at once) has done meanwhile: a record whose
        // link failed is no longer found by name.
        const std::vector<_DVR_CONNECT_INFO*> records = m_fleet->Dvrs();
        ASSERT_TRUE(std::any_of(records.begin(), records.end(), [](const _DVR_CONNECT_INFO* record) {
            return record->DvrName() == QStringLiteral("Held");
        }));
        m_fleet->DisconnectDvr("Held");
    }
}

// Closing a record's viewers waits and serves calls; one of them may be the teardown of that
// very record. Retiring it then goes no further: the freed record is not dropped or disposed
// a second time.
TEST_F(DvrFleetTest, ARecordTornDownWhileItsViewersCloseIsLeftAlone)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& dvr = *LoggedIn({"Gate"}).front();

    m_listener.m_whileClosing = [this](_DVR_CONNECT_INFO* record) {
        m_listener.m_whileClosing = nullptr;
        m_fleet->DropDvr(record, false);
        m_fleet->DisposeDvr(record);
    };
    m_fleet->DisconnectDvr("Gate");
    EXPECT_EQ(m_listener.m_events,
              QStringList({"closing " + At("Gate", dvr), "disconnected " + At("Gate", dvr)}));
    EXPECT_TRUE(m_fleet->Dvrs().empty());
    EXPECT_TRUE(testsupport::WaitFor([&] { return dvr.SessionCount(sim::ConnectionKind::Any, false) == 0; }));
}

// A record that goes is told to the listener, who shows a box; the box's loop runs a teardown
// posted meanwhile. That teardown must not take the record the caller is about to dispose:
// neither when a lost DVR is torn down while another's loss waits, nor when the tree removes
// a DVR whose own loss waits.
TEST_F(DvrFleetTest, ABoxShownAsARecordGoesRunsNoSecondTeardownOfIt)
{
    testsupport::Watchdog watchdog(90s);
    platform::DialogScript dialogs;
    dialogs.SetNestedLoop(50ms);
    m_listener.m_boxWhenGone = true;
    {
        SCOPED_TRACE("a link drops while the first teardown's box is up: the box runs the second");
        const std::vector<sim::SimDvr*> dvrs = LoggedIn({"Gate", "Yard"});
        // Yard's loss is reported while Gate's box is up, so its teardown is posted after the
        // first was taken and runs in the box's loop, with Gate still on the lost list.
        bool yardDropped = false;
        dialogs.WhileShown([&] {
            if (std::exchange(yardDropped, true))
                return;
            dvrs[1]->DropConnections(sim::ConnectionKind::Command);
            ASSERT_TRUE(WaitWithoutLoop([&] { return m_owner.m_lostReports == 2; }));
        });
        dvrs[0]->DropConnections(sim::ConnectionKind::Command);
        ASSERT_TRUE(WaitWithoutLoop([&] { return m_owner.m_lostReports == 1; }));
        ASSERT_TRUE(
            testsupport::WaitFor([&] { return m_fleet->Dvrs().empty() && m_fleet->LostDvrCount() == 0; }));
        QStringList heard = m_listener.m_events;
        heard.sort();
        EXPECT_EQ(heard, QStringList({"closing " + At("Gate", *dvrs[0]), "closing " + At("Yard", *dvrs[1]),
                                      "disconnected " + At("Gate", *dvrs[0]),
                                      "disconnected " + At("Yard", *dvrs[1])}));
        EXPECT_TRUE(yardDropped);
        dialogs.WhileShown({});
    }
    {
        SCOPED_TRACE("the tree removes a DVR whose loss report waits");
        SetEnabled("Gate", false);
        SetEnabled("Yard", false);
        sim::SimDvr& dvr = *LoggedIn({"Lobby"}).front();
        _DVR_CONNECT_INFO* record = m_fleet->FindDvrByName("Lobby");
        ASSERT_NE(record, nullptr);
        const int reports = m_owner.m_lostReports;
        dvr.DropConnections(sim::ConnectionKind::Command);
        ASSERT_TRUE(WaitWithoutLoop([&] { return m_owner.m_lostReports == reports + 1; }));
        SetEnabled("Lobby", false);
        m_fleet->OnDvrClosed(record);
        m_fleet->DropDvr(record, true);
        m_fleet->DisposeDvr(record);
        EXPECT_EQ(m_listener.m_events,
                  QStringList({"closing " + At("Lobby", dvr), "removed " + At("Lobby", dvr)}));
        EXPECT_TRUE(m_fleet->Dvrs().empty());
        EXPECT_TRUE(RunPosted());
        EXPECT_EQ(m_fleet->LostDvrCount(), 0u);
    }
    EXPECT_EQ(dialogs.Messages().size(), 3u);
}

// The reconnection tick replaces a dead live connection, which waits and serves a call that
// removes a record the walk has not reached yet: the walk leaves that record alone.
TEST_F(DvrFleetTest, TheTickSkipsARecordRemovedWhileItReplacesALiveConnection)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& gate = *LoggedIn({"Gate"}).front();
    _DVR_CONNECT_INFO* record = m_fleet->FindDvrByName("Gate");
    auto* later = new _DVR_CONNECT_INFO(&m_owner, "admin", "1234", "127.0.0.1", 7002);
    later->SetDvrName("Yard");
    m_fleet->AddDvr(later);
    ASSERT_EQ(m_fleet->Dvrs(), std::vector<_DVR_CONNECT_INFO*>({record, later}));

    prototest::FakeSink sink;
    record->OpenLiveChannel(0, &sink);
    ASSERT_TRUE(gate.WaitForSessions(sim::ConnectionKind::Live, 1));
    ASSERT_EQ(gate.SendOversizedLength(sim::ConnectionKind::Live), 1);
    ASSERT_TRUE(testsupport::WaitFor([&] { return record->HasDeadLiveConnection(); }));

    std::atomic<bool> served{false};
    const std::size_t pending = platform::PendingSentCalls();
    std::thread remover([&] {
        platform::SendToUi([&] { m_fleet->DisconnectDvr("Yard"); });
        served = true;
    });
    ASSERT_TRUE(WaitWithoutLoop([&] { return platform::PendingSentCalls() > pending; }, /*serve*/ false));
    m_fleet->OnDvrCheck();
    EXPECT_EQ(platform::PendingSentCalls(), pending) << "replacing the connection served nothing";
    platform::UiWaitUntil([&] { return served.load(); });
    remover.join();
    EXPECT_FALSE(record->HasDeadLiveConnection());
    EXPECT_EQ(m_fleet->Dvrs(), std::vector<_DVR_CONNECT_INFO*>({record}));
    record->CloseLiveChannel(0);
}

// A record leaves the lost list once its threads have ended: a report its receive thread makes
// while the record is disposed goes with it. A report of a record the fleet does not hold is
// dropped by the teardown and touches nothing.
TEST_F(DvrFleetTest, TheLostListHoldsNoRecordLongerThanItsThreadsAndNoStranger)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& dvr = *LoggedIn({"Gate"}).front();
    _DVR_CONNECT_INFO* record = m_fleet->FindDvrByName("Gate");
    // The receive thread claims the loss, then waits until the record's disposal serves it.
    m_owner.BeforeLost([] { platform::SendToUi([] {}); });
    const std::size_t pending = platform::PendingSentCalls();
    dvr.DropConnections(sim::ConnectionKind::Command);
    ASSERT_TRUE(WaitWithoutLoop([&] { return platform::PendingSentCalls() > pending; }, /*serve*/ false));
    ASSERT_EQ(record->Owner(), nullptr);
    m_fleet->DropDvr(record, false);
    m_fleet->DisposeDvr(record);
    EXPECT_EQ(m_owner.m_lostReports, 1) << "the report came in while the record was disposed";
    EXPECT_EQ(m_fleet->LostDvrCount(), 0u);
    m_owner.BeforeLost(nullptr);

    m_listener.m_events.clear();
    _DVR_CONNECT_INFO stranger(&m_owner, "admin", "1234", "127.0.0.1", 7002);
    stranger.SetDvrName("Stranger");
    m_fleet->OnDvrLost(&stranger);
    EXPECT_TRUE(RunPosted());
    EXPECT_EQ(m_fleet->LostDvrCount(), 0u);
    EXPECT_TRUE(m_listener.m_events.isEmpty());
    EXPECT_EQ(stranger.Owner(), &m_owner);
}

// A record is listed once however often it is added, and the lookups pass over one whose
// teardown has begun (no owner).
TEST_F(DvrFleetTest, ARecordIsListedOnceAndFoundOnlyWhileItHasAnOwner)
{
    WriteSection("Gate", "127.0.0.1", 7001, "admin", "1234");
    auto* record = new _DVR_CONNECT_INFO(&m_owner, "admin", "1234", "127.0.0.1", 7001);
    record->SetDvrName("Gate");
    m_fleet->AddDvr(record);
    m_fleet->AddDvr(record);
    EXPECT_EQ(m_fleet->Dvrs().size(), 1u);
    EXPECT_EQ(m_listener.m_events, QStringList({"added Gate:7001"}));

    const struct
    {
        const char* lookup;
        std::function<_DVR_CONNECT_INFO*()> find;
    } lookups[] = {
        {"by name",
         [&] {
             return m_fleet->FindDvrByName("Gate");
         }},
        {"by address",
         [&] {
             return m_fleet->FindDvrByAddress("127.0.0.1", 7001);
         }},
        {"of the section",
         [&] {
             return m_fleet->FindDvrOfSection("Gate");
         }},
    };
    for (const auto& l : lookups)
        EXPECT_EQ(l.find(), record) << l.lookup;
    record->DetachOwner();
    for (const auto& l : lookups)
        EXPECT_EQ(l.find(), nullptr) << l.lookup << ", teardown begun";
}

// The window is going: a loss reported now is not torn down (no listener call in the middle of
// the window's destructor); the record goes with the rest, untold.
TEST_F(DvrFleetTest, OnceTeardownsStopALostRecordWaitsForDisposeAll)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& dvr = *LoggedIn({"Gate"}).front();
    m_fleet->StopTeardowns();
    dvr.DropConnections(sim::ConnectionKind::Command);
    ASSERT_TRUE(WaitWithoutLoop([&] { return m_owner.m_lostReports == 1; }));
    EXPECT_TRUE(RunPosted());
    EXPECT_EQ(m_fleet->Dvrs().size(), 1u);
    EXPECT_EQ(m_fleet->LostDvrCount(), 1u);

    m_fleet->DisposeAll();
    EXPECT_TRUE(m_fleet->Dvrs().empty());
    EXPECT_EQ(m_fleet->LostDvrCount(), 0u);
    EXPECT_TRUE(m_listener.m_events.isEmpty());
}

} // namespace
