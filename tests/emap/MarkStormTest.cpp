// DVR events in a storm: the receive threads hand over without waiting, and the marks show the
// final states in one repaint of the marks that changed.
#include "MapTestSupport.h"
#include "config/IniFile.h"
#include "emap/CDlgMapViewer.h"
#include "emap/CMainView.h"
#include "emap/MapGeometry.h"
#include "platform/UiCall.h"
#include "protocol/ChannelFlags.h"
#include "tests/common/TestSupport.h"

#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using maptest::FakeMapHost;

// The regions the page is painted in.
struct PaintLog : QObject
{
    std::vector<QRegion> regions;
    // Shows the view and waits for the page's first paint of its whole area; then the log starts.
    bool ShownWhole(CMainView& view)
    {
        CDlgMapViewer* page = view.Page();
        page->installEventFilter(this);
        view.show();
        const bool whole = testsupport::WaitFor([&] {
            return std::any_of(regions.begin(), regions.end(), [&](const QRegion& region) {
                return QRegion(page->rect()).subtracted(region).isEmpty();
            });
        });
        regions.clear();
        return whole;
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

class MarkStorm : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(config::EnsureFolders()); }

    testsupport::ScopedWorkDir m_workDir;
    FakeMapHost m_host;
};

// Every pixel a mark draws, in each state, at rest and under the cursor, lies in its rectangle:
// a repaint of the rectangle leaves nothing of the old mark behind.
TEST(MarkStormGeometry, EveryPixelAMarkDrawsLiesInItsRectangle)
{
    CDlgMapViewer page;
    page.resize(600, 400);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const QImage blank = page.grab().toImage();
    const QPoint away(5, 5);
    for (int state = 0; state < CDlgMapViewer::kIconCount; ++state) {
        page.ClearMarks();
        page.AddMark(QStringLiteral("Warehouse West Gate"), 15, QStringLiteral("Loading Dock Camera Far"),
                     state, 500, 500);
        const CameraMark& mark = page.Marks()[0];
        const QRect rect = page.MarkRect(mark);
        const QPoint centre = emap::PerMilleToPixels({500, 500}, page.size());
        QTest::mouseMove(&page, away);
        const QImage atRest = page.grab().toImage();
        QTest::mouseMove(&page, centre + QPoint(4, 3));
        const QImage hovered = page.grab().toImage();
        ASSERT_NE(atRest, hovered) << "the cursor moved nothing, state " << state;
        for (const QImage* shot : {&atRest, &hovered}) {
            int drawn = 0;
            for (int y = 0; y < shot->height(); ++y)
                for (int x = 0; x < shot->width(); ++x)
                    if (shot->pixel(x, y) != blank.pixel(x, y)) {
                        ++drawn;
                        ASSERT_TRUE(rect.contains(x, y))
                            << "state " << state << (shot == &hovered ? " hovered" : " at rest") << " at "
                            << x << "," << y;
                    }
            EXPECT_GT(drawn, 0) << state;
        }
    }
}

// Hundreds of events for three channels while the UI thread is busy: the receive thread is never
// held; then one paint, of the rectangles of the marks whose state changed, shows the final states,
// and each channel's viewer is asked once, as an event in its final state asks.
TEST_F(MarkStorm, EventsWhileTheUiIsBusyAreShownInOnePaintOfTheChangedMarks)
{
    testsupport::Watchdog watchdog(60s);
    const QString gate = QStringLiteral("Gate");
    maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), maptest::PlanImage(800, 500));
    maptest::WriteMark(QStringLiteral("Hall"), gate, 0, 200, 300);
    maptest::WriteMark(QStringLiteral("Hall"), gate, 1, 700, 600);
    maptest::WriteMark(QStringLiteral("Hall"), gate, 2, 500, 800);
    m_host.dvrs[gate] = {std::vector<std::uint32_t>(16, 0), {"Door", "Yard", "Dock"}};
    m_host.popup = true;
    CMainView view(&m_host);
    std::vector<std::pair<int, int>> shown; // channel, state told to the listener
    view.SetChannelShownListener(
        [&](const QString&, int channel, int state) { shown.emplace_back(channel, state); });
    view.resize(1000, 700);
    CDlgMapViewer* page = view.Page();
    ASSERT_EQ(page->Marks().size(), 3u);
    PaintLog paints;
    ASSERT_TRUE(paints.ShownWhole(view));

    // The flag words as the receive thread leaves them: an alarm, back to normal, the DVR's own mask.
    m_host.dvrs[gate].flags[0] = protocol::kFlagEvent08 | protocol::kFlagEvent10; // 4
    m_host.dvrs[gate].flags[2] = protocol::kFlagMaskA;                            // 1
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (int i = 0; i < 300; ++i)
            view.QueueChannelChange(gate, i % 3);
        done = true;
    });
    // Busy: no event loop, no call served, until the thread is through or the time is up.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(done.load()) << "the receive thread waited for the UI thread";
    platform::UiWaitUntil([&] { return done.load(); });
    receiver.join();

    ASSERT_TRUE(testsupport::WaitFor([&] { return !paints.regions.empty(); }));
    // Nothing else was left to paint: a later change of the yard alone comes as a paint of its own
    // mark only.
    m_host.dvrs[gate].flags[1] = protocol::kFlagEvent08;
    ASSERT_TRUE(maptest::ShowEvent(view, gate, 1));
    ASSERT_TRUE(testsupport::WaitFor([&] { return paints.regions.size() >= 2; }));
    const CameraMark* door = maptest::FindMark(*page, gate, 0);
    const CameraMark* yard = maptest::FindMark(*page, gate, 1);
    const CameraMark* dock = maptest::FindMark(*page, gate, 2);
    ASSERT_TRUE(door && yard && dock);
    EXPECT_EQ(door->state, 4);
    EXPECT_EQ(yard->state, 3);
    EXPECT_EQ(dock->state, 1);
    // The yard's state did not change in the storm: its mark is not painted then.
    ASSERT_EQ(paints.regions.size(), 2u);
    EXPECT_EQ(paints.regions[0], QRegion(page->MarkRect(*door)).united(page->MarkRect(*dock)));
    EXPECT_EQ(paints.regions[1], QRegion(page->MarkRect(*yard)));
    const QImage picture = page->grab().toImage();
    const QPoint doorAt = emap::PerMilleToPixels({door->x, door->y}, page->size());
    EXPECT_TRUE(maptest::ShowsIcon(picture, doorAt - QPoint(22, 20), maptest::MarkIcon(4)));

    // Each channel once, in its final state: the tree is told, the door's viewer opens at its mark
    // (by the event, so it takes no keyboard), the yard's closes, the dock's is left alone.
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{0, 4}, {1, 2}, {2, 1}}));
    ASSERT_EQ(m_host.opened.size(), 2u); // the second is the yard's, after the storm
    EXPECT_EQ(m_host.opened[0].channel, 0);
    EXPECT_EQ(m_host.opened[0].point, doorAt);
    EXPECT_TRUE(m_host.opened[0].byEvent);
    ASSERT_EQ(m_host.closed.size(), 1u);
    EXPECT_EQ(m_host.closed[0].channel, 1);
}

