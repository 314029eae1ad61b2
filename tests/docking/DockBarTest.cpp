/*
 * Tests the main frame's "DVR List" docking bar by feeding mouse and focus events through the
 * frame's window. The fixture creates the frame in a scoped work directory, shows it at 1024 x 700
 * and waits for the bar's 200-pixel docked width. Helpers map bar points into the frame, drag the
 * outer edge in steps, float and dock the bar by double-clicks, and flush posted events. The tests
 * cover edge drags with the bar's drag line and with full-window drag, and ending a drag early.
 * They also cover the close box and the view command, the caption's active colour, floating and
 * docking with their separate kept sizes, the page layout and the state at creation.
 */
#include "app/CMainFrame.h"
#include "dvrlist/CDlgBarDVRList.h"
#include "dvrlist/CDlgDVRList.h"
#include "platform/FullWindowDrag.h"
#include "res/ResourceIds.h"
#include "tests/common/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// The main frame with its "DVR List" bar, shown; mouse events go through the frame's window
// as the window system would deliver them.
class DockBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown sets the same value again, so a test that changes this global setting leaves
        // the next test the usual start.
        platform::SetFullWindowDrag(true);
        ASSERT_TRUE(m_frame.Create());
        m_frame.resize(1024, 700);
        m_frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_frame));
        m_bar = m_frame.DvrListBar();
        // 200 is the bar's starting docked width, from which the widths in the tests are reckoned.
        ASSERT_TRUE(testsupport::WaitFor([&] { return m_bar->width() == 200; }));
    }
    void TearDown() override
    {
        m_frame.close();
        platform::SetFullWindowDrag(true);
    }

    QWindow* Window() { return m_frame.windowHandle(); }
    // A point of the bar in the frame's window.
    QPoint AtBar(QPoint barPoint) { return m_bar->mapTo(&m_frame, barPoint); }
    // Where the bar's outer (right) edge strip is, halfway down.
    QPoint OuterEdge() { return AtBar(QPoint(m_bar->width() - 3, m_bar->height() / 2)); }

    // Presses on the outer edge, moves in steps to x, and releases there; `midDrag` runs
    // before the release.
    void DragOuterEdgeTo(int x, const std::function<void()>& midDrag = {})
    {
        // Three pixels in from the right lies inside the 5-pixel sizing strip of a bar docked on
        // the left.
        const QPoint from = OuterEdge();
        QTest::mousePress(Window(), Qt::LeftButton, {}, from);
        const int steps = 8;
        // Integer steps end exactly on x; from 197 to 257, the first move goes to 204.
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(Window(), QPoint(from.x() + (x - from.x()) * i / steps, from.y()));
        if (midDrag)
            midDrag();
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, QPoint(x, from.y()));
    }

    // Floats the bar by a double-click on its caption, and docks it by one on its body.
    void FloatBar()
    {
        // The floating bar has no custom title bar, which the wait checks along with the floating
        // state.
        QTest::mouseDClick(Window(), Qt::LeftButton, {}, AtBar(m_bar->CaptionRect().center()));
        ASSERT_TRUE(
            testsupport::WaitFor([&] { return m_bar->isFloating() && m_bar->titleBarWidget() == nullptr; }));
    }
    void DockBar()
    {
        // These coordinates are in the floating bar's own window, not the frame's.
        QTest::mouseDClick(m_bar->windowHandle(), Qt::LeftButton, {}, QPoint(1, m_bar->height() / 2));
        ASSERT_TRUE(
            testsupport::WaitFor([&] { return !m_bar->isFloating() && m_bar->titleBarWidget() != nullptr; }));
    }
    // Carries out what the last event queued: the bar's own row layout and the frame's.
    static void Settle()
    {
        // Several rounds are run, since handling one round of posted events can post more.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    // Declared before the frame, so the frame is built inside the work directory and destroyed
    // before the directory is left.
    testsupport::ScopedWorkDir m_workDir;
    CMainFrame m_frame;
    CDlgBarDVRList* m_bar = nullptr;
};

