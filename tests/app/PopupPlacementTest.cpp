// Viewers popped up at camera marks by DVR events: wholly on the screen that holds the mark, and
// never taking the keyboard from the operator. Runs on two offscreen screens of its own (see its
// CMakeLists): a small one holding the main window and a larger one to its right, so a viewer
// that spills over the small screen's right edge lands on the wrong screen.
#define QTEST_QPA_MOUSE_HANDLING
#include "dvrlist/CDlgDVRList.h"
#include "emap/CDlgMapViewer.h"
#include "emap/CMainView.h"
#include "emap/MapGeometry.h"
#include "platform/Dialogs.h"
#include "res/ResourceIds.h"
#include "tests/emap/MapTestSupport.h"
#include "tests/integration/SiteFixture.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "video/CDlgLiveViewer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <initializer_list>

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kSet08 = 0x07030002; // state 3
constexpr std::uint32_t kSet10 = 0x07030003; // state 4

class PopupPlacement : public SiteFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(viewertest::PutBackBmp());
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the test's own screens are not in use";
        ASSERT_NE(SmallScreen(), nullptr);
    }

    static QScreen* SmallScreen()
    {
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->name() == QStringLiteral("Small"))
                return screen;
        return nullptr;
    }
    // The main window as it opens, on the small screen.
    void CreateFrameOnSmallScreen()
    {
        CreateFrame();
        // The Events bar put away: the map page reaches down to the window's bottom, so its
        // bottom-right mark lies at the screen's edge.
        m_frame->Command(res::ID_VIEW_EVENTS)->trigger();
        m_frame->move(SmallScreen()->availableGeometry().topLeft() + QPoint(100, 80));
        ASSERT_TRUE(WaitFor([&] { return m_frame->screen() == SmallScreen(); }));
    }

    struct Mark
    {
        int channel;
        QPoint perMille;
    };
    // Gate's marks on the map Hall, Gate logged in with its event connection up, the window on
    // the small screen and "Popup Live Viewer on Event" ticked.
    sim::SimDvr& GateWithPopupsOn(std::initializer_list<Mark> marks)
    {
        maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), maptest::PlanImage(640, 400));
        for (const Mark& mark : marks)
            maptest::WriteMark(QStringLiteral("Hall"), QStringLiteral("Gate"), mark.channel,
                               mark.perMille.x(), mark.perMille.y());
        sim::SimDvr& dvr = LoggedInDvr(QStringLiteral("Gate"));
        CreateFrameOnSmallScreen();
        WaitLoggedIn({QStringLiteral("Gate")});
        EXPECT_TRUE(dvr.WaitForSessions(sim::ConnectionKind::Event, 1));
        m_frame->DvrListPage()->PopupBox()->setChecked(true);
        return dvr;
    }

    CDlgMapViewer* Page() const { return m_frame->MainView()->Page(); }
    int MarkState(const QString& dvr, int channel) const
    {
        const CameraMark* mark = maptest::FindMark(*Page(), dvr, channel);
        return mark ? mark->state : -1;
    }
    QPoint MarkOnScreen(QPoint perMille) const
    {
        return Page()->mapToGlobal(emap::PerMilleToPixels(perMille, Page()->size()));
    }

    // The whole desktop as the operator would see it: both screens, the main window and the
    // viewers where they stand, frames drawn.
    QImage DesktopShot() const
    {
        QRect desktop;
        for (const QScreen* screen : QGuiApplication::screens())
            desktop |= screen->geometry();
        QImage shot(desktop.size(), QImage::Format_RGB32);
        shot.fill(QColor(20, 20, 24));
        QPainter painter(&shot);
        painter.translate(-desktop.topLeft());
        for (const QScreen* screen : QGuiApplication::screens()) {
            painter.fillRect(screen->geometry(), QColor(58, 78, 100));
            painter.setPen(Qt::white);
            painter.drawText(screen->geometry().adjusted(8, 0, 0, -6), Qt::AlignLeft | Qt::AlignBottom,
                             screen->name());
        }
        std::vector<QWidget*> windows{m_frame.get()};
        for (CDlgLiveViewer* viewer : m_frame->LiveViewers())
            windows.push_back(viewer);
        for (QWidget* window : windows) {
            painter.fillRect(window->frameGeometry(), QColor(40, 40, 40));
            painter.drawPixmap(window->geometry().topLeft(), window->grab());
        }
        return shot;
    }

    platform::DialogScript m_dialogs;
};

