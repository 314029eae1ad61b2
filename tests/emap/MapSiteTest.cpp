// The map against simulated DVRs: events recolour marks and pop viewers up; the operator's
// right click opens one; tabs change while DVRs report events.
#define QTEST_QPA_MOUSE_HANDLING
#include "MapTestSupport.h"
#include "config/IniFile.h"
#include "dvrlist/CDlgDVRList.h"
#include "emap/CDlgMapViewer.h"
#include "emap/CMainView.h"
#include "emap/MapGeometry.h"
#include "platform/Dialogs.h"
#include "platform/Trace.h"
#include "tests/integration/SiteFixture.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "video/CDlgLiveViewer.h"

#include <QCheckBox>
#include <QFile>
#include <QPainter>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kSet08 = 0x07030002; // state 3
constexpr std::uint32_t kSet10 = 0x07030003; // state 4
constexpr std::uint32_t kClear08 = 0x07030009;
constexpr std::uint32_t kClear10 = 0x0703000B;

class MapSite : public SiteFixture
{
protected:
    // The viewers' caption background, as a site has it.
    void SetUp() override { ASSERT_TRUE(viewertest::PutBackBmp()); }

    sim::SimDvr& LoggedInDvr(const QString& name, int channels = 4, int frameRate = 25)
    {
        sim::SimDvrConfig config;
        config.name = name;
        config.channelCount = channels;
        config.frameRate = frameRate;
        sim::SimDvr& dvr = StartDvr(config);
        WriteSection(name, dvr);
        return dvr;
    }

    void WaitLoggedIn(const QStringList& names)
    {
        for (const QString& name : names) {
            ASSERT_TRUE(WaitFor([&] { return DvrImage(name) == CDlgDVRList::kImageLoggedIn; }))
                << name.toStdString();
            ASSERT_TRUE(WaitFor([&] { return m_dvrs.size() > 0 && HasRecord(name); }));
        }
    }

    CDlgMapViewer* Page() const { return m_frame->MainView()->Page(); }
    const CameraMark* Mark(const QString& dvr, int channel) const
    {
        return maptest::FindMark(*Page(), dvr, channel);
    }
    int MarkState(const QString& dvr, int channel) const
    {
        const CameraMark* mark = Mark(dvr, channel);
        return mark ? mark->state : -1;
    }
    void SetPopup(bool on) { m_frame->DvrListPage()->PopupBox()->setChecked(on); }
    // Where a viewer opened at a mark has its top-left corner.
    QPoint MarkOnScreen(const CameraMark& mark) const
    {
        return Page()->mapToGlobal(emap::PerMilleToPixels({mark.x, mark.y}, Page()->size()));
    }

    platform::DialogScript m_dialogs;
};