TEST_F(DockBarTest, OuterEdgeDragEndsWithinTwoHundredAndFiveHundredPixels)
{
    // The bar must not be in full-window drag mode here.
    ASSERT_FALSE(m_bar->FullWindowDrag());
    struct Case
    {
        int dx; // from the edge; far beyond the frame when large
        int width;
    };
    // Each case starts from the width the last one left: 200 + 60 = 260, then +5000 stops at the
    // 500 maximum, 500 - 40 = 460, -5000 stops at the 200 minimum, and +5000 again gives 500.
    const Case cases[] = {{60, 260}, {5000, 500}, {-40, 460}, {-5000, 200}, {5000, 500}};
    for (const Case& c : cases) {
        const int x = OuterEdge().x() + c.dx;
        DragOuterEdgeTo(x);
        // The drag ends with the release, but the width may settle later, hence the wait.
        EXPECT_FALSE(m_bar->IsDragging());
        EXPECT_TRUE(testsupport::WaitFor([&] { return m_bar->width() == c.width; }))
            << c.dx << " " << m_bar->width();
        // VertSize records the same width the bar now has.
        EXPECT_EQ(m_bar->VertSize().width(), c.width);
    }
}

TEST_F(DockBarTest, WithoutFullWindowDragALineFollowsAndTheBarChangesOnlyOnRelease)
{
    // Grabbed before the drag, so the pixels under the line can be compared with it.
    const QImage before = m_frame.grab().toImage();
    const int edgeX = OuterEdge().x();
    QRect lineRect;
    QImage during;
    DragOuterEdgeTo(edgeX + 150, [&] {
        // Events are processed first, so the line has been shown and painted before it is measured
        // and grabbed.
        QApplication::processEvents();
        EXPECT_TRUE(m_bar->IsDragging());
        EXPECT_EQ(m_bar->width(), 200);
        ASSERT_NE(m_bar->DragLine(), nullptr);
        ASSERT_TRUE(m_bar->DragLine()->isVisible());
        lineRect = m_bar->DragLine()->geometry();
        during = testsupport::SaveWidgetPng(&m_frame, "dock-drag-line.png");
    });
    // The line stands where the cursor is, across the whole dock area, and inverts every
    // other pixel under it.
    EXPECT_NEAR(lineRect.center().x(), edgeX + 150, 3);
    EXPECT_EQ(lineRect.width(), 5);
    EXPECT_GT(lineRect.height(), m_bar->height() - 4);
    // A pixel counts as inverted when each channel of before and during sums to 255, as with (10,
    // 200, 30) against (245, 55, 225).
    int inverted = 0;
    for (int y = lineRect.top(); y <= lineRect.bottom(); ++y)
        for (int x = lineRect.left(); x <= lineRect.right(); ++x) {
            const QRgb a = before.pixel(x, y);
            const QRgb b = during.pixel(x, y);
            if (qRed(a) + qRed(b) == 255 && qGreen(a) + qGreen(b) == 255 && qBlue(a) + qBlue(b) == 255)
                ++inverted;
        }
    // Half of the line's pixels must be inverted, within two columns' worth; a 5 x 400 line needs
    // 1000, give or take 10.
    EXPECT_NEAR(inverted, lineRect.width() * lineRect.height() / 2, lineRect.width() * 2);
    ASSERT_NE(m_bar->DragLine(), nullptr);
    EXPECT_FALSE(m_bar->DragLine()->isVisible());
    // Only after the release does the width change, to 200 + 150 = 350.
    EXPECT_TRUE(testsupport::WaitFor([&] { return m_bar->width() == 350; }));
}

TEST_F(DockBarTest, WithFullWindowDragTheBarFollowsTheCursor)
{
    platform::SetFullWindowDrag(true);
    // The bar is told of the changed setting before the drag starts.
    m_bar->OnSettingChange();
    const QPoint from = OuterEdge();
    QTest::mousePress(Window(), Qt::LeftButton, {}, from);
    QTest::mouseMove(Window(), from + QPoint(40, 0));
    QTest::mouseMove(Window(), from + QPoint(90, 0));
    // While the button is held, the width tracks the last move: 200 + 90 = 290.
    EXPECT_TRUE(testsupport::WaitFor([&] { return m_bar->width() == 290; })) << m_bar->width();
    EXPECT_TRUE(m_bar->IsDragging());
    EXPECT_TRUE(m_bar->DragLine() == nullptr || !m_bar->DragLine()->isVisible());
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, from + QPoint(90, 0));
    EXPECT_FALSE(m_bar->IsDragging());
}