TEST_F(PopupPlacement, AViewerPoppedUpAtTheBottomRightMarkLiesWhollyOnItsScreen)
{
    testsupport::Watchdog watchdog(120s);
    sim::SimDvr& dvr = GateWithPopupsOn({{1, {1000, 1000}}});
    ASSERT_FALSE(HasFailure());

    const QScreen* small = SmallScreen();
    const QRect area = small->availableGeometry();
    const QPoint corner = MarkOnScreen({1000, 1000});
    ASSERT_EQ(QGuiApplication::screenAt(corner), small);
    // Opened with its corner at the mark, it would spill onto the other screen and below.
    ASSERT_GT(corner.x() + CDlgLiveViewer::kInitialSize.width(), area.right());
    ASSERT_GT(corner.y() + CDlgLiveViewer::kInitialSize.height(), area.bottom());

    dvr.SendEvent(kSet08, 1);
    ASSERT_TRUE(WaitFor([&] { return Viewer(QStringLiteral("Gate"), 1) != nullptr; }));
    CDlgLiveViewer* viewer = Viewer(QStringLiteral("Gate"), 1);
    ASSERT_TRUE(WaitFor([&] { return viewer->FramesShown() > 0; }));
    EXPECT_EQ(viewer->size(), CDlgLiveViewer::kInitialSize);
    // The whole window, frame included, on the mark's screen, and moved no further than needed:
    // into the corner.
    EXPECT_NE(viewer->frameGeometry(), viewer->geometry()) << "no frame to include";
    EXPECT_TRUE(area.contains(viewer->frameGeometry()))
        << viewer->frameGeometry().x() << "," << viewer->frameGeometry().y();
    EXPECT_EQ(viewer->frameGeometry().bottomRight(), area.bottomRight());
    EXPECT_EQ(viewer->screen(), small);
    // Where the mark is, ringed over everything, for whoever looks at the picture.
    QImage shot = DesktopShot();
    {
        QPainter painter(&shot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 60, 60), 3));
        painter.drawEllipse(corner, 9, 9);
    }
    shot.save(testsupport::ArtifactPath(QStringLiteral("popup-at-edge.png")));
    EXPECT_TRUE(m_dialogs.Messages().empty());
}

// The window flush against its screen's right edge: the bottom-right mark's corner is the page's
// last pixel, not the first one of the screen beyond.
TEST_F(PopupPlacement, AViewerAtTheEdgeMarkOfAWindowFlushRightStaysOnTheWindowsScreen)
{
    testsupport::Watchdog watchdog(120s);
    sim::SimDvr& dvr = GateWithPopupsOn({{1, {1000, 1000}}});
    ASSERT_FALSE(HasFailure());

    const QScreen* small = SmallScreen();
    const QRect area = small->availableGeometry();
    const int pastRight = Page()->mapToGlobal(QPoint(Page()->width(), 0)).x();
    m_frame->move(m_frame->pos() + QPoint(area.right() + 1 - pastRight, 0));
    ASSERT_TRUE(
        WaitFor([&] { return Page()->mapToGlobal(QPoint(Page()->width(), 0)).x() == area.right() + 1; }));
    ASSERT_NE(QGuiApplication::screenAt(MarkOnScreen({1000, 1000})), small)
        << "the mark's pixel is on the window's screen";

    dvr.SendEvent(kSet08, 1);
    ASSERT_TRUE(WaitFor([&] { return Viewer(QStringLiteral("Gate"), 1) != nullptr; }));
    CDlgLiveViewer* viewer = Viewer(QStringLiteral("Gate"), 1);
    ASSERT_TRUE(WaitFor([&] { return viewer->isVisible(); }));
    EXPECT_TRUE(area.contains(viewer->frameGeometry()))
        << viewer->frameGeometry().x() << "," << viewer->frameGeometry().y();
    EXPECT_EQ(viewer->screen(), small);
}