// A change for a channel with no mark on the shown map repaints nothing and opens nothing; the
// listener still hears of it (the tree shows every channel).
TEST_F(MarkStorm, AChangeOfAChannelWithoutAMarkPaintsNothing)
{
    const QString gate = QStringLiteral("Gate");
    maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), maptest::PlanImage(400, 300));
    maptest::WriteMark(QStringLiteral("Hall"), gate, 0, 200, 300);
    m_host.dvrs[gate] = {std::vector<std::uint32_t>(16, 0), {}};
    m_host.dvrs[gate].flags[5] = protocol::kFlagEvent08;
    m_host.popup = true;
    CMainView view(&m_host);
    int told = 0;
    view.SetChannelShownListener(
        [&](const QString&, int channel, int state) { told += channel == 5 && state == 3; });
    view.resize(600, 400);
    PaintLog paints;
    ASSERT_TRUE(paints.ShownWhole(view));
    view.QueueChannelChange(gate, 5);
    ASSERT_TRUE(testsupport::WaitFor([&] { return told == 1; }));
    EXPECT_TRUE(m_host.opened.empty());
    EXPECT_TRUE(m_host.closed.empty());
    // A later change of the marked channel: its paint is the first, and of its mark only.
    m_host.popup = false;
    m_host.dvrs[gate].flags[0] = protocol::kFlagEvent08;
    ASSERT_TRUE(maptest::ShowEvent(view, gate, 0));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !paints.regions.empty(); }));
    ASSERT_EQ(paints.regions.size(), 1u);
    EXPECT_EQ(paints.regions[0], QRegion(view.Page()->MarkRect(view.Page()->Marks()[0])));
}

// An alarm set and cleared again within one frame, while the UI thread is busy: the mark shows
// normal, the channel's viewer is asked to close once and nothing opens.
TEST_F(MarkStorm, AnAlarmSetAndClearedWithinOneFrameShowsNormalAndOpensNothing)
{
    const QString gate = QStringLiteral("Gate");
    maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), maptest::PlanImage(400, 300));
    maptest::WriteMark(QStringLiteral("Hall"), gate, 0, 200, 300);
    m_host.dvrs[gate] = {std::vector<std::uint32_t>(16, 0), {}};
    m_host.popup = true;
    CMainView view(&m_host);
    std::vector<std::pair<int, int>> shown;
    view.SetChannelShownListener(
        [&](const QString&, int channel, int state) { shown.emplace_back(channel, state); });
    ASSERT_EQ(view.Page()->Marks()[0].state, 2);

    // No event loop between the four steps.
    m_host.dvrs[gate].flags[0] = protocol::kFlagEvent08;
    view.QueueChannelChange(gate, 0);
    m_host.dvrs[gate].flags[0] = 0;
    view.QueueChannelChange(gate, 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(view.Page()->Marks()[0].state, 2);
    EXPECT_TRUE(m_host.opened.empty());
    ASSERT_EQ(m_host.closed.size(), 1u);
    EXPECT_EQ(m_host.closed[0].channel, 0);
}

} // namespace
