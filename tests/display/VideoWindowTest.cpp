/*
 * Tests a VideoWindow used as the clip window of a display's primary surface. The fixture shows a
 * 200 x 150 window inside a top-level widget. It then creates a display bound to the window's
 * link, a primary surface clipped to that link, and a 200 x 150 source surface that is green with
 * a red 20 x 20 corner. The tests blit the source to the window's screen rectangle. They check the
 * link's frame, the window's own painting and the count of repaint requests. They also check the
 * failure when no window is set or one is deleted.
 */
#include "platform/VideoWindow.h"

#include "DisplayTestSupport.h"
#include "platform/DisplayHardware.h"
#include "platform/IDisplay.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QPainter>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using namespace displaytest;

namespace {

class VideoWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_top.setGeometry(50, 60, 200, 150);
        m_window = new VideoWindow(&m_top);
        m_window->setGeometry(0, 0, 200, 150);
        m_top.show();
        // The display is set up only once the window is visible.
        ASSERT_TRUE(testsupport::WaitFor([&] { return m_window->isVisible(); }));
        ASSERT_EQ(CreateDisplay(m_hardware, m_display), kDisplayOk);
        ASSERT_EQ(m_display->SetCooperativeLevel(m_window->Link()), kDisplayOk);
        SurfaceDesc desc;
        desc.kind = SurfaceKind::Primary;
        ASSERT_EQ(m_display->CreateSurface(desc, m_primary), kDisplayOk);
        ASSERT_EQ(m_primary->SetClipWindow(m_window->Link()), kDisplayOk);
        m_source = MakeSurface(*m_display, 200, 150);
        QPainter* dc = nullptr;
        ASSERT_EQ(m_source->GetDC(dc), kDisplayOk);
        // Red covers (0, 0) to (19, 19), so the tests probe (5, 5) for red and (100, 100) for
        // green.
        dc->fillRect(0, 0, 200, 150, QColor(10, 200, 30));
        dc->fillRect(0, 0, 20, 20, QColor(250, 0, 0));
        m_source->ReleaseDC(dc);
    }

    QRect ScreenArea() const
    {
        auto link = m_window->Link();
        // Blits to the primary take screen coordinates, so the client rectangle is moved to where
        // its origin lies on the screen.
        return link->ClientRect().translated(link->ClientToScreen(QPoint(0, 0)));
    }

    QWidget m_top;
    VideoWindow* m_window = nullptr;
    std::shared_ptr<DisplayHardware> m_hardware = std::make_shared<DisplayHardware>();
    std::shared_ptr<IDisplay> m_display;
    std::shared_ptr<IDisplaySurface> m_primary;
    std::shared_ptr<IDisplaySurface> m_source;
};

TEST_F(VideoWindowTest, PrimaryCoversTheScreenAndTheWindowPublishesItsPlace)
{
    SurfaceDesc desc;
    m_primary->GetSurfaceDesc(desc);
    // The primary spans the screen, which here is at least 1920 x 1080.
    EXPECT_GE(desc.width, 1920);
    EXPECT_GE(desc.height, 1080);
    EXPECT_EQ(m_window->Link()->ClientRect(), QRect(0, 0, 200, 150));
    EXPECT_EQ(m_window->Link()->ClientToScreen(QPoint(1, 2)), m_window->mapToGlobal(QPoint(1, 2)));
    // Moving the top-level widget must reach the link, so the test waits for the new position.
    m_top.move(300, 200);
    ASSERT_TRUE(testsupport::WaitFor([&] {
        return m_window->Link()->ClientToScreen(QPoint(0, 0)) == m_window->mapToGlobal(QPoint(0, 0));
    }));
}