// The operator types in a window of his own while alarms come in: a repeated event raises the
// channel's viewer and the keys stay where he types. His own right click on the mark brings the
// viewer to the keyboard.
TEST_F(PopupPlacement, AnEventRaisesAViewerWithoutTakingTheKeyboard)
{
    testsupport::Watchdog watchdog(120s);
    sim::SimDvr& dvr = GateWithPopupsOn({{1, {300, 300}}});
    ASSERT_FALSE(HasFailure());
    dvr.SendEvent(kSet08, 1);
    ASSERT_TRUE(WaitFor([&] { return Viewer(QStringLiteral("Gate"), 1) != nullptr; }));
    CDlgLiveViewer* viewer = Viewer(QStringLiteral("Gate"), 1);

    QLineEdit note;
    note.setWindowTitle(QStringLiteral("Shift notes"));
    note.move(40, 40);
    note.show();
    note.activateWindow();
    note.setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == &note; }));
    QTest::keyClicks(&note, QStringLiteral("gate alarm "));

    dvr.SendEvent(kSet10, 1);
    ASSERT_TRUE(WaitFor([&] { return MarkState(QStringLiteral("Gate"), 1) == 4; }));
    ASSERT_EQ(Viewer(QStringLiteral("Gate"), 1), viewer);
    // The viewer was raised inside the event's call; what the window system made of it is
    // delivered now.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), &note);
    EXPECT_EQ(QGuiApplication::focusWindow(), note.windowHandle());
    QTest::keyClicks(&note, QStringLiteral("again"));
    EXPECT_EQ(note.text(), QStringLiteral("gate alarm again"));

    // The operator's right click on the mark: the viewer comes to the keyboard.
    QTest::mouseClick(Page()->window()->windowHandle(), Qt::RightButton, {},
                      Page()->mapTo(Page()->window(), emap::PerMilleToPixels({300, 300}, Page()->size())));
    EXPECT_TRUE(WaitFor([&] { return QGuiApplication::focusWindow() == viewer->windowHandle(); }));
    EXPECT_EQ(m_frame->LiveViewerCount(), 1);
    EXPECT_TRUE(m_dialogs.Messages().empty());
}

// A viewer an event opens is shown without being activated, one the operator opens is activated.
// (The offscreen platform activates every window it shows, so what is checked here is what the
// viewer asks of the window system: X11, for one, then leaves the keyboard where it is.)
TEST_F(PopupPlacement, OnlyTheOperatorsViewerAsksForTheKeyboard)
{
    testsupport::Watchdog watchdog(120s);
    sim::SimDvr& dvr = GateWithPopupsOn({{1, {300, 300}}, {2, {600, 300}}});
    ASSERT_FALSE(HasFailure());

    dvr.SendEvent(kSet08, 1);
    ASSERT_TRUE(WaitFor([&] { return Viewer(QStringLiteral("Gate"), 1) != nullptr; }));
    EXPECT_TRUE(Viewer(QStringLiteral("Gate"), 1)->testAttribute(Qt::WA_ShowWithoutActivating));

    QTest::mouseClick(Page()->window()->windowHandle(), Qt::RightButton, {},
                      Page()->mapTo(Page()->window(), emap::PerMilleToPixels({600, 300}, Page()->size())));
    ASSERT_TRUE(WaitFor([&] { return Viewer(QStringLiteral("Gate"), 2) != nullptr; }));
    CDlgLiveViewer* mine = Viewer(QStringLiteral("Gate"), 2);
    EXPECT_FALSE(mine->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(WaitFor([&] { return QGuiApplication::focusWindow() == mine->windowHandle(); }));
}

// Tiling and cascading use the work area of the window's screen, which need not begin at the
// desktop's origin.
TEST_F(PopupPlacement, ViewersAreArrangedOnTheWindowsScreen)
{
    testsupport::Watchdog watchdog(120s);
    LoggedInDvr(QStringLiteral("Gate"));
    CreateFrame();
    QScreen* right = nullptr;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != SmallScreen())
            right = screen;
    m_frame->move(right->availableGeometry().topLeft() + QPoint(50, 50));
    ASSERT_TRUE(WaitFor([&] { return m_frame->screen() == right; }));
    WaitLoggedIn({QStringLiteral("Gate")});
    for (int channel = 0; channel < 3; ++channel)
        m_frame->OpenLiveViewer(QStringLiteral("Gate"), channel, QPoint(10, 10));
    ASSERT_EQ(m_frame->LiveViewerCount(), 3);

    const QRect area = right->availableGeometry();
    const struct
    {
        const char* name;
        void (CMainFrame::*arrange)();
    } cases[] = {{"tile", &CMainFrame::TileLiveViewers}, {"cascade", &CMainFrame::CascadeLiveViewers}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (m_frame.get()->*c.arrange)();
        EXPECT_EQ(m_frame->LiveViewers()[0]->frameGeometry().topLeft(), area.topLeft());
        for (const CDlgLiveViewer* viewer : m_frame->LiveViewers())
            EXPECT_TRUE(area.contains(viewer->frameGeometry()));
    }
}

} // namespace
