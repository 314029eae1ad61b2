// The Events bar in the window, fed by simulated DVRs: rows as things happen, the View command,
// floating and docking again.
#define QTEST_QPA_MOUSE_HANDLING
#include "events/CDlgBarEvents.h"
#include "events/EventCsv.h"
#include "events/EventLog.h"
#include "res/ResourceIds.h"
#include "tests/integration/SiteFixture.h"
#include "tests/viewer/ViewerTestSupport.h"

#include <QAction>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using events::EventRow;
using namespace std::chrono_literals;

namespace {

// SendEvent(kMotion, 2) in the first test relies on this code: its row must read "motion set" in
// the What column and 3 in the State column.
constexpr std::uint32_t kMotion = 0x07030002; // sets 0x08: state 3

// Log and Bar reach through m_frame, so they can only be used after CreateFrame has built the
// frame.
class EventsBarTest : public SiteFixture
{
protected:
    events::EventLog& Log() { return m_frame->Events().Log(); }
    CDlgBarEvents* Bar() { return m_frame->Events().Bar(); }

    // The newest row of that kind for that DVR, or -1.
    int FindRow(EventRow::Kind kind, const QString& dvr)
    {
        // Rows are ordered newest first (the first test checks that the event lands at row 0), so
        // the first match from the top is the newest; with no match the loop ends and -1 is
        // returned.
        for (int row = 0; row < Log().RowCount(); ++row)
            if (Log().Row(row).kind == kind && Log().Row(row).dvr == dvr)
                return row;
        return -1;
    }
    bool WaitForRow(EventRow::Kind kind, const QString& dvr)
    {
        // The result is what callers ASSERT on, so a row that never comes fails the test instead
        // of letting it read row -1.
        return WaitFor([&] { return FindRow(kind, dvr) >= 0; });
    }
    // data() without a role gives the display text, the same text the bar shows.
    QString Cell(int row, int column) { return Log().data(Log().index(row, column)).toString(); }
};

} // namespace