// A blit to the screen shows in the window, limited to it, and the window paints it.
TEST_F(VideoWindowTest, BlitToPrimaryShowsInTheWindow)
{
    const QRect area = ScreenArea();
    ASSERT_EQ(m_primary->Blt(area, m_source.get(), QRect(0, 0, 200, 150), kBltAsync), kDisplayOk);
    QImage frame = m_window->Link()->Frame();
    EXPECT_EQ(frame.size(), QSize(200, 150));
    EXPECT_EQ(frame.pixel(5, 5), qRgb(250, 0, 0));
    EXPECT_EQ(frame.pixel(100, 100), qRgb(10, 200, 30));

    // Shifted by 50 pixels: the part outside the window is cut, the uncovered part kept.
    ASSERT_EQ(m_primary->Blt(area.translated(150, 100), m_source.get(), QRect(0, 0, 200, 150), kBltAsync),
              kDisplayOk);
    // The source now starts at window (150, 100), so its red corner covers (155, 105), while (5,
    // 5) keeps the red from the first blit.
    frame = m_window->Link()->Frame();
    EXPECT_EQ(frame.pixel(155, 105), qRgb(250, 0, 0));
    EXPECT_EQ(frame.pixel(5, 5), qRgb(250, 0, 0));

    // The paint count is taken before waiting, so only a later paint passes, and the grab then
    // shows what the window painted.
    const int paints = m_window->PaintCount();
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_window->PaintCount() > paints; }));
    const QImage shown = m_window->grab().toImage();
    EXPECT_EQ(shown.pixel(5, 5), qRgb(250, 0, 0));
}

// A window that presents from its own paint is painted once per request, not forever.
TEST_F(VideoWindowTest, PresentingFromPaintDoesNotLoop)
{
    int presents = 0;
    // The handler blits from inside the paint; if that blit asked for another paint, presents
    // would keep rising.
    m_window->SetPaintHandler([&] {
        ++presents;
        m_primary->Blt(ScreenArea(), m_source.get(), QRect(0, 0, 200, 150), kBltAsync);
    });
    const int requests = m_window->Link()->RepaintRequests();
    m_window->update();
    ASSERT_TRUE(testsupport::WaitFor([&] { return presents > 0; }));
    // The condition is never true, so this simply lets 200 ms of events run.
    testsupport::WaitFor([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_LE(presents, 2);
    // A blit on the GUI thread adds no repaint request.
    EXPECT_EQ(m_window->Link()->RepaintRequests(), requests);

    // From another thread, each blit asks for a paint, and the paint shows the result.
    std::thread presenter(
        [&] { m_primary->Blt(ScreenArea(), m_source.get(), QRect(0, 0, 200, 150), kBltAsync); });
    // The thread is joined before the check, so the request count must have risen by exactly one.
    presenter.join();
    EXPECT_EQ(m_window->Link()->RepaintRequests(), requests + 1);
    const int paints = m_window->PaintCount();
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_window->PaintCount() > paints; }));
    // Cleared while the lambda's references to this test's locals are still valid.
    m_window->SetPaintHandler(nullptr);
}

TEST_F(VideoWindowTest, BlitWithoutWindowFails)
{
    SurfaceDesc desc;
    desc.kind = SurfaceKind::Primary;
    std::shared_ptr<IDisplaySurface> unclipped;
    ASSERT_EQ(m_display->CreateSurface(desc, unclipped), kDisplayOk);
    // A primary with no clip window set refuses the blit.
    EXPECT_EQ(unclipped->Blt(ScreenArea(), m_source.get(), QRect(0, 0, 200, 150), kBltAsync), kNoClipWindow);

    auto link = m_window->Link();
    // The area is taken first because ScreenArea reads m_window; the kept link outlives the
    // window.
    const QRect area = ScreenArea();
    delete m_window;
    // Nulled so no later code uses the deleted window; Qt removes a deleted child from its parent,
    // so m_top does not delete it again.
    m_window = nullptr;
    EXPECT_FALSE(link->WindowExists());
    EXPECT_EQ(m_primary->Blt(area, m_source.get(), QRect(0, 0, 200, 150), kBltAsync), kNoClipWindow);
}

} // namespace
