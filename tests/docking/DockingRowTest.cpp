#include "docking/CDockingControlCF.h"
#include "docking/CDockingControlG.h"
#include "platform/FullWindowDrag.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Bars of the family on a plain main window: several in one row, and one docked at the top.
class DockingRowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetFullWindowDrag(false);
        m_frame.setCentralWidget(new QWidget);
        m_frame.resize(900, 640);
    }
    void TearDown() override { platform::SetFullWindowDrag(true); }

    template <typename Bar> Bar* AddBar(const QString& title, Qt::DockWidgetArea area, QSize size)
    {
        auto* bar = new Bar(&m_frame);
        EXPECT_TRUE(bar->CreateBar(title, &m_frame, size, true, 2000 + m_frame.children().size(), 0));
        bar->SetClientWindow(new QWidget);
        m_frame.addDockWidget(area, bar, Qt::Vertical);
        return bar;
    }
    void Show()
    {
        m_frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_frame));
        QApplication::processEvents();
    }

    QMainWindow m_frame;
};

TEST_F(DockingRowTest, EdgeBetweenBarsGrowsOneAndShrinksTheNearestFirst)
{
    CDockingControlG* first = AddBar<CDockingControlG>("First", Qt::LeftDockWidgetArea, QSize(200, 200));
    CDockingControlG* second = AddBar<CDockingControlG>("Second", Qt::LeftDockWidgetArea, QSize(200, 200));
    CDockingControlG* third = AddBar<CDockingControlG>("Third", Qt::LeftDockWidgetArea, QSize(200, 200));
    Show();
    m_frame.resizeDocks({first, second, third}, {200, 200, 200}, Qt::Vertical);
    QApplication::processEvents();
    const int firstBefore = first->height();
    const int secondBefore = second->height();
    // The middle bar has sizing edges towards both neighbours; the outer one faces the view.
    EXPECT_EQ(second->BarStyle() & docking::kEdgeBits,
              docking::kEdgeTop | docking::kEdgeBottom | docking::kEdgeRight);
    EXPECT_EQ(first->BarStyle() & docking::kEdgeBits, docking::kEdgeBottom | docking::kEdgeRight);

    // The first bar's bottom edge dragged 250 pixels down: the second bar gives down to its
    // minimum (32) and the third the rest.
    const int thirdBefore = third->height();
    ASSERT_LT(secondBefore - 32, 250);
    ASSERT_GT(secondBefore - 32 + thirdBefore - 32, 250);
    const QPoint from = first->mapTo(&m_frame, QPoint(first->width() / 2, first->height() - 3));
    QTest::mousePress(m_frame.windowHandle(), Qt::LeftButton, {}, from);
    for (int dy = 50; dy <= 250; dy += 50)
        QTest::mouseMove(m_frame.windowHandle(), from + QPoint(0, dy));
    ASSERT_TRUE(first->IsDragging());
    EXPECT_EQ(first->height(), firstBefore);
    QTest::mouseRelease(m_frame.windowHandle(), Qt::LeftButton, {}, from + QPoint(0, 250));
    ASSERT_TRUE(testsupport::WaitFor([&] { return first->height() == firstBefore + 250; }))
        << first->height();
    EXPECT_EQ(second->height(), 32);
    EXPECT_EQ(third->height(), thirdBefore - (250 - (secondBefore - 32)));
}

TEST_F(DockingRowTest, BarAtTheTopHasItsCaptionAtItsLeft)
{
    CDockingControlCF* bar = AddBar<CDockingControlCF>("Across", Qt::TopDockWidgetArea, QSize(300, 120));
    Show();
    ASSERT_TRUE(testsupport::WaitFor([&] { return bar->GetDockSide() == docking::DockSide::Top; }));
    EXPECT_TRUE(bar->IsHorizontalBar());
    EXPECT_EQ(bar->BarStyle() & docking::kEdgeBits, docking::kEdgeBottom);
    // The strip takes 12 pixels left of the client area; the close box stands at its top.
    EXPECT_EQ(bar->ClientRect().left(), 17);
    EXPECT_EQ(bar->CloseBoxPos(), QPoint(4, 5));
    const QRect caption = bar->CaptionRect();
    EXPECT_EQ(caption.left(), 5);
    EXPECT_EQ(caption.width(), 12);
    EXPECT_EQ(caption.top(), 5 + 14);
    EXPECT_EQ(caption.bottom(), bar->ClientRect().bottom());
    const QImage image = testsupport::SaveWidgetPng(bar, "dock-bar-horizontal.png");
    // The first band is at the bottom.
    EXPECT_EQ(image.pixelColor(caption.left() + 1, caption.bottom()).rgb(),
              bar->CaptionColor(false, false).rgb());
}

TEST_F(DockingRowTest, FloatingBarWithTheFocusIsDestroyedCleanly)
{
    QPointer<CDockingControlCF> bar =
        AddBar<CDockingControlCF>("Focus", Qt::LeftDockWidgetArea, QSize(200, 100));
    auto* edit = new QLineEdit;
    bar->SetClientWindow(edit);
    Show();
    bar->setFloating(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar));
    QApplication::setActiveWindow(bar);
    edit->setFocus();
    ASSERT_TRUE(testsupport::WaitFor([&] { return edit->hasFocus() && bar->IsActive(); }));
    // The focus leaves the bar while it is being torn down; the bar must not hear of it then
    // (the sanitizers see a call into its destroyed part).
    delete bar.data();
    EXPECT_TRUE(bar.isNull());
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

} // namespace