TEST_F(DockBarTest, RightButtonOrLosingTheWindowEndsTheDrag)
{
    // A second top-level widget that takes activation away from the frame.
    QWidget other;
    other.resize(100, 100);
    struct Case
    {
        const char* name;
        std::function<void(QPoint)> end;
        int width;
    };
    // Widths carry on from one case to the next: the right button stops the drag at 200 + 70 =
    // 270, and losing activation then stops it at 270 + 70 = 340.
    const Case cases[] = {
        {"right button", [&](QPoint at) { QTest::mousePress(Window(), Qt::RightButton, {}, at); }, 270},
        {"another window",
         [&](QPoint) {
             other.show();
             QApplication::setActiveWindow(&other);
         },
         340},
    };
    for (const Case& c : cases) {
        // The frame is made active each round, so showing the other window really takes activation
        // away.
        QApplication::setActiveWindow(&m_frame);
        const QPoint from = OuterEdge();
        QTest::mousePress(Window(), Qt::LeftButton, {}, from);
        QTest::mouseMove(Window(), from + QPoint(70, 0));
        ASSERT_TRUE(m_bar->IsDragging()) << c.name;
        c.end(from + QPoint(70, 0));
        EXPECT_FALSE(m_bar->IsDragging()) << c.name;
        ASSERT_NE(m_bar->DragLine(), nullptr);
        EXPECT_FALSE(m_bar->DragLine()->isVisible()) << c.name;
        EXPECT_TRUE(testsupport::WaitFor([&] { return m_bar->width() == c.width; }))
            << c.name << " " << m_bar->width();
        // The size reached so far stays: neither a later move nor letting go of the left
        // button further on sizes the bar.
        QTest::mouseMove(Window(), from + QPoint(150, 0));
        // Both buttons are released, so no press state is left for the next case.
        QTest::mouseRelease(Window(), Qt::RightButton, {}, from + QPoint(150, 0));
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, from + QPoint(150, 0));
        // Layout events are flushed, so any width change from the late move or release would show.
        Settle();
        EXPECT_EQ(m_bar->width(), c.width) << c.name;
        EXPECT_EQ(m_bar->VertSize().width(), c.width) << c.name;
    }
}

TEST_F(DockBarTest, CloseBoxHidesTheBarAndTheViewCommandShowsItWithItsTick)
{
    // The view command carries a tick that follows whether the bar is shown.
    QAction* command = m_frame.Command(res::ID_VIEW_DVR_LIST);
    EXPECT_TRUE(command->isChecked());
    const QRect box = m_bar->CloseBoxRect();
    ASSERT_FALSE(box.isEmpty());
    // Hovering marks the box hot and pressing marks it pressed, but only the release on the box
    // hides the bar.
    QTest::mouseMove(Window(), AtBar(box.center()));
    EXPECT_TRUE(m_bar->CloseBoxHot());
    QTest::mousePress(Window(), Qt::LeftButton, {}, AtBar(box.center()));
    EXPECT_TRUE(m_bar->CloseBoxPressed());
    EXPECT_FALSE(m_bar->isHidden());
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, AtBar(box.center()));
    EXPECT_TRUE(m_bar->isHidden());
    EXPECT_FALSE(command->isChecked());

    // Triggering the command shows the bar again, ticked and back in the left dock area.
    command->trigger();
    EXPECT_FALSE(m_bar->isHidden());
    EXPECT_TRUE(command->isChecked());
    EXPECT_EQ(m_frame.dockWidgetArea(m_bar), Qt::LeftDockWidgetArea);
}

