/*
 * Builds the main window with Create and checks what it shows: menu and toolbar texts with their
 * command ids, the DVR List dock and its toggle, the hidden status bar, the title and minimum
 * size, and a rendered picture. Each test follows the same order: construct, Create, optionally
 * show, then close. Create starts the worker and turns off full-window drag, and close stops the
 * worker and puts the drag setting back. The last test checks that the Map Manager command
 * rebuilds the map tabs from map.ini after its modal dialog returns.
 */
#include "app/CMainFrame.h"
#include "config/IniStore.h"
#include "dvrlist/CDlgBarDVRList.h"
#include "emap/CDlgMapManager.h"
#include "emap/CMainView.h"
#include "platform/FullWindowDrag.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class MainFrameTest : public ::testing::Test
{
protected:
    // Held for each test's whole run; the tests write relative paths such as ini/ under the
    // current directory.
    testsupport::ScopedWorkDir m_workDir;
};

// Keeps menu order. A Qt separator is an action with empty text, so the expected lists, having no
// empty entries, also show that the menus have no separators.
QStringList MenuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

TEST_F(MainFrameTest, MenusCarryTheirTextsAndCommandIds)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    const QList<QAction*> popups = frame.menuBar()->actions();
    // Exactly three top-level popups; the checks below index them 0 to 2 by that count.
    ASSERT_EQ(popups.size(), 3);
    EXPECT_EQ(popups[0]->text(), "Manage(&F)");
    EXPECT_EQ(popups[1]->text(), "View(&V)");
    EXPECT_EQ(popups[2]->text(), "Help(&H)");
    EXPECT_EQ(MenuTexts(popups[0]->menu()),
              QStringList({"Map Manager(&M)\tCtrl+M", "Camera Manager(&A)\tCtrl+A", "Exit(&X)"}));
    EXPECT_EQ(MenuTexts(popups[1]->menu()), QStringList({"DVR List(&D)", "Status Bar(&S)", "Events(&E)"}));
    EXPECT_EQ(MenuTexts(popups[2]->menu()), QStringList({"TeskEMap Info(&A)..."}));

    // In the same order as the Manage menu's texts, so Exit is the third entry.
    const int ids[] = {res::ID_MAP_MANAGER, res::ID_CAMERA_MANAGER, res::ID_APP_EXIT};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(res::ControlIdOf(popups[0]->menu()->actions()[i]), ids[i]);
    EXPECT_EQ(res::ControlIdOf(popups[1]->menu()->actions()[0]), res::ID_VIEW_DVR_LIST);
    EXPECT_EQ(res::ControlIdOf(popups[1]->menu()->actions()[1]), res::ID_VIEW_STATUS_BAR);
    EXPECT_EQ(res::ControlIdOf(popups[1]->menu()->actions()[2]), res::ID_VIEW_EVENTS);
    EXPECT_EQ(res::ControlIdOf(popups[2]->menu()->actions()[0]), res::ID_APP_ABOUT);

    // The shortcuts in the texts bind no key.
    for (QAction* action : frame.findChildren<QAction*>())
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
    EXPECT_EQ(frame.Command(res::ID_MAP_MANAGER)->statusTip(), "Launch eMap Manager");
    EXPECT_EQ(frame.Command(res::ID_CAMERA_MANAGER)->statusTip(), "Launch Address Manager");
    // This command is in no menu, so its existence is asserted before its status tip is
    // dereferenced.
    ASSERT_NE(frame.Command(res::ID_DVR_MANAGER), nullptr);
    EXPECT_EQ(frame.Command(res::ID_DVR_MANAGER)->statusTip(), "Load DVR manager");
    // A right click on a bar's caption or the toolbar offers no menu of its own.
    EXPECT_EQ(frame.createPopupMenu(), nullptr);
    frame.close();
}

TEST_F(MainFrameTest, StatusBarItemAndFourthButtonAreDisabledAndTheStatusBarNeverShows)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.show();
    EXPECT_FALSE(frame.Command(res::ID_VIEW_STATUS_BAR)->isEnabled());
    EXPECT_FALSE(frame.Command(res::ID_TOOLBAR_BUTTON4)->isEnabled());
    EXPECT_TRUE(frame.Command(res::ID_CLOSE_ALL_LIVE_VIEWERS)->isEnabled());
    EXPECT_FALSE(frame.statusBar()->isVisible());
    // The startup message is set even though the bar never becomes visible.
    EXPECT_EQ(frame.statusBar()->currentMessage(), "Create OK.");
    frame.close();
}

TEST_F(MainFrameTest, ToolbarHasFourButtonsOfTwentyPixelsDockedAtTheTopOnly)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    QToolBar* toolbar = frame.Toolbar();
    EXPECT_EQ(toolbar->windowTitle(), "LIVE VIEWER ALIGN");
    EXPECT_EQ(toolbar->iconSize(), QSize(20, 20));
    // Only the top area is allowed, so the toolbar cannot be dragged to another edge.
    EXPECT_EQ(toolbar->allowedAreas(), Qt::TopToolBarArea);
    EXPECT_EQ(frame.toolBarArea(toolbar), Qt::TopToolBarArea);
    const QList<QAction*> buttons = toolbar->actions();
    ASSERT_EQ(buttons.size(), 4);
    const int ids[] = {res::ID_CLOSE_ALL_LIVE_VIEWERS, res::ID_TILE_LIVE_VIEWERS,
                       res::ID_CASCADE_LIVE_VIEWERS, res::ID_TOOLBAR_BUTTON4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(res::ControlIdOf(buttons[i]), ids[i]);
        EXPECT_FALSE(buttons[i]->icon().isNull());
    }
    frame.close();
}

