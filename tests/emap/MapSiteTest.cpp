// The map against simulated DVRs: events recolour marks and pop viewers up; the operator's
// right click opens one; tabs change while DVRs report events.
#define QTEST_QPA_MOUSE_HANDLING
#include "MapTestSupport.h"
#include "config/IniFile.h"
#include "dvrlist/CDlgDVRList.h"
#include "emap/CDlgMapViewer.h"
#include "emap/CMainView.h"
#include "emap/MapGeometry.h"
#include "emap/MapMarkStates.h"
#include "platform/Dialogs.h"
#include "platform/Trace.h"
#include "protocol/ChannelFlags.h"
#include "protocol/DvrConnectInfo.h"
#include "tests/integration/SiteFixture.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "video/CDlgLiveViewer.h"

#include <QCheckBox>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kSet08 = 0x07030002; // state 3
constexpr std::uint32_t kSet10 = 0x07030003; // state 4
constexpr std::uint32_t kSet20 = 0x07030004; // state 5
constexpr std::uint32_t kSet40 = 0x07030008; // state 6
constexpr std::uint32_t kClear08 = 0x07030009;
constexpr std::uint32_t kClear10 = 0x0703000B;
constexpr std::uint32_t kClear20 = 0x0703000C;

// The mean colour of a picture's pixels that are drawn (opaque, and not the strips' magenta):
// what tells the mark icons apart at any size. False when none is drawn.
bool MeanColour(const QImage& picture, double mean[3])
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    double sum[3] = {0, 0, 0};
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 255 || (pixel | 0xFF000000) == qRgb(255, 0, 255))
                continue;
            sum[0] += qRed(pixel);
            sum[1] += qGreen(pixel);
            sum[2] += qBlue(pixel);
            ++count;
        }
    }
    for (int i = 0; i < 3 && count > 0; ++i)
        mean[i] = sum[i] / count;
    return count > 0;
}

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
    QString MarkTitle(const QString& dvr, int channel) const
    {
        const CameraMark* mark = Mark(dvr, channel);
        return mark ? mark->title : QStringLiteral("(no mark)");
    }
    // Which mark icon the tab shows beside its name, told by its colour as the operator tells
    // it; -1 when the tab shows no picture there.
    int TabShows(int index) const
    {
        const QTabBar* tabs = m_frame->MainView()->Tabs();
        const QImage icon =
            tabs->tabIcon(index).pixmap(tabs->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
        double shownMean[3];
        if (!MeanColour(icon, shownMean))
            return -1;
        int shown = -1;
        double nearest = 0;
        for (int state = 0; state < CDlgMapViewer::kIconCount; ++state) {
            double mean[3];
            if (!MeanColour(maptest::MarkIcon(state), mean))
                continue;
            double distance = 0;
            for (int i = 0; i < 3; ++i)
                distance += (mean[i] - shownMean[i]) * (mean[i] - shownMean[i]);
            if (shown < 0 || distance < nearest) {
                nearest = distance;
                shown = state;
            }
        }
        return shown;
    }
    // The window as the operator sees it, saved for a person to look at.
    void Shot(const QString& name) const
    {
        m_frame->DvrListPage()->Tree()->expandAll();
        EXPECT_TRUE(m_frame->grab().toImage().save(testsupport::ArtifactPath(name)));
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

    // Its login gave the marks its channels' states and names. A key in other letter case names
    // no DVR of the book exactly but this one only: it is this DVR's mark.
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

// The marks say what their DVR is in from the start: titled and in their channels' states as soon
// as it logs in, with nothing read again by hand; grey (no title) as soon as it goes, whether its
// link breaks, the operator disconnects it or it is disabled; back when it logs in again.
TEST_F(MapSite, MarksFollowTheirDvrFromLoginToLoss)
{
    testsupport::Watchdog watchdog(120s);
    const QString gateName = QStringLiteral("Gate");
    const QString lobbyName = QStringLiteral("Lobby");
    maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), maptest::PlanImage(900, 600));
    maptest::WriteMark(QStringLiteral("Hall"), gateName, 0, 250, 300);
    maptest::WriteMark(QStringLiteral("Hall"), gateName, 1, 500, 300);
    maptest::WriteMark(QStringLiteral("Hall"), lobbyName, 2, 700, 650);
    sim::SimDvr& gate = LoggedInDvr(gateName);
    LoggedInDvr(lobbyName);
    CreateFrame();
    m_frame->resize(1100, 760);
    WaitLoggedIn({gateName, lobbyName});

    EXPECT_EQ(MarkState(gateName, 0), 2);
    EXPECT_EQ(MarkTitle(gateName, 0), QStringLiteral("Camera 1"));
    EXPECT_EQ(MarkState(gateName, 1), 2);
    EXPECT_EQ(MarkTitle(gateName, 1), QStringLiteral("Camera 2"));
    EXPECT_EQ(MarkState(lobbyName, 2), 2);
    EXPECT_EQ(MarkTitle(lobbyName, 2), QStringLiteral("Camera 3"));
    const QPoint at = emap::PerMilleToPixels({250, 300}, Page()->size()) - QPoint(22, 20);
    EXPECT_TRUE(maptest::ShowsIcon(Page()->grab().toImage(), at, maptest::MarkIcon(2)));
    Shot(QStringLiteral("marks-after-login.png"));

    // The link breaks and the DVR does not answer again for now: grey, while the other stays.
    ASSERT_TRUE(gate.SetAcceptMode(sim::AcceptMode::Refuse));
    const auto broke = std::chrono::steady_clock::now();
    ASSERT_GT(gate.DropConnections(sim::ConnectionKind::Any), 0);
    ASSERT_TRUE(WaitFor([&] { return MarkState(gateName, 0) == 1 && MarkState(gateName, 1) == 1; }));
    RecordProperty("grey_after_link_break_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - broke)
                                        .count()));
    EXPECT_EQ(MarkTitle(gateName, 0), QString());
    EXPECT_EQ(MarkState(lobbyName, 2), 2);
    EXPECT_TRUE(maptest::ShowsIcon(Page()->grab().toImage(), at, maptest::MarkIcon(1)));
    Shot(QStringLiteral("marks-dvr-lost.png"));

    // It answers again: the reconnection's login brings titles and states back.
    ASSERT_TRUE(gate.SetAcceptMode(sim::AcceptMode::Normal));
    ASSERT_TRUE(WaitFor([&] { return MarkState(gateName, 0) == 2; }));
    EXPECT_EQ(MarkTitle(gateName, 0), QStringLiteral("Camera 1"));

    // The operator's Disconnect: grey once the command is done.
    m_frame->DisconnectDvr(gateName);
    EXPECT_EQ(MarkState(gateName, 0), 1);
    EXPECT_EQ(MarkState(gateName, 1), 1);
    m_frame->ConnectDvr(gateName);
    ASSERT_TRUE(WaitFor([&] { return MarkState(gateName, 1) == 2; }));

    // Disabled in the Camera Manager: it leaves, and its marks are grey.
    SetEnabled(gateName, false);
    m_frame->DvrListPage()->RemoveDisabledDvrs();
    EXPECT_EQ(MarkState(gateName, 0), 1);
    EXPECT_EQ(MarkState(gateName, 1), 1);
    EXPECT_EQ(MarkState(lobbyName, 2), 2);
    EXPECT_TRUE(m_dialogs.Messages().empty());
}

