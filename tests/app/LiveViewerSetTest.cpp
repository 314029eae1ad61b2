// The live viewers on their own: real viewers on the offscreen platform, fed by records the
// fleet holds without connecting them (no live port yet, so no thread feeds them).
#include "app/LiveViewerSet.h"

#include "app/DvrFleet.h"
#include "app/IDvrFleetListener.h"
#include "app/ViewerArrangement.h"
#include "platform/Dialogs.h"
#include "platform/Trace.h"
#include "protocol/DvrConnectInfo.h"
#include "tests/integration/SiteFixture.h"
#include "tests/protocol/ProtocolFakes.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "video/CDlgLiveViewer.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class NoListener : public IDvrFleetListener
{
public:
    void OnDvrAdded(_DVR_CONNECT_INFO*) override {}
    void OnDvrLoggedIn(_DVR_CONNECT_INFO*) override {}
    void OnDvrClosing(_DVR_CONNECT_INFO*) override {}
    void OnDvrDisconnected(_DVR_CONNECT_INFO*) override {}
    void OnDvrRemoved(_DVR_CONNECT_INFO*) override {}
    QString NextDisconnectedDvr(const QString&, const std::function<bool(const QString&)>&) override
    {
        return {};
    }
};

class LiveViewerSetTest : public SiteFixture
{
protected:
    void SetUp() override { ASSERT_TRUE(viewertest::PutBackBmp()); }

    // A record of the section, listed in the fleet as a connected DVR's would be.
    _DVR_CONNECT_INFO* Record(DvrFleet& fleet, const QString& name, int port)
    {
        WriteSection(name, "127.0.0.1", port, "admin", "1234");
        auto* record = new _DVR_CONNECT_INFO(&m_owner, "admin", "1234", "127.0.0.1", port);
        record->SetDvrName(name);
        fleet.AddDvr(record);
        return record;
    }
    // Opens the record's channel in a viewer of its own; null when none opened.
    static CDlgLiveViewer* OpenViewer(LiveViewerSet& viewers, const _DVR_CONNECT_INFO* record, int channel)
    {
        const int before = viewers.LiveViewerCount();
        viewers.OpenLiveViewer(record->DvrName(), channel, QPoint(10, 10), false);
        if (viewers.LiveViewerCount() != before + 1)
            return nullptr;
        CDlgLiveViewer* viewer = viewers.LiveViewers().back();
        EXPECT_EQ(record->Viewer(channel), static_cast<IFrameSink*>(viewer));
        return viewer;
    }

    platform::DialogScript m_dialogs;
    prototest::FakeOwner m_owner;
    NoListener m_listener;
    QWidget m_window;
    DvrFleet m_fleet{m_owner, m_listener, &m_window};
};

// However a viewer goes, it is first taken from every record's slot that feeds it, also from a
// record whose teardown has begun (no longer found by its DVR's name) or whose section now
// names another address; only then is it deleted. The operator's close box deletes it once its
// own close event is over.
TEST_F(LiveViewerSetTest, AViewerThatGoesLeavesNoRecordFeedingIt)
{
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    enum class Change
    {
        TeardownBegun,
        AddressEdited
    };
    enum class Close
    {
        ByName,
        CloseBox,
        CloseAll
    };
    for (const Change change : {Change::TeardownBegun, Change::AddressEdited}) {
        for (const Close close : {Close::ByName, Close::CloseBox, Close::CloseAll}) {
            SCOPED_TRACE(testing::Message() << "change " << int(change) << ", close " << int(close));
            DvrFleet fleet(m_owner, m_listener, &m_window);
            LiveViewerSet viewers(fleet, &m_window);
            _DVR_CONNECT_INFO* record = Record(fleet, "Gate", 7001);
            const QPointer<CDlgLiveViewer> viewer = OpenViewer(viewers, record, 2);
            ASSERT_FALSE(viewer.isNull());
            ASSERT_NE(record->Live(), nullptr);

            if (change == Change::TeardownBegun)
                record->DetachOwner();
            else
                WriteSection("Gate", "127.0.0.1", 7002, "admin", "1234");
            switch (close) {
            case Close::ByName:
                viewers.CloseLiveViewer("Gate", 2);
                break;
            case Close::CloseBox:
                viewer->close();
                EXPECT_FALSE(viewer.isNull()) << "deleted inside its own close event";
                EXPECT_FALSE(viewer->isVisible());
                break;
            case Close::CloseAll:
                viewers.CloseAllLiveViewers();
                break;
            }
            EXPECT_EQ(viewers.LiveViewerCount(), 0);
            EXPECT_EQ(record->Viewer(2), nullptr);
            EXPECT_EQ(record->Live(), nullptr) << "the live connection went with its last channel";
            EXPECT_TRUE(testsupport::WaitFor([&] { return viewer.isNull(); }));
        }
    }
    EXPECT_TRUE(m_dialogs.Messages().empty());
}