TEST_F(MainFrameTest, TitleAndMinimumSize)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.show();
    EXPECT_EQ(frame.windowTitle(), "Pelmar beta");
    // 640x480 is below the minimum and is raised to 800x600; 801x601 stays as asked, so the
    // minimum is a floor, not a fixed size.
    frame.resize(640, 480);
    EXPECT_EQ(frame.size(), QSize(800, 600));
    frame.resize(801, 601);
    EXPECT_EQ(frame.size(), QSize(801, 601));
    frame.close();
}

TEST_F(MainFrameTest, DvrListBarDocksLeftOrRightAndTheViewCommandTogglesIt)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.show();
    QDockWidget* bar = frame.DvrListBar();
    EXPECT_EQ(bar->windowTitle(), "DVR List");
    EXPECT_EQ(bar->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    EXPECT_EQ(frame.dockWidgetArea(bar), Qt::LeftDockWidgetArea);
    QAction* toggle = frame.Command(res::ID_VIEW_DVR_LIST);
    EXPECT_TRUE(toggle->isCheckable());

    // The first trigger hides the bar and unchecks the action; the second restores both, so the
    // check state tracks the bar.
    toggle->trigger();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(toggle->isChecked());
    toggle->trigger();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_TRUE(toggle->isChecked());
    frame.close();
}

TEST_F(MainFrameTest, WorkerRunsFromCreationToClose)
{
    CMainFrame frame;
    // Construction alone does not start the worker; only Create does.
    EXPECT_FALSE(frame.WorkerRunning());
    ASSERT_TRUE(frame.Create());
    EXPECT_TRUE(frame.WorkerRunning());
    frame.close();
    EXPECT_FALSE(frame.WorkerRunning());
}

TEST_F(MainFrameTest, CloseRestoresTheDragSettingTheUserHad)
{
    // Both starting values are tried, so close must restore the saved value rather than always
    // setting one fixed state.
    for (bool userSetting : {true, false}) {
        platform::SetFullWindowDrag(userSetting);
        CMainFrame frame;
        ASSERT_TRUE(frame.Create());
        EXPECT_FALSE(platform::GetFullWindowDrag());
        frame.close();
        EXPECT_EQ(platform::GetFullWindowDrag(), userSetting);
    }
    // Leaves drag on for whatever runs after this test.
    platform::SetFullWindowDrag(true);
}

TEST_F(MainFrameTest, RendersToAnArtifact)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.resize(1024, 700);
    frame.show();
    ASSERT_TRUE(testsupport::WaitFor([&] { return frame.isVisible(); }));
    const QImage image = testsupport::SaveWidgetPng(&frame, "main-frame.png");
    // The grab is taken in device pixels: at ratio 2, the 1024x700 frame gives a 2048x1400 image.
    EXPECT_EQ(image.size(), frame.size() * image.devicePixelRatio());
    frame.close();
}

} // namespace

namespace {

// The Map Manager command shows the manager and then builds the tabs anew from map.ini,
// whatever the dialog returned (here its close box, which writes nothing).
TEST_F(MainFrameTest, TheMapManagerCommandRebuildsTheTabsAfterTheDialog)
{
    using config::IniFile;
    // Two enabled maps are written before Create, so the frame starts with two tabs.
    ASSERT_TRUE(QDir().mkpath("ini"));
    config::WriteText(IniFile::Map, "Hall", "ENABLED", "1");
    config::WriteText(IniFile::Map, "Attic", "ENABLED", "1");
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    ASSERT_EQ(frame.MainView()->Tabs()->count(), 2);
    // Attic is selected so that the check after the rebuild shows the selection falling back to
    // the first map.
    frame.MainView()->Tabs()->setCurrentIndex(1);
    ASSERT_EQ(frame.MainView()->CurrentMapName(), "Attic");

    testsupport::ModalDriver modal;
    // Runs while the modal dialog is up; Yard is added behind the dialog's back, and the close box
    // leaves map.ini otherwise untouched.
    modal.Expect<CDlgMapManager>([](CDlgMapManager& manager) {
        config::WriteText(IniFile::Map, "Yard", "ENABLED", "1"); // by hand, while the dialog is up
        manager.close();
    });
    frame.Command(res::ID_MAP_MANAGER)->trigger();
    // Both counts are zero: the expected dialog appeared and the handler above dealt with it.
    EXPECT_EQ(modal.Pending(), 0);
    EXPECT_EQ(modal.Mishandled(), 0);
    // A third tab named Yard can only come from reading map.ini after the dialog closed.
    ASSERT_EQ(frame.MainView()->Tabs()->count(), 3);
    EXPECT_EQ(frame.MainView()->Tabs()->tabText(2), "Yard");
    // The first enabled map, whichever was selected before.
    EXPECT_EQ(frame.MainView()->Tabs()->currentIndex(), 0);
    EXPECT_EQ(frame.MainView()->CurrentMapName(), "Hall");
}

} // namespace