TEST_F(MapSite, AnEventRecoloursItsMarkAndPopsTheViewerUpOnlyWhenTicked)
{
    testsupport::Watchdog watchdog(120s);
    maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), maptest::PlanImage(640, 400));
    maptest::WriteMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 2, 300, 400);
    maptest::WriteMark(QStringLiteral("Hall"), QStringLiteral("gate"), 1, 700, 400);
    sim::SimDvr& dvr = LoggedInDvr(QStringLiteral("Gate"));
    CreateFrame();
    WaitLoggedIn({QStringLiteral("Gate")});
    ASSERT_TRUE(dvr.WaitForSessions(sim::ConnectionKind::Event, 1));

    // Read again now that the DVR is in: its channel's state and name. A key in other letter
    // case names no DVR of the book exactly but this one only: it is this DVR's mark.
    m_frame->MainView()->ReloadMarks();
    ASSERT_NE(Mark(QStringLiteral("Gate"), 2), nullptr);
    EXPECT_EQ(MarkState(QStringLiteral("Gate"), 2), 2);
    EXPECT_EQ(Mark(QStringLiteral("Gate"), 2)->title, QStringLiteral("Camera 3"));
    EXPECT_EQ(MarkState(QStringLiteral("Gate"), 1), 2);
    EXPECT_EQ(Mark(QStringLiteral("Gate"), 1)->title, QStringLiteral("Camera 2"));
    EXPECT_EQ(Mark(QStringLiteral("gate"), 1), nullptr);

    // Unticked: the mark and the tree change, no viewer opens.
    dvr.SendEvent(kSet08, 2);
    ASSERT_TRUE(WaitFor([&] { return MarkState(QStringLiteral("Gate"), 2) == 3; }));
    ASSERT_TRUE(WaitFor(
        [&] { return ChannelImages(QStringLiteral("Gate"))[2] == CDlgDVRList::kFirstChannelImage + 3; }));
    const QPoint at = emap::PerMilleToPixels({300, 400}, Page()->size());
    EXPECT_TRUE(maptest::ShowsIcon(Page()->grab().toImage(), at - QPoint(22, 20), maptest::MarkIcon(3)));
    QTest::qWait(200);
    EXPECT_EQ(m_frame->LiveViewerCount(), 0);

    // Ticked: the next event opens the channel's viewer at the mark, and it shows pictures.
    SetPopup(true);
    dvr.SendEvent(kSet10, 2);
    ASSERT_TRUE(WaitFor([&] { return Viewer(QStringLiteral("Gate"), 2) != nullptr; }));
    EXPECT_EQ(MarkState(QStringLiteral("Gate"), 2), 4);
    CDlgLiveViewer* viewer = Viewer(QStringLiteral("Gate"), 2);
    EXPECT_EQ(viewer->pos(), MarkOnScreen(*Mark(QStringLiteral("Gate"), 2)));
    ASSERT_TRUE(WaitFor([&] { return Viewer(QStringLiteral("Gate"), 2) && viewer->FramesShown() > 0; }));

    // Still an event: the same viewer. Back to normal (state 2): it closes.
    dvr.SendEvent(kClear10, 2);
    ASSERT_TRUE(WaitFor([&] { return MarkState(QStringLiteral("Gate"), 2) == 3; }));
    EXPECT_EQ(m_frame->LiveViewerCount(), 1);
    dvr.SendEvent(kClear08, 2);
    ASSERT_TRUE(WaitFor([&] { return m_frame->LiveViewerCount() == 0; }));
    EXPECT_EQ(MarkState(QStringLiteral("Gate"), 2), 2);

    // An event on a channel without a mark opens nothing.
    dvr.SendEvent(kSet08, 0);
    ASSERT_TRUE(WaitFor(
        [&] { return ChannelImages(QStringLiteral("Gate"))[0] == CDlgDVRList::kFirstChannelImage + 3; }));
    QTest::qWait(200);
    EXPECT_EQ(m_frame->LiveViewerCount(), 0);
    EXPECT_TRUE(m_dialogs.Messages().empty());
}

TEST_F(MapSite, TheNineteenthViewerAskedForByAnEventIsRefusedWithoutABox)
{
    testsupport::Watchdog watchdog(180s);
    // A name holding a placeholder stays itself in the trace line.
    const QString gateName = QStringLiteral("Gate %1");
    maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), maptest::PlanImage(640, 400));
    for (int channel = 0; channel < 16; ++channel)
        maptest::WriteMark(QStringLiteral("Hall"), QStringLiteral("Lobby"), channel, 50 + 55 * channel, 300);
    for (int channel = 0; channel < 3; ++channel)
        maptest::WriteMark(QStringLiteral("Hall"), gateName, channel, 100 + 100 * channel, 700);
    sim::SimDvr& lobby = LoggedInDvr(QStringLiteral("Lobby"), 16, 5);
    sim::SimDvr& gate = LoggedInDvr(gateName, 16, 5);
    CreateFrame();
    WaitLoggedIn({QStringLiteral("Lobby"), gateName});
    ASSERT_TRUE(lobby.WaitForSessions(sim::ConnectionKind::Event, 1));
    ASSERT_TRUE(gate.WaitForSessions(sim::ConnectionKind::Event, 1));
    SetPopup(true);

    for (int channel = 0; channel < 16; ++channel)
        lobby.SendEvent(kSet08, static_cast<std::uint32_t>(channel));
    gate.SendEvent(kSet08, 0);
    gate.SendEvent(kSet08, 1);
    ASSERT_TRUE(WaitFor([&] { return m_frame->LiveViewerCount() == 18; }, 60s)) << m_frame->LiveViewerCount();

    platform::TraceCapture traces;
    gate.SendEvent(kSet08, 2);
    ASSERT_TRUE(WaitFor([&] { return MarkState(gateName, 2) == 3; }));
    ASSERT_TRUE(WaitFor([&] {
        for (const QString& line : traces.Lines())
            if (line.contains(QStringLiteral("Live viewer for Gate %1 channel 3 not opened: 18 open")))
                return true;
        return false;
    }));
    QTest::qWait(100);
    EXPECT_EQ(m_frame->LiveViewerCount(), 18);
    EXPECT_EQ(Viewer(gateName, 2), nullptr);
    EXPECT_TRUE(m_dialogs.Messages().empty());
    m_frame->CloseAllLiveViewers();
}