TEST_F(EventsBarTest, ADvrsEventShowsAsARowWithItsFieldsAndIsLogged)
{
    testsupport::Watchdog watchdog(std::chrono::seconds(90));
    sim::SimDvr& gate = LoggedInDvr(QStringLiteral("Gate"));
    CreateFrame();
    WaitLoggedIn({QStringLiteral("Gate")});
    // Logging in leaves a row of its own before any event, so waiting for it means the bar is
    // filled and its caption is checked with nothing new to acknowledge yet.
    ASSERT_TRUE(WaitForRow(EventRow::Kind::LoggedIn, QStringLiteral("Gate")));
    EXPECT_EQ(Bar()->windowTitle(), QStringLiteral("Events"));
    EXPECT_EQ(m_frame->dockWidgetArea(Bar()), Qt::BottomDockWidgetArea);

    // The time cell holds whole seconds only, so the lower bound is taken one second early and cut
    // to its second at the check below: now 12:00:05.700 gives before 12:00:04.700, compared as
    // 12:00:04.000.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_EQ(gate.SendEvent(kMotion, 2), 1);
    ASSERT_TRUE(WaitForRow(EventRow::Kind::DvrEvent, QStringLiteral("Gate")));
    const int row = FindRow(EventRow::Kind::DvrEvent, QStringLiteral("Gate"));
    EXPECT_EQ(row, 0) << "newest first";
    const QDateTime time =
        QDateTime::fromString(Cell(row, events::EventLog::kTime), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_GE(time, before.addMSecs(-before.time().msec()));
    EXPECT_LE(time, QDateTime::currentDateTime());
    EXPECT_EQ(Cell(row, events::EventLog::kDvr), QStringLiteral("Gate"));
    // Channel index 2 shows as "3": the channel column counts from one.
    EXPECT_EQ(Cell(row, events::EventLog::kChannel), QStringLiteral("3"));
    EXPECT_EQ(Cell(row, events::EventLog::kTitle), m_frame->GetChannelName(QStringLiteral("Gate"), 2));
    EXPECT_FALSE(Cell(row, events::EventLog::kTitle).isEmpty());
    EXPECT_EQ(Cell(row, events::EventLog::kWhat), QStringLiteral("motion set"));
    EXPECT_EQ(Cell(row, events::EventLog::kState), QStringLiteral("3"));
    EXPECT_FALSE(Log().data(Log().index(row, events::EventLog::kState), Qt::DecorationRole).isNull());
    // Only the alarm is counted in the caption; the earlier login row is not.
    EXPECT_EQ(Bar()->windowTitle(), QStringLiteral("Events - 1 new"));

    // In the day's log as it happened.
    QFile file(QStringLiteral("events/") + events::csv::DayFileName(QDate::currentDate()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The expected line is built with the same CSV helpers that write the file, so quoting of
    // fields cannot make the search miss.
    const QString expected = events::csv::Line(events::csv::RowFields(Log().Row(row)));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(expected)) << expected.toStdString();

    // Lets pending layout and paints run, so the saved picture shows the new row.
    QCoreApplication::processEvents();
    testsupport::SaveWidgetPng(m_frame.get(), QStringLiteral("events-bar.png"));

    // The View command hides and shows it, its tick in step.
    QAction* view = m_frame->Command(res::ID_VIEW_EVENTS);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isChecked());
    view->trigger();
    EXPECT_TRUE(Bar()->isHidden());
    EXPECT_FALSE(view->isChecked());
    view->trigger();
    EXPECT_FALSE(Bar()->isHidden());
    EXPECT_TRUE(view->isChecked());
    // Closed by itself, the tick follows too.
    Bar()->hide();
    EXPECT_FALSE(view->isChecked());
    Bar()->show();

    // Floating, then docked again at the bottom.
    Bar()->setFloating(true);
    // A floating bar has no title bar widget of its own and a docked one has one, so both
    // conditions are awaited together; the switch may finish only after events have been
    // processed.
    ASSERT_TRUE(WaitFor([&] { return Bar()->isFloating() && Bar()->titleBarWidget() == nullptr; }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Bar()));
    testsupport::SaveWidgetPng(Bar(), QStringLiteral("events-bar-floating.png"));
    Bar()->setFloating(false);
    ASSERT_TRUE(WaitFor([&] { return !Bar()->isFloating() && Bar()->titleBarWidget() != nullptr; }));
    EXPECT_EQ(m_frame->dockWidgetArea(Bar()), Qt::BottomDockWidgetArea);
}

// The operator's Disconnect and a lost link each leave a row of their own.
TEST_F(EventsBarTest, ADisconnectAndALossEachLeaveARow)
{
    testsupport::Watchdog watchdog(std::chrono::seconds(90));
    LoggedInDvr(QStringLiteral("Gate"));
    sim::SimDvr& yard = LoggedInDvr(QStringLiteral("Yard"));
    CreateFrame();
    WaitLoggedIn({QStringLiteral("Gate"), QStringLiteral("Yard")});

    // Disconnect at the operator's request must give a Disconnected row and no Lost row; the
    // dropped connections below must give the opposite.
    m_frame->DisconnectDvr(QStringLiteral("Gate"));
    ASSERT_TRUE(WaitForRow(EventRow::Kind::Disconnected, QStringLiteral("Gate")));
    EXPECT_EQ(FindRow(EventRow::Kind::Lost, QStringLiteral("Gate")), -1);

    EXPECT_GT(yard.DropConnections(sim::ConnectionKind::Any), 0);
    ASSERT_TRUE(WaitForRow(EventRow::Kind::Lost, QStringLiteral("Yard")));
    EXPECT_EQ(FindRow(EventRow::Kind::Disconnected, QStringLiteral("Yard")), -1);
    EXPECT_EQ(Cell(FindRow(EventRow::Kind::Lost, QStringLiteral("Yard")), events::EventLog::kWhat),
              QStringLiteral("lost"));
}

// Eighteen viewers open: the nineteenth a DVR event asks for is not opened, and the list says so.
TEST_F(EventsBarTest, ARefusedNineteenthViewerGetsARow)
{
    testsupport::Watchdog watchdog(120s);
    ASSERT_TRUE(viewertest::PutBackBmp());
    sim::SimDvrConfig config;
    config.channelCount = 16;
    config.frameRate = 5;
    LoggedInDvr(QStringLiteral("Lobby"), config);
    config.channelCount = 4;
    LoggedInDvr(QStringLiteral("Yard"), config);
    CreateFrame();
    WaitLoggedIn({QStringLiteral("Lobby"), QStringLiteral("Yard")});
    // 16 Lobby channels plus 2 Yard channels make 18, the limit asserted next.
    for (int channel = 0; channel < 16; ++channel)
        m_frame->OpenLiveViewer(QStringLiteral("Lobby"), channel, QPoint(0, 0));
    m_frame->OpenLiveViewer(QStringLiteral("Yard"), 0, QPoint(0, 0));
    m_frame->OpenLiveViewer(QStringLiteral("Yard"), 1, QPoint(0, 0));
    ASSERT_EQ(m_frame->LiveViewerCount(), CMainFrame::kMaxLiveViewers);

    // The trailing true marks this request as asked for by an event; over the limit it is refused
    // and leaves a ViewerRefused row, with channel index 3 shown as "4".
    m_frame->OpenLiveViewer(QStringLiteral("Yard"), 3, QPoint(0, 0), true);
    ASSERT_TRUE(WaitForRow(EventRow::Kind::ViewerRefused, QStringLiteral("Yard")));
    const int row = FindRow(EventRow::Kind::ViewerRefused, QStringLiteral("Yard"));
    EXPECT_EQ(Cell(row, events::EventLog::kChannel), QStringLiteral("4"));
    EXPECT_EQ(Cell(row, events::EventLog::kTitle), m_frame->GetChannelName(QStringLiteral("Yard"), 3));
    EXPECT_EQ(Cell(row, events::EventLog::kWhat), QStringLiteral("viewer not opened: 18 open"));
    // Closes all eighteen viewers before the fixture tears the site down.
    m_frame->CloseAllLiveViewers();
}