TEST_F(DockBarTest, CloseBoxFollowsTheCursorWhileTheButtonIsHeldAfterAPressOnIt)
{
    const QRect box = m_bar->CloseBoxRect();
    ASSERT_FALSE(box.isEmpty());
    const QPoint on = AtBar(box.center());
    // On the caption strip, off the box.
    const QPoint off = on - QPoint(40, 0);
    // HitTest takes bar coordinates, so the frame point is mapped back first.
    ASSERT_EQ(m_bar->HitTest(m_bar->mapFrom(&m_frame, off)), docking::kHitClient);
    struct Case
    {
        bool backOnBox;
        bool hidden;
    };
    // If the cursor returns to the box before release, the press is live again and the bar hides;
    // if released off the box, the bar stays.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        QTest::mousePress(Window(), Qt::LeftButton, {}, on);
        EXPECT_TRUE(m_bar->CloseBoxPressed());
        QTest::mouseMove(Window(), off);
        EXPECT_FALSE(m_bar->CloseBoxPressed()) << c.backOnBox;
        const QPoint at = c.backOnBox ? on : off;
        QTest::mouseMove(Window(), at);
        EXPECT_EQ(m_bar->CloseBoxPressed(), c.backOnBox);
        QTest::mouseRelease(Window(), Qt::LeftButton, {}, at);
        EXPECT_FALSE(m_bar->CloseBoxPressed());
        EXPECT_EQ(m_bar->isHidden(), c.hidden) << c.backOnBox;
        // The bar is shown again and the test waits until the box is back in the same place, so
        // the next case presses on the same point.
        m_bar->show();
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return m_bar->isVisible() && m_bar->CloseBoxRect() == box && AtBar(box.center()) == on; }));
    }
}

TEST_F(DockBarTest, CaptionIsActiveWhileTheFocusIsInTheBar)
{
    QApplication::setActiveWindow(&m_frame);
    const QRect caption = m_bar->CaptionRect();
    ASSERT_FALSE(caption.isEmpty());
    // The caption's first band, at its left end, in the caption colour.
    const QPoint probe = caption.topLeft() + QPoint(1, caption.height() - 2);
    struct Case
    {
        QWidget* focus;
        bool active;
        const char* artifact;
    };
    // Focus in the page's tree makes the caption active; focus in the central widget makes it
    // inactive.
    const Case cases[] = {{m_bar->Page()->Tree(), true, "dock-bar-active.png"},
                          {m_frame.centralWidget(), false, "dock-bar-inactive.png"}};
    // The central widget gets a focus policy so that setFocus can move the focus there.
    m_frame.centralWidget()->setFocusPolicy(Qt::StrongFocus);
    for (const Case& c : cases) {
        c.focus->setFocus();
        ASSERT_TRUE(testsupport::WaitFor([&] { return c.focus->hasFocus(); }));
        EXPECT_EQ(m_bar->IsActive(), c.active);
        const QImage image = testsupport::SaveWidgetPng(m_bar, c.artifact);
        // The saved image is checked at the probe against the colour the bar reports for that
        // state.
        EXPECT_EQ(image.pixelColor(probe).rgb(), m_bar->CaptionColor(c.active, false).rgb()) << c.artifact;
    }
}

TEST_F(DockBarTest, DoubleClickFloatsTheBarAndDocksItAgain)
{
    const QRect caption = m_bar->CaptionRect();
    // A double-click on the caption's centre floats the bar.
    QTest::mouseDClick(Window(), Qt::LeftButton, {}, AtBar(caption.center()));
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return m_bar->isFloating() && m_bar->titleBarWidget() == nullptr; }));
    // Floating: no caption, no close box, no sizing edges of its own.
    EXPECT_FALSE(m_bar->ShowsCaption());
    EXPECT_TRUE(m_bar->CaptionRect().isEmpty());
    EXPECT_EQ(m_bar->BarStyle() & docking::kEdgeBits, 0u);
    // The floating size starts at 200 x 100, the FloatSize set at creation.
    EXPECT_EQ(m_bar->size(), QSize(200, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_bar));
    testsupport::SaveWidgetPng(m_bar, "dock-bar-floating.png");

    // A double-click on the floating bar's own border docks it again.
    QTest::mouseDClick(m_bar->windowHandle(), Qt::LeftButton, {}, QPoint(1, m_bar->height() / 2));
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return !m_bar->isFloating() && m_bar->titleBarWidget() != nullptr; }));
    // Docking returns the bar to the left area at its 200-pixel docked width.
    EXPECT_EQ(m_frame.dockWidgetArea(m_bar), Qt::LeftDockWidgetArea);
    EXPECT_TRUE(testsupport::WaitFor([&] { return m_bar->width() == 200; })) << m_bar->width();
    EXPECT_TRUE(m_bar->ShowsCaption());
    EXPECT_FALSE(m_bar->CaptionRect().isEmpty());
}