// A moved mark camera.ini does not take (here it may not be rewritten, as on a full disk) goes
// through the frame to its own DVR list page: the frame's map reads its marks again and the box
// comes once the release is over. Another DVR list page and its map are not asked.
TEST_F(MapSite, AMoveCameraIniRefusesIsToldThroughTheFramesOwnPage)
{
    testsupport::Watchdog watchdog(60s);
    maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), maptest::PlanImage(640, 400));
    maptest::WriteMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 0, 250, 250);
    CreateFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    CDlgDVRList otherPage;
    maptest::CountingDropTarget otherMap;
    otherPage.SetChannelDropTarget(&otherMap);
    ASSERT_NE(Mark(QStringLiteral("Gate"), 0), nullptr);
    const QByteArray marks = [] {
        QFile file(config::IniPath(config::IniFile::Camera));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QPoint from = emap::PerMilleToPixels({250, 250}, Page()->size());
    const QPoint to = emap::PerMilleToPixels({600, 600}, Page()->size());
    {
        testsupport::FileSizeLimit full(marks.size() - 1);
        ASSERT_TRUE(full.IsSet());
        QTest::mousePress(Page(), Qt::LeftButton, {}, from);
        QTest::mouseMove(Page(), to);
        QTest::mouseRelease(Page(), Qt::LeftButton, {}, to);
        ASSERT_TRUE(WaitFor([&] { return !m_dialogs.Messages().empty(); }));
    }
    EXPECT_EQ(m_dialogs.Messages()[0].text,
              QStringLiteral("Camera Mark Save Failed. Check the ini folder, please."));
    ASSERT_NE(Mark(QStringLiteral("Gate"), 0), nullptr);
    EXPECT_EQ(QPoint(Mark(QStringLiteral("Gate"), 0)->x, Mark(QStringLiteral("Gate"), 0)->y),
              QPoint(250, 250));
    EXPECT_EQ(otherMap.reloads, 0);
}

// The whole window as the operator sees it: the tree, the tabs, the map with its marks and a
// viewer opened from a mark with the right button.
TEST_F(MapSite, ScreenshotOfTheMainWindowWithAViewerOpenedFromAMark)
{
    testsupport::Watchdog watchdog(120s);
    maptest::WriteMap(QStringLiteral("Ground Floor"), QStringLiteral("ground.bmp"),
                      maptest::PlanImage(900, 600));
    maptest::WriteMap(QStringLiteral("First Floor"), QStringLiteral("first.bmp"),
                      maptest::PlanImage(900, 600));
    const int places[4][2] = {{150, 250}, {450, 220}, {880, 640}, {560, 760}};
    for (int channel = 0; channel < 4; ++channel)
        maptest::WriteMark(QStringLiteral("Ground Floor"), QStringLiteral("Lobby"), channel,
                           places[channel][0], places[channel][1]);
    maptest::WriteMark(QStringLiteral("Ground Floor"), QStringLiteral("Gate"), 0, 250, 800);
    sim::SimDvr& lobby = LoggedInDvr(QStringLiteral("Lobby"));
    LoggedInDvr(QStringLiteral("Gate"));
    CreateFrame();
    m_frame->resize(1100, 760);
    WaitLoggedIn({QStringLiteral("Lobby"), QStringLiteral("Gate")});
    ASSERT_TRUE(lobby.WaitForSessions(sim::ConnectionKind::Event, 1));
    m_frame->MainView()->ReloadMarks();
    m_frame->DvrListPage()->Tree()->expandAll();
    lobby.SendEvent(kSet08, 2);
    ASSERT_TRUE(WaitFor([&] { return MarkState(QStringLiteral("Lobby"), 2) == 3; }));

    const CameraMark mark = *Mark(QStringLiteral("Lobby"), 1);
    const QPoint p = emap::PerMilleToPixels({mark.x, mark.y}, Page()->size());
    QTest::mouseClick(Page(), Qt::RightButton, {}, p + QPoint(3, 3));
    CDlgLiveViewer* viewer = Viewer(QStringLiteral("Lobby"), 1);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->pos(), MarkOnScreen(mark));
    ASSERT_TRUE(WaitFor([&] { return viewer->FramesShown() > 3; }));

    // Viewers are windows of their own: drawn over the frame's picture where they stand.
    QImage shot = m_frame->grab().toImage();
    {
        QPainter painter(&shot);
        const QPoint offset = m_frame->mapFromGlobal(viewer->mapToGlobal(QPoint(0, 0)));
        painter.drawImage(offset, viewer->grab().toImage());
        painter.setPen(QPen(QColor(40, 40, 40), 1));
        painter.drawRect(QRect(offset, viewer->size()).adjusted(-1, -1, 0, 0));
    }
    ASSERT_TRUE(shot.save(testsupport::ArtifactPath(QStringLiteral("main-window-map.png"))));
    EXPECT_TRUE(m_dialogs.Messages().empty());
}