// A record still connecting holds no channel states: its marks read while it waits for its
// login show no DVR, not its empty flag words (which would read as "normal").
TEST_F(MapSite, ARecordThatHasNotLoggedInShowsItsMarksDisconnected)
{
    testsupport::Watchdog watchdog(60s);
    maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), maptest::PlanImage(640, 400));
    maptest::WriteMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 0, 300, 400);
    sim::SimDvrConfig config;
    config.stopReading = sim::ConnectionKind::Any; // the login is never read, never answered
    sim::SimDvr& dvr = StartDvr(config);
    WriteSection(QStringLiteral("Gate"), dvr);
    CreateFrame();
    ASSERT_TRUE(WaitFor([&] { return HasRecord(QStringLiteral("Gate")) && dvr.AcceptedCount() > 0; }));

    // As a tab change or a dropped channel reads them.
    m_frame->MainView()->ReloadMarks();
    ASSERT_TRUE(HasRecord(QStringLiteral("Gate")));
    EXPECT_EQ(MarkState(QStringLiteral("Gate"), 0), 1);
    EXPECT_EQ(MarkTitle(QStringLiteral("Gate"), 0), QString());
}

// An event queued in the same turn as its DVR's record began to go colours nothing: the frame
// shows the record as it is then, gone, and asks no viewer for it.
TEST_F(MapSite, AnEventShownAfterItsRecordBeganToGoColoursNothing)
{
    testsupport::Watchdog watchdog(60s);
    maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), maptest::PlanImage(640, 400));
    maptest::WriteMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 2, 300, 400);
    maptest::WriteMark(QStringLiteral("Hall"), QStringLiteral("Yard"), 0, 600, 400);
    LoggedInDvr(QStringLiteral("Gate"));
    LoggedInDvr(QStringLiteral("Yard"));
    CreateFrame();
    WaitLoggedIn({QStringLiteral("Gate"), QStringLiteral("Yard")});
    ASSERT_EQ(MarkState(QStringLiteral("Gate"), 2), 2);
    ASSERT_EQ(MarkState(QStringLiteral("Yard"), 0), 2);
    SetPopup(true);

    _DVR_CONNECT_INFO* gate = m_frame->FindDvrByName(QStringLiteral("Gate"));
    _DVR_CONNECT_INFO* yard = m_frame->FindDvrByName(QStringLiteral("Yard"));
    ASSERT_NE(gate, nullptr);
    ASSERT_NE(yard, nullptr);
    gate->AddChannelFlags(2, protocol::kFlagEvent08);
    m_frame->OnDvrEvent(gate, 2, 3);
    m_frame->OnDvrClosed(gate);
    // Another DVR's event behind it in the same frame: its viewer tells the frame is through.
    yard->AddChannelFlags(0, protocol::kFlagEvent08);
    m_frame->OnDvrEvent(yard, 0, 3);
    ASSERT_TRUE(WaitFor([&] { return Viewer(QStringLiteral("Yard"), 0) != nullptr; }));

    EXPECT_EQ(MarkState(QStringLiteral("Yard"), 0), 3);
    EXPECT_EQ(MarkState(QStringLiteral("Gate"), 2), 1);
    const QList<int> images = ChannelImages(QStringLiteral("Gate"));
    ASSERT_GT(images.size(), 2);
    EXPECT_NE(images[2], CDlgDVRList::kFirstChannelImage + 3);
    EXPECT_EQ(Viewer(QStringLiteral("Gate"), 2), nullptr);
    EXPECT_EQ(m_frame->LiveViewerCount(), 1);
    m_frame->CloseAllLiveViewers();
}