TEST_F(DockBarTest, FloatingAndDockedSizesAreEachKeptAcrossTheChanges)
{
    // Docked at a width of the operator's own, not the default, so that a reset would show.
    constexpr int kDocked = 260;
    // The drag distance is 260 - 200 = 60.
    DragOuterEdgeTo(OuterEdge().x() + kDocked - m_bar->width());
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_bar->width() == kDocked; })) << m_bar->width();
    // Layout is settled before floating, so the docked width the bar records is the final one.
    Settle();

    FloatBar();
    EXPECT_EQ(m_bar->size(), QSize(200, 100));
    // Resizing while floating sets the floating size; docking must then bring back 260, and
    // floating again must bring back 400 x 300.
    m_bar->resize(400, 300);
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_bar->size() == QSize(400, 300); }));
    DockBar();
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_bar->width() == kDocked; })) << m_bar->width();
    Settle();

    FloatBar();
    EXPECT_TRUE(testsupport::WaitFor([&] { return m_bar->size() == QSize(400, 300); }))
        << m_bar->width() << "x" << m_bar->height();
    EXPECT_EQ(m_bar->FloatSize(), QSize(400, 300));
    DockBar();
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_bar->width() == kDocked; })) << m_bar->width();
    Settle();
    EXPECT_EQ(m_bar->VertSize().width(), kDocked);

    // Pressing and letting go on the outer edge without moving leaves the width alone.
    const QPoint edge = OuterEdge();
    // A press on the edge starts a drag even before any move, and a release at the same point ends
    // it.
    QTest::mousePress(Window(), Qt::LeftButton, {}, edge);
    ASSERT_TRUE(m_bar->IsDragging());
    QTest::mouseRelease(Window(), Qt::LeftButton, {}, edge);
    EXPECT_FALSE(m_bar->IsDragging());
    Settle();
    EXPECT_EQ(m_bar->width(), kDocked);
    EXPECT_EQ(m_bar->VertSize().width(), kDocked);
}

TEST_F(DockBarTest, PageFillsTheClientAreaOnEveryResize)
{
    for (int width : {200, 333, 500}) {
        // resizeDocks sets the bar's width directly, without a mouse drag.
        m_frame.resizeDocks({m_bar}, {width}, Qt::Horizontal);
        ASSERT_TRUE(testsupport::WaitFor([&] { return m_bar->width() == width; }));
        QApplication::processEvents();
        CDlgDVRList* page = m_bar->Page();
        // The page covers the bar's client rectangle exactly.
        EXPECT_EQ(QRect(page->mapTo(m_bar, QPoint(0, 0)), page->size()), m_bar->ClientRect()) << width;
        const int w = page->width();
        const int h = page->height();
        // The tree is inset by one pixel at the top and sides and has 17 rows below it, where the
        // popup box sits with its bottom on the page's last row; the keep-aspect box stays hidden.
        EXPECT_EQ(page->Tree()->geometry(), QRect(1, 1, w - 2, h - 18)) << width;
        EXPECT_TRUE(page->KeepAspectBox()->isHidden());
        EXPECT_TRUE(page->PopupBox()->isVisible());
        EXPECT_EQ(page->PopupBox()->geometry().bottom(), h - 1);
        EXPECT_GT(page->PopupBox()->geometry().top(), page->Tree()->geometry().top());
    }
}

TEST_F(DockBarTest, CreatedWithItsTitleSizesAndLimits)
{
    EXPECT_EQ(m_bar->windowTitle(), "DVR List");
    EXPECT_EQ(m_bar->objectName(), "id:1000");
    EXPECT_EQ(m_bar->GetDockSide(), docking::DockSide::Left);
    EXPECT_EQ(m_bar->FloatSize(), QSize(200, 100));
    EXPECT_EQ(m_bar->HorzSize(), QSize(200, 100));
    // Docked on the left and alone in its row, the bar has the right edge as its only edge bit.
    EXPECT_TRUE(m_bar->BarStyle() & docking::kSizeChildToClient);
    EXPECT_EQ(m_bar->BarStyle() & docking::kEdgeBits, docking::kEdgeRight);
    EXPECT_EQ(m_bar->ClientWindow(), m_bar->Page());
    EXPECT_TRUE(m_bar->CaptionFontFace() == "Tahoma" || m_bar->CaptionFontFace() == "Arial");
}

} // namespace
