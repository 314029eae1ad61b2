// Each decoded picture is composed once; a repaint of the window only shows what is
// composed; the back buffer is as large as the largest video area, not the screen.
#include "ViewerTestSupport.h"
#include "platform/Dialogs.h"
#include "platform/DisplayHardware.h"
#include "platform/VideoWindow.h"
#include "sim/video/VideoLoop.h"
#include "tests/common/TestSupport.h"
#include "video/CDlgLiveViewer.h"
#include "video/CVideoRenderer.h"

#include <functional>
#include <gtest/gtest.h>

using namespace platform;
using namespace viewertest;

namespace {

// The viewer as the main frame opens it, fed real frames.
class PresentOnceViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PutBackBmp());
        ASSERT_GT(SampleLoop().FrameCount(), 0);
        m_viewer = std::make_unique<CDlgLiveViewer>(&m_frame, nullptr, QStringLiteral("Gate DVR"), 1);
        m_viewer->OnInitDialog();
        // Compositions are counted here: the decode thread must not say on its own, in the
        // middle of a count, that pictures have stopped.
        m_viewer->SetNoVideoAfter(std::chrono::hours(1));
        m_viewer->show();
        ASSERT_TRUE(testsupport::WaitFor([&] { return m_viewer->isVisible(); }));
    }

    // One frame, then until it is drawn and the repaint it asked for has been painted.
    void FeedOne(int sequence)
    {
        const std::vector<std::uint8_t> frame = SampleLoop().MediaFrame(sequence);
        const std::uint64_t shown = m_viewer->FramesShown();
        const int paints = m_viewer->VideoArea()->PaintCount();
        m_viewer->SetDisplayState(2);
        m_viewer->PushFrame(frame.data(), std::uint32_t(frame.size()));
        ASSERT_TRUE(testsupport::WaitFor(
            [&] { return m_viewer->FramesShown() > shown && m_viewer->VideoArea()->PaintCount() > paints; }));
    }

    CVideoRenderer& Renderer() { return m_viewer->Renderer(); }

    testsupport::ScopedWorkDir m_workDir;
    DialogScript m_dialogs;
    QWidget m_frame;
    std::unique_ptr<CDlgLiveViewer> m_viewer;
};

// A decoded frame is composed by its own presentation; the repaint that presentation asks
// for, and any later expose of the unchanged picture, show that composition as it is.
TEST_F(PresentOnceViewerTest, EachFrameIsComposedOnceAndExposesOnlyShowIt)
{
    FeedOne(0);
    const std::uint64_t before = Renderer().CompositionCount();
    constexpr int kFrames = 8;
    for (int s = 1; s <= kFrames; ++s)
        FeedOne(s);
    EXPECT_EQ(Renderer().CompositionCount() - before, std::uint64_t(kFrames));

    const std::uint64_t composed = Renderer().CompositionCount();
    const int paints = m_viewer->VideoArea()->PaintCount();
    for (int i = 0; i < 5; ++i)
        m_viewer->VideoArea()->repaint();
    const QImage exposed = m_viewer->VideoArea()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_GE(m_viewer->VideoArea()->PaintCount(), paints + 6);
    EXPECT_EQ(Renderer().CompositionCount(), composed);
    // What the expose shows is what was composed, pixel for pixel.
    const QImage composedPicture = m_viewer->VideoArea()->Link()->Frame();
    ASSERT_EQ(exposed.size(), QSize(352, 240));
    EXPECT_EQ(exposed, composedPicture);
    EXPECT_TRUE(BorderIs(exposed, qRgb(0, 255, 0)));
}

// What an expose must compose afresh: a picture not composed for the current state, size
// or screen position, a picture whose presentation failed, and one whose surfaces are lost.
TEST_F(PresentOnceViewerTest, ExposeComposesOnlyWhatIsOutOfDate)
{
    FeedOne(0);
    auto hardware = Renderer().DisplayHardware();
    struct Case
    {
        const char* name;
        std::function<void()> change;
        int compositions; // made by the expose
        QRgb border;
    };
    const Case cases[] = {
        {"unchanged", [] {}, 0, qRgb(0, 255, 0)},
        {"state", [&] { m_viewer->SetDisplayState(3); }, 1, qRgb(255, 0, 0)},
        {"same state again", [&] { m_viewer->SetDisplayState(3); }, 0, qRgb(255, 0, 0)},
        // Same state and sources: only the failure makes the composition out of date.
        {"failed presentation",
         [&] {
             hardware->SetCooperativeFails(true);
             EXPECT_TRUE(DisplayFailed(Renderer().Present()));
             hardware->SetCooperativeFails(false);
         },
         1, qRgb(255, 0, 0)},
        // Pictures stop: said at once, so an expose has nothing to compose; they come again:
        // what is composed (the notice) is out of date until the next picture.
        {"pictures stopped", [&] { Renderer().SetNoVideoSince(QTime(9, 30, 0)); }, 0, qRgb(255, 0, 0)},
        {"pictures again", [&] { Renderer().SetNoVideoSince(QTime()); }, 1, qRgb(255, 0, 0)},
        // The video area moves on the screen, its size unchanged: the picture composed for
        // the old position is out of date.
        {"moved", [&] { m_viewer->VideoArea()->move(m_viewer->VideoArea()->pos() + QPoint(7, 5)); }, 1,
         qRgb(255, 0, 0)},
        // A display mode change loses every surface; the expose restores them and composes.
        {"surfaces lost", [&] { hardware->LoseAllSurfaces(); }, 1, qRgb(255, 0, 0)},
        // The video area alone changes size, without the viewer's own resize presenting.
        {"area size", [&] { m_viewer->VideoArea()->resize(300, 200); }, 1, qRgb(255, 0, 0)},
    };
    for (const Case& c : cases) {
        c.change();
        const std::uint64_t before = Renderer().CompositionCount();
        m_viewer->VideoArea()->repaint();
        EXPECT_EQ(Renderer().CompositionCount() - before, std::uint64_t(c.compositions)) << c.name;
        const QImage shown = m_viewer->VideoArea()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(BorderIs(shown, c.border)) << c.name;
        EXPECT_EQ(shown, m_viewer->VideoArea()->Link()->Frame()) << c.name;
    }
}

} // namespace