// Several DVRs report events on their receive threads while the operator switches tabs and
// the marks are read again; with the pop-up box ticked, each event opens or closes viewers.
TEST_F(MapSite, EventsFromSeveralDvrsWhileTabsChangeAndMarksReload)
{
    testsupport::Watchdog watchdog(240s);
    maptest::WriteMap(QStringLiteral("North"), QStringLiteral("north.bmp"), maptest::PlanImage(200, 150));
    maptest::WriteMap(QStringLiteral("South"), QStringLiteral("south.bmp"), maptest::PlanImage(200, 150));
    const QStringList names = {QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie")};
    std::vector<sim::SimDvr*> dvrs;
    for (const QString& name : names) {
        dvrs.push_back(&LoggedInDvr(name, 4, 5));
        for (int channel = 0; channel < 4; ++channel) {
            maptest::WriteMark(QStringLiteral("North"), name, channel, 100 + 200 * channel,
                               200 + 250 * dvrs.size());
            maptest::WriteMark(QStringLiteral("South"), name, channel, 900 - 200 * channel,
                               200 + 250 * dvrs.size());
        }
    }
    CreateFrame();
    WaitLoggedIn(names);
    for (sim::SimDvr* dvr : dvrs)
        ASSERT_TRUE(dvr->WaitForSessions(sim::ConnectionKind::Event, 1));
    SetPopup(true);

    // A bounded storm: each DVR sends its events, and each receive thread's direct calls come
    // on top, while the operator's side goes on until all of them are through.
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (sim::SimDvr* dvr : dvrs) {
        threads.emplace_back([dvr, &finished] {
            const std::uint32_t codes[] = {kSet08, kSet10, kClear10, kClear08};
            for (std::uint32_t i = 0; i < 40; ++i) {
                dvr->SendEvent(codes[i % 4], (i / 4) % 4);
                std::this_thread::sleep_for(5ms);
            }
            ++finished;
        });
    }
    // Calls as OnDvrEvent makes them, straight from other threads.
    for (const QString& name : names) {
        threads.emplace_back([this, name, &finished] {
            for (int i = 0; i < 150; ++i) {
                Page()->SetMarkState(name, i % 4, 2 + i % 6);
                std::this_thread::sleep_for(2ms);
            }
            ++finished;
        });
    }
    QTabBar* tabs = m_frame->MainView()->Tabs();
    const int threadCount = static_cast<int>(threads.size());
    for (int round = 0; round < 6 || finished.load() < threadCount; ++round) {
        tabs->setCurrentIndex(round % 2);
        WaitFor([] { return false; }, 10ms);
        m_frame->MainView()->ReloadMarks();
        Page()->grab();
        WaitFor([] { return false; }, 10ms);
        EXPECT_EQ(Page()->Marks().size(), 12u);
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(m_frame->LiveViewerCount(), CMainFrame::kMaxLiveViewers);
    m_frame->CloseAllLiveViewers();
    EXPECT_TRUE(m_dialogs.Messages().empty());
}

} // namespace