// Each tab shows the most urgent alarm among its map's marks, shown or not, while one lasts:
// it follows events, marks placed later and the DVR's loss.
TEST_F(MapSite, ATabShowsTheMostUrgentAlarmOfItsMap)
{
    testsupport::Watchdog watchdog(120s);
    const QString gateName = QStringLiteral("Gate");
    maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), maptest::PlanImage(900, 600));
    maptest::WriteMap(QStringLiteral("Yard"), QStringLiteral("yard.bmp"), maptest::PlanImage(900, 600));
    maptest::WriteMark(QStringLiteral("Hall"), gateName, 0, 300, 400);
    maptest::WriteMark(QStringLiteral("Yard"), gateName, 1, 300, 400);
    maptest::WriteMark(QStringLiteral("Yard"), gateName, 2, 600, 400);
    sim::SimDvr& gate = LoggedInDvr(gateName);
    CreateFrame();
    m_frame->resize(1100, 760);
    WaitLoggedIn({gateName});
    ASSERT_TRUE(gate.WaitForSessions(sim::ConnectionKind::Event, 1));
    CMainView* view = m_frame->MainView();
    ASSERT_EQ(view->CurrentMapName(), QStringLiteral("Hall"));
    EXPECT_EQ(TabShows(0), -1);
    EXPECT_EQ(TabShows(1), -1);

    // Events on the map not shown: its tab shows the most urgent of its marks' alarms.
    struct Step
    {
        std::uint32_t code;
        std::uint32_t channel;
        int yard; // the alarm the Yard tab shows afterwards
    };
    const Step steps[] = {
        {kSet20, 1, 5},   // channel 2: 5
        {kSet08, 2, 3},   // channel 3: 3, which comes before 5
        {kSet10, 1, 4},   // channel 2: 0x30, state 4, before 3
        {kClear10, 1, 3}, // channel 2: 5 again
        {kClear08, 2, 5}, // channel 3: normal
    };
    for (const Step& step : steps) {
        gate.SendEvent(step.code, step.channel);
        EXPECT_TRUE(WaitFor([&] { return view->TabAlarm(1) == step.yard; }))
            << std::hex << step.code << " " << step.channel << ": " << view->TabAlarm(1);
        EXPECT_EQ(TabShows(1), step.yard);
        EXPECT_EQ(TabShows(0), -1);
    }

    // The shown map's own tab, beside the other's: the screenshot.
    gate.SendEvent(kSet08, 0);
    ASSERT_TRUE(WaitFor([&] { return view->TabAlarm(0) == 3 && MarkState(gateName, 0) == 3; }));
    EXPECT_EQ(TabShows(0), 3);
    gate.SendEvent(kSet10, 2);
    ASSERT_TRUE(WaitFor([&] { return view->TabAlarm(1) == 4; }));
    Shot(QStringLiteral("tab-alarm.png"));

    // Over: nothing beside the names.
    for (const auto& [code, channel] :
         {std::pair{kClear08, 0u}, std::pair{kClear10, 2u}, std::pair{kClear20, 1u}})
        gate.SendEvent(code, channel);
    ASSERT_TRUE(WaitFor([&] { return view->TabAlarm(0) == -1 && view->TabAlarm(1) == -1; }));
    EXPECT_EQ(TabShows(0), -1);
    EXPECT_EQ(TabShows(1), -1);

    // An alarm on a channel the map has no mark of yet; its mark placed (a drop reads the marks
    // again): the tab shows it.
    gate.SendEvent(kSet40, 3);
    ASSERT_TRUE(WaitFor([&] { return ChannelImages(gateName)[3] == CDlgDVRList::kFirstChannelImage + 6; }));
    EXPECT_EQ(view->TabAlarm(1), -1);
    maptest::WriteMark(QStringLiteral("Yard"), gateName, 3, 800, 700);
    view->ReloadMarks();
    EXPECT_EQ(view->TabAlarm(1), 6);
    EXPECT_EQ(TabShows(1), 6);

    // The DVR goes: its alarms are no longer known, so none is shown.
    ASSERT_TRUE(gate.SetAcceptMode(sim::AcceptMode::Refuse));
    ASSERT_GT(gate.DropConnections(sim::ConnectionKind::Any), 0);
    ASSERT_TRUE(WaitFor([&] { return view->TabAlarm(1) == -1; }));
    EXPECT_EQ(TabShows(1), -1);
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
    m_frame->DvrListPage()->Tree()->expandAll();
    lobby.SendEvent(kSet08, 2);
    ASSERT_TRUE(WaitFor([&] { return MarkState(QStringLiteral("Lobby"), 2) == 3; }));

    const CameraMark mark = *Mark(QStringLiteral("Lobby"), 1);
    const QPoint p = emap::PerMilleToPixels({mark.x, mark.y}, Page()->size());
    QTest::mouseClick(Page(), Qt::RightButton, {}, p + QPoint(3, 3));
    CDlgLiveViewer* viewer = Viewer(QStringLiteral("Lobby"), 1);
    ASSERT_NE(viewer, nullptr);
    // At the mark, moved left as far as it takes to lie on the screen (the window is wider).
    EXPECT_EQ(viewer->pos().y(), MarkOnScreen(mark).y());
    EXPECT_EQ(viewer->frameGeometry().right(), viewer->screen()->availableGeometry().right());
    EXPECT_LT(viewer->pos().x(), MarkOnScreen(mark).x());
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

    // A bounded storm: each DVR sends its events, and more events of the same channels are
    // queued on top from other threads, while the operator's side goes on until all of them are
    // through. Each DVR ends with an alarm of its own on two channels.
    std::vector<_DVR_CONNECT_INFO*> records;
    for (const QString& name : names) {
        records.push_back(m_frame->FindDvrByName(name));
        ASSERT_NE(records.back(), nullptr);
    }
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (std::size_t d = 0; d < dvrs.size(); ++d) {
        threads.emplace_back([dvr = dvrs[d], d, &finished] {
            const std::uint32_t codes[] = {kSet08, kSet10, kClear10, kClear08};
            for (std::uint32_t i = 0; i < 40; ++i) {
                dvr->SendEvent(codes[i % 4], (i / 4) % 4);
                std::this_thread::sleep_for(5ms);
            }
            dvr->SendEvent(kSet10, static_cast<std::uint32_t>(d));
            dvr->SendEvent(kSet08, static_cast<std::uint32_t>(d + 1));
            ++finished;
        });
    }
    for (_DVR_CONNECT_INFO* record : records) {
        threads.emplace_back([this, record, &finished] {
            for (int i = 0; i < 150; ++i) {
                m_frame->OnDvrEvent(record, i % 4, 2 + i % 6);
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
    // Once all is quiet, one more alarm each that only the event path can show: nothing of the
    // storm left it stuck.
    for (std::size_t d = 0; d < dvrs.size(); ++d)
        dvrs[d]->SendEvent(kSet20, static_cast<std::uint32_t>(d + 2) % 4);
    // The marks settle on what the DVRs last said, whatever came between.
    const auto expected = [&](const CameraMark& mark) {
        const int d = static_cast<int>(names.indexOf(mark.dvrName));
        return mark.channel == d ? 4 : mark.channel == d + 1 ? 3 : mark.channel == (d + 2) % 4 ? 5 : 2;
    };
    const auto settled = [&] {
        return std::all_of(Page()->Marks().begin(), Page()->Marks().end(),
                           [&](const CameraMark& mark) { return mark.state == expected(mark); });
    };
    EXPECT_TRUE(WaitFor(settled));
    for (const CameraMark& mark : Page()->Marks())
        EXPECT_EQ(mark.state, expected(mark)) << mark.dvrName.toStdString() << " " << mark.channel;
    EXPECT_LE(m_frame->LiveViewerCount(), CMainFrame::kMaxLiveViewers);
    m_frame->CloseAllLiveViewers();
    EXPECT_TRUE(m_dialogs.Messages().empty());
}

} // namespace