// The window is going: a viewer asked for now (by the operator or by an event served while
// the records go) opens nothing and shows no box; the open ones stay until they are deleted.
TEST_F(LiveViewerSetTest, OnceStoppedNothingOpensAndTheOpenViewersStayUntilDeleted)
{
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    LiveViewerSet viewers(m_fleet, &m_window);
    _DVR_CONNECT_INFO* record = Record(m_fleet, "Gate", 7001);
    const QPointer<CDlgLiveViewer> open = OpenViewer(viewers, record, 0);
    ASSERT_FALSE(open.isNull());

    viewers.StopOpening();
    viewers.OpenLiveViewer("Gate", 1, QPoint(0, 0), false);
    viewers.OpenLiveViewer("Gate", 2, QPoint(0, 0), true);
    EXPECT_EQ(viewers.LiveViewerCount(), 1);
    EXPECT_EQ(record->Viewer(1), nullptr);
    EXPECT_EQ(record->Viewer(2), nullptr);
    EXPECT_FALSE(open.isNull());

    viewers.DeleteAll();
    EXPECT_EQ(viewers.LiveViewerCount(), 0);
    EXPECT_TRUE(open.isNull());
    EXPECT_EQ(record->Viewer(0), nullptr);
    EXPECT_TRUE(m_dialogs.Messages().empty());
}

// With 18 open, a nineteenth is refused: the operator is told in a box, a DVR event's request
// leaves a trace line and a row in the event list.
TEST_F(LiveViewerSetTest, EighteenAtMostAndOnlyTheOperatorGetsABox)
{
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    LiveViewerSet viewers(m_fleet, &m_window);
    _DVR_CONNECT_INFO* gate = Record(m_fleet, "Gate", 7001);
    _DVR_CONNECT_INFO* yard = Record(m_fleet, "Yard", 7002);
    for (int channel = 0; channel < protocol::kMaxChannels; ++channel)
        ASSERT_NE(OpenViewer(viewers, gate, channel), nullptr);
    for (int channel = 0; channel < LiveViewerSet::kMaxViewers - protocol::kMaxChannels; ++channel)
        ASSERT_NE(OpenViewer(viewers, yard, channel), nullptr);

    const struct
    {
        bool byEvent;
        std::size_t boxes;
        int traces;
        int reports; // to the event list
    } cases[] = {{false, 1, 0, 0}, {true, 1, 1, 1}};
    platform::TraceCapture trace;
    int reports = 0;
    viewers.SetRefusedReport([&](const QString& dvr, int channel) {
        EXPECT_EQ(dvr, QStringLiteral("Yard"));
        EXPECT_EQ(channel, 5);
        ++reports;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byEvent ? "asked for by an event" : "asked for by the operator");
        viewers.OpenLiveViewer("Yard", 5, QPoint(0, 0), c.byEvent);
        EXPECT_EQ(viewers.LiveViewerCount(), LiveViewerSet::kMaxViewers);
        EXPECT_EQ(yard->Viewer(5), nullptr);
        EXPECT_EQ(m_dialogs.Messages().size(), c.boxes);
        EXPECT_EQ(trace.Count(QStringLiteral("Live viewer for Yard channel 6 not opened: 18 open\r\n")),
                  c.traces);
        EXPECT_EQ(reports, c.reports);
    }

    // A channel whose viewer is open is raised, for an event and for the operator: nothing was
    // refused.
    const int reportsBefore = reports;
    const std::size_t boxesBefore = m_dialogs.Messages().size();
    viewers.OpenLiveViewer("Gate", 3, QPoint(0, 0), true);
    viewers.OpenLiveViewer("Gate", 3, QPoint(0, 0), false);
    EXPECT_EQ(viewers.LiveViewerCount(), LiveViewerSet::kMaxViewers);
    EXPECT_EQ(reports, reportsBefore);
    EXPECT_EQ(m_dialogs.Messages().size(), boxesBefore);
    EXPECT_EQ(trace.Count(QStringLiteral("Live viewer for Gate channel 4 not opened: 18 open\r\n")), 0);
}

// A viewer's start may show a box (no back.bmp) whose loop lets anything happen: the viewer is
// listed only after it, and only if its DVR's record is still there.
TEST_F(LiveViewerSetTest, AViewerIsListedAfterItsStartAndOnlyIfItsRecordOutlivedIt)
{
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    ASSERT_TRUE(QFile::remove("back.bmp"));
    for (const bool recordGoes : {false, true}) {
        SCOPED_TRACE(recordGoes ? "the record goes during the box" : "the record stays");
        LiveViewerSet viewers(m_fleet, &m_window);
        _DVR_CONNECT_INFO* record = Record(m_fleet, "Gate", 7001);
        const std::size_t boxes = m_dialogs.Messages().size();
        int listedDuringBox = -1;
        m_dialogs.WhileShown([&] {
            listedDuringBox = viewers.LiveViewerCount();
            if (!recordGoes)
                return;
            m_fleet.OnDvrClosed(record);
            m_fleet.DropDvr(record, false);
            m_fleet.DisposeDvr(record);
        });
        viewers.OpenLiveViewer("Gate", 0, QPoint(0, 0), false);
        m_dialogs.WhileShown(nullptr);
        ASSERT_GT(m_dialogs.Messages().size(), boxes) << "no box was shown";
        EXPECT_EQ(listedDuringBox, 0);
        EXPECT_EQ(viewers.LiveViewerCount(), recordGoes ? 0 : 1);
        if (!recordGoes) {
            EXPECT_EQ(record->Viewer(0), static_cast<IFrameSink*>(viewers.LiveViewers().front()));
        }
        m_fleet.DisposeAll();
    }
}

// A channel already shown, asked for again under another section with the DVR's address, raises
// the viewer its record feeds instead of opening a second.
TEST_F(LiveViewerSetTest, AChannelShownIsRaisedNotOpenedTwice)
{
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    LiveViewerSet viewers(m_fleet, &m_window);
    _DVR_CONNECT_INFO* record = Record(m_fleet, "Gate", 7001);
    WriteSection("Second", "127.0.0.1", 7001, "admin", "1234");
    CDlgLiveViewer* shown = OpenViewer(viewers, record, 3);
    ASSERT_NE(OpenViewer(viewers, record, 4), nullptr);
    ASSERT_NE(shown, nullptr);

    viewers.OpenLiveViewer("Second", 3, QPoint(0, 0), false);
    EXPECT_EQ(viewers.LiveViewerCount(), 2);
    EXPECT_EQ(record->Viewer(3), static_cast<IFrameSink*>(shown));
    EXPECT_TRUE(
        testsupport::WaitFor([&] { return QGuiApplication::focusWindow() == shown->windowHandle(); }));
}

// A record that goes takes its DVR's viewers and one opened under another section it feeds;
// another DVR's viewer stays.
TEST_F(LiveViewerSetTest, ARecordsViewersGoWithItAlsoUnderAnotherSection)
{
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    LiveViewerSet viewers(m_fleet, &m_window);
    _DVR_CONNECT_INFO* gate = Record(m_fleet, "Gate", 7001);
    _DVR_CONNECT_INFO* yard = Record(m_fleet, "Yard", 7002);
    WriteSection("Second", "127.0.0.1", 7001, "admin", "1234");
    ASSERT_NE(OpenViewer(viewers, gate, 0), nullptr);
    viewers.OpenLiveViewer("Second", 1, QPoint(0, 0), false);
    CDlgLiveViewer* other = OpenViewer(viewers, yard, 0);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(viewers.LiveViewerCount(), 3);

    viewers.CloseViewersOf(gate);
    EXPECT_EQ(viewers.LiveViewers(), std::vector<CDlgLiveViewer*>({other}));
    EXPECT_EQ(gate->Viewer(0), nullptr);
    EXPECT_EQ(gate->Viewer(1), nullptr);
    EXPECT_EQ(yard->Viewer(0), static_cast<IFrameSink*>(other));
}

// Tile and cascade give the listed viewers, in opening order, the arrangement's rectangles
// for the work area, frame included.
TEST_F(LiveViewerSetTest, TileAndCascadeArrangeTheViewersInOpeningOrder)
{
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    LiveViewerSet viewers(m_fleet, &m_window);
    _DVR_CONNECT_INFO* record = Record(m_fleet, "Gate", 7001);
    for (int channel = 0; channel < 3; ++channel)
        ASSERT_NE(OpenViewer(viewers, record, channel), nullptr);
    const QSize work = m_window.screen()->availableGeometry().size();

    const struct
    {
        const char* name;
        void (LiveViewerSet::*arrange)();
        std::vector<QRect> rects;
    } cases[] = {{"tile", &LiveViewerSet::TileLiveViewers, app::TileRects(work, 3)},
                 {"cascade", &LiveViewerSet::CascadeLiveViewers, app::CascadeRects(work, 3)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (viewers.*c.arrange)();
        ASSERT_EQ(c.rects.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(viewers.LiveViewers()[i]->frameGeometry(), c.rects[i]) << i;
    }
}

} // namespace
