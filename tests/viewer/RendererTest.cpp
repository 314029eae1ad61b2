#include "ViewerTestSupport.h"
#include "platform/Dialogs.h"
#include "platform/DisplayHardware.h"
#include "platform/VideoWindow.h"
#include "sim/video/TestPattern.h"
#include "tests/common/TestSupport.h"
#include "video/CVideoRenderer.h"

#include <QFile>
#include <QPainter>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using namespace viewertest;

namespace {

QSize BackBufferSize(const CVideoRenderer& renderer)
{
    SurfaceDesc desc;
    return renderer.BackBufferDesc(desc) ? QSize(desc.width, desc.height) : QSize();
}

// What a 5-pixel pen leaves inside an area when it outlines the area's outermost pixels.
QImage WithPenBorder(QImage image, QRgb colour)
{
    QPainter dc(&image);
    dc.setPen(
        QPen(QColor(colour), CVideoRenderer::kBorderWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    dc.setBrush(Qt::NoBrush);
    dc.setRenderHint(QPainter::Antialiasing, false);
    dc.drawRect(QRect(0, 0, image.width() - 1, image.height() - 1));
    return image;
}

class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PutBackBmp());
        m_top.resize(352, 240);
        m_window = new VideoWindow(&m_top);
        m_window->setGeometry(0, 0, 352, 240);
        m_top.show();
        m_renderer.SetDisplayHardware(m_hardware);
    }

    void Init()
    {
        ASSERT_EQ(m_renderer.InitDirectDraw(m_window), kDisplayOk);
        ASSERT_EQ(m_renderer.InitCaptions(), kDisplayOk);
        m_renderer.SetSurfaceMode(CVideoRenderer::kYuvMode);
    }

    void Resize(int w, int h)
    {
        m_top.resize(w, h);
        m_window->setGeometry(0, 0, w, h);
    }

    // Resizes and waits until the window has published its new size to the presenting side.
    void ResizeAndWait(QSize size)
    {
        Resize(size.width(), size.height());
        ASSERT_TRUE(testsupport::WaitFor([&] { return m_window->Link()->ScreenRect().size() == size; }));
    }

    QImage Shown() const { return m_window->Link()->Frame(); }

    static sim::YuvPicture Picture(int frame, int w = 352, int h = 240)
    {
        return sim::TestPattern(3, w, h).RenderYuv(frame);
    }

    std::uint32_t VideoFourCC() const
    {
        SurfaceDesc desc;
        return m_renderer.VideoSurfaceDesc(desc) ? desc.fourCC : 0xFFFFFFFF;
    }

    testsupport::ScopedWorkDir m_workDir;
    DialogScript m_dialogs;
    std::shared_ptr<DisplayHardware> m_hardware = std::make_shared<DisplayHardware>();
    QWidget m_top;
    VideoWindow* m_window = nullptr;
    CVideoRenderer m_renderer;
};

// The display's FourCC formats decide the video surface (YV12, YUY2, UYVY, NV12 in that
// order of preference, else RGB); every path shows the same picture.
TEST_F(RendererTest, EveryPathShowsThePicture)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> offered;
        std::uint32_t expected;
        int mode;
    };
    const Case cases[] = {
        {"yv12", {kFourCCNV12, kFourCCUYVY, kFourCCYUY2, kFourCCYV12}, kFourCCYV12, CVideoRenderer::kYuvMode},
        {"yuy2", {kFourCCNV12, kFourCCUYVY, kFourCCYUY2}, kFourCCYUY2, CVideoRenderer::kYuvMode},
        {"uyvy", {kFourCCNV12, kFourCCUYVY}, kFourCCUYVY, CVideoRenderer::kYuvMode},
        {"nv12", {kFourCCNV12}, kFourCCNV12, CVideoRenderer::kYuvMode},
        {"rgb", {}, 0, CVideoRenderer::kRgbMode},
    };
    const sim::YuvPicture picture = Picture(17);
    const QImage reference = ReferenceRgb(picture, QSize(352, 240));
    for (const Case& c : cases) {
        m_hardware->SetOfferedFourCCs(c.offered);
        Init();
        m_renderer.DrawPicture(picture.Describe());
        if (c.mode == CVideoRenderer::kRgbMode) {
            // The first picture finds no FourCC surface, switches to RGB and is not drawn.
            EXPECT_EQ(m_renderer.SurfaceMode(), CVideoRenderer::kRgbMode);
            EXPECT_EQ(VideoFourCC(), 0xFFFFFFFFu);
            m_renderer.DrawPicture(picture.Describe());
        }
        EXPECT_EQ(m_renderer.SurfaceMode(), c.mode) << c.name;
        EXPECT_EQ(VideoFourCC(), c.expected) << c.name;
        const QImage shown = Shown();
        shown.save(testsupport::ArtifactPath(QStringLiteral("renderer-path-%1.png").arg(c.name)));
        const ImageDiff diff = Compare(shown, reference, Inside(QSize(352, 240)));
        EXPECT_LT(diff.mean, c.mode == CVideoRenderer::kRgbMode ? 6.0 : 2.0) << c.name;
        EXPECT_LT(diff.outliers, c.mode == CVideoRenderer::kRgbMode ? 0.05 : 0.005) << c.name;
        EXPECT_TRUE(BorderIs(shown, qRgb(0, 255, 0))) << c.name;
    }
}

// Widths that are not multiples of 4 draw straight in RGB mode (a bitmap row is read in
// whole multiples of 4 bytes). Pixels past the last whole group of 8 are not converted.
TEST_F(RendererTest, RgbModeDrawsWidthsThatAreNotMultiplesOfFour)
{
    m_hardware->SetOfferedFourCCs({});
    for (int width : {350, 354, 352}) {
        Resize(width, 240);
        Init();
        const sim::YuvPicture picture = Picture(5, width, 240);
        m_renderer.DrawPicture(picture.Describe());
        m_renderer.DrawPicture(picture.Describe());
        const QImage shown = Shown();
        ASSERT_EQ(shown.size(), QSize(width, 240));
        shown.save(testsupport::ArtifactPath(QStringLiteral("renderer-rgb-%1.png").arg(width)));
        const QRect converted(4, 4, width / 8 * 8 - 4, 240 - 8);
        const ImageDiff diff = Compare(shown, ReferenceRgb(picture, QSize(width, 240)), converted);
        EXPECT_LT(diff.mean, 6.0) << width;
        EXPECT_LT(diff.outliers, 0.05) << width;
    }
}

TEST_F(RendererTest, ZeroSizePictureSwitchesToRgbForGood)
{
    Init();
    m_renderer.DrawPicture(_PICTURE_DATA{});
    EXPECT_EQ(m_renderer.SurfaceMode(), CVideoRenderer::kRgbMode);
    const sim::YuvPicture picture = Picture(2);
    m_renderer.DrawPicture(picture.Describe());
    m_renderer.DrawPicture(picture.Describe());
    EXPECT_EQ(m_renderer.SurfaceMode(), CVideoRenderer::kRgbMode);
    EXPECT_EQ(VideoFourCC(), 0u);
    EXPECT_LT(Compare(Shown(), ReferenceRgb(picture, QSize(352, 240)), Inside(QSize(352, 240))).mean, 6.0);
}

// A new picture size makes a new video surface; any picture is stretched over the whole
// area, aspect ratio or not.
TEST_F(RendererTest, PicturesAreStretchedOverTheArea)
{
    Init();
    const sim::YuvPicture large = Picture(1);
    m_renderer.DrawPicture(large.Describe());
    SurfaceDesc desc;
    ASSERT_TRUE(m_renderer.VideoSurfaceDesc(desc));
    EXPECT_EQ(QSize(desc.width, desc.height), QSize(352, 240));

    const sim::YuvPicture small = Picture(1, 176, 144);
    m_renderer.DrawPicture(small.Describe());
    ASSERT_TRUE(m_renderer.VideoSurfaceDesc(desc));
    EXPECT_EQ(QSize(desc.width, desc.height), QSize(176, 144));
    EXPECT_LT(Compare(Shown(), ReferenceRgb(small, QSize(352, 240)), Inside(QSize(352, 240))).mean, 4.0);

    Resize(704, 480);
    ASSERT_TRUE(testsupport::WaitFor([&] { return m_window->Link()->ClientRect().width() == 704; }));
    m_renderer.DrawPicture(large.Describe());
    const QImage shown = Shown();
    ASSERT_EQ(shown.size(), QSize(704, 480));
    EXPECT_LT(Compare(shown, ReferenceRgb(large, QSize(704, 480)), Inside(QSize(704, 480))).mean, 4.0);
    EXPECT_TRUE(BorderIs(shown, qRgb(0, 255, 0)));
}

// Before the first picture: "CONNECTING", with the border of the current code. With a
// picture: codes 0 and 1 show their captions, the others the picture, each with the
// border colour of its code.
TEST_F(RendererTest, DisplayStateChoosesSourceAndBorder)
{
    Init();
    const QRect inside = Inside(QSize(352, 240));
    auto shownAfterPresent = [&] {
        EXPECT_EQ(m_renderer.Present(), kDisplayOk);
        return Shown();
    };

    const QImage connecting = shownAfterPresent();
    EXPECT_TRUE(BorderIs(connecting, qRgb(0, 255, 0)));
    m_renderer.SetDisplayState(3);
    EXPECT_TRUE(BorderIs(shownAfterPresent(), qRgb(255, 0, 0)));
    EXPECT_EQ(shownAfterPresent().copy(inside), connecting.copy(inside));
    const CaptionLook connectingLook = LookAtCaption(connecting, inside);
    EXPECT_TRUE(connectingLook.onlyYellowAndBlack);
    EXPECT_GT(connectingLook.yellowPixels, 300);

    const sim::YuvPicture picture = Picture(9);
    const QImage reference = ReferenceRgb(picture, QSize(352, 240));
    m_renderer.SetDisplayState(2);
    m_renderer.DrawPicture(picture.Describe());

    struct Case
    {
        int code;
        QRgb border;
        const char* source; // "picture", "signal loss", "disconnected"
    };
    const Case cases[] = {
        {0, qRgb(255, 255, 255), "signal loss"}, {1, qRgb(255, 255, 255), "disconnected"},
        {2, qRgb(0, 255, 0), "picture"},         {3, qRgb(255, 0, 0), "picture"},
        {4, qRgb(0, 0, 255), "picture"},         {5, qRgb(255, 255, 0), "picture"},
        {6, qRgb(255, 128, 0), "picture"},       {7, qRgb(0, 0, 0), "picture"},
        {9, qRgb(255, 255, 255), "picture"},     {-1, qRgb(255, 255, 255), "picture"},
    };
    QImage signalLoss;
    QImage disconnected;
    for (const Case& c : cases) {
        m_renderer.SetDisplayState(c.code);
        const QImage shown = shownAfterPresent();
        EXPECT_TRUE(BorderIs(shown, c.border)) << c.code;
        const std::string source = c.source;
        if (source == "picture") {
            EXPECT_LT(Compare(shown, reference, inside).mean, 2.0) << c.code;
            continue;
        }
        const CaptionLook look = LookAtCaption(shown, inside);
        EXPECT_TRUE(look.onlyYellowAndBlack) << c.code;
        EXPECT_GT(look.yellowPixels, 300) << c.code;
        EXPECT_NE(shown.copy(inside), connecting.copy(inside)) << c.code;
        (source == "signal loss" ? signalLoss : disconnected) = shown.copy(inside);
    }
    // "VIDEO DISCONNECTED" is the longest caption; all three are centred.
    EXPECT_NE(signalLoss, disconnected);
    const CaptionLook lossLook = LookAtCaption(signalLoss, signalLoss.rect());
    const CaptionLook disconnectedLook = LookAtCaption(disconnected, disconnected.rect());
    EXPECT_GT(disconnectedLook.textBox.width(), lossLook.textBox.width() * 3 / 2);
    for (const CaptionLook& look : {lossLook, disconnectedLook})
        EXPECT_NEAR(look.textBox.center().x(), signalLoss.width() / 2, 3);
    EXPECT_NEAR(connectingLook.textBox.center().y(), 120, 3);
    EXPECT_NEAR(connectingLook.textBox.height(), 17, 4); // capitals of a 24-pixel cell
}

// Pictures that have stopped: the source dimmed under the black shade, "NO VIDEO SINCE" and
// the time of the last picture over it in the captions' lettering, stretched with the area,
// and the border of the state; once pictures come again, the picture as before.
TEST_F(RendererTest, StoppedPicturesShowDimmedWithTheTimeOfTheLast)
{
    Init();
    const sim::YuvPicture picture = Picture(12);
    m_renderer.DrawPicture(picture.Describe());
    EXPECT_TRUE(m_renderer.NoVideoCaption().isEmpty());

    struct Case
    {
        QSize area;
        int code;
        QRgb border;
    };
    const Case cases[] = {
        {{352, 240}, 2, qRgb(0, 255, 0)},
        {{352, 240}, 3, qRgb(255, 0, 0)},
        {{704, 480}, 2, qRgb(0, 255, 0)},
    };
    QRect firstText;
    for (const Case& c : cases) {
        ResizeAndWait(c.area);
        m_renderer.SetDisplayState(c.code);
        m_renderer.SetNoVideoSince(QTime());
        EXPECT_EQ(m_renderer.Present(), kDisplayOk);
        const QImage before = Shown();
        const std::uint64_t composed = m_renderer.CompositionCount();
        m_renderer.SetNoVideoSince(QTime(14, 2, 31, 870));
        EXPECT_EQ(m_renderer.CompositionCount(), composed + 1) << "shown at once";
        EXPECT_EQ(m_renderer.NoVideoCaption(), QStringLiteral("NO VIDEO SINCE 14:02:31"));
        const QImage shown = Shown();
        ASSERT_EQ(shown.size(), c.area);
        shown.save(testsupport::ArtifactPath(
            QStringLiteral("renderer-no-video-%1-%2.png").arg(c.area.width()).arg(c.code)));
        EXPECT_TRUE(BorderIs(shown, c.border)) << c.code;

        // Above and below the line of text: what was shown, under the shade.
        QImage dimmed = before;
        QPainter(&dimmed).fillRect(dimmed.rect(), QColor(0, 0, 0, CVideoRenderer::kNoVideoShade));
        const int w = c.area.width();
        const int h = c.area.height();
        for (const QRect& band : {QRect(4, 4, w - 8, h * 3 / 8), QRect(4, h * 5 / 8, w - 8, h * 3 / 8 - 4)}) {
            EXPECT_LT(Compare(shown, dimmed, band).mean, 2.0) << w << " code " << c.code;
            EXPECT_EQ(LookAtCaption(shown, band).yellowPixels, 0) << w << " code " << c.code;
        }
        // The line: bright yellow letters, centred, stretched with the area.
        const CaptionLook look = LookAtCaption(shown, Inside(c.area));
        EXPECT_GT(look.yellowPixels, 400) << w;
        EXPECT_NEAR(look.textBox.center().x(), w / 2, 4) << w;
        EXPECT_NEAR(look.textBox.center().y(), h / 2, 4) << w;
        if (firstText.isEmpty())
            firstText = look.textBox;
        EXPECT_NEAR(look.textBox.width(), firstText.width() * w / 352, 6) << w;
        EXPECT_NEAR(look.textBox.height(), firstText.height() * h / 240, 4) << w;
    }
    // The whole line, within the area.
    EXPECT_GT(firstText.width(), 200);
    EXPECT_LT(firstText.width(), 352 - 8);

    // A caption shown in the picture's place says why nothing moves: it stays as it is.
    ResizeAndWait(QSize(352, 240));
    for (const int code : {0, 1}) {
        m_renderer.SetDisplayState(code);
        m_renderer.SetNoVideoSince(QTime());
        EXPECT_EQ(m_renderer.Present(), kDisplayOk);
        const QImage caption = Shown();
        m_renderer.SetNoVideoSince(QTime(14, 2, 31, 870));
        EXPECT_EQ(m_renderer.NoVideoCaption(), QStringLiteral("NO VIDEO SINCE 14:02:31"));
        EXPECT_EQ(Compare(Shown(), caption, QRect(QPoint(0, 0), caption.size())).mean, 0.0) << code;
    }

    // Pictures again: the next one shows as it is.
    const sim::YuvPicture next = Picture(13);
    m_renderer.SetDisplayState(2);
    m_renderer.SetNoVideoSince(QTime());
    EXPECT_TRUE(m_renderer.NoVideoCaption().isEmpty());
    m_renderer.DrawPicture(next.Describe());
    const QSize area = m_window->Link()->ClientRect().size();
    EXPECT_LT(Compare(Shown(), ReferenceRgb(next, area), Inside(area)).mean, 4.0);
    EXPECT_TRUE(BorderIs(Shown(), qRgb(0, 255, 0)));
}

TEST_F(RendererTest, LostSurfacesAreRestored)
{
    Init();
    const sim::YuvPicture picture = Picture(4);
    const QImage reference = ReferenceRgb(picture, QSize(352, 240));
    m_renderer.DrawPicture(picture.Describe());

    m_hardware->SetRestoreFails(true);
    m_hardware->LoseAllSurfaces();
    EXPECT_TRUE(DisplayFailed(m_renderer.Present()));
    m_renderer.DrawPicture(picture.Describe()); // nothing to restore into: fails quietly

    m_hardware->SetRestoreFails(false);
    m_window->Link()->Compose(QImage(352, 240, QImage::Format_RGB32), QRect(0, 0, 352, 240),
                              m_window->Link()->ClientRect().translated(
                                  m_window->Link()->ClientToScreen(QPoint(0, 0)))); // wipe what is shown
    m_renderer.DrawPicture(picture.Describe());
    EXPECT_LT(Compare(Shown(), reference, Inside(QSize(352, 240))).mean, 2.0);
    EXPECT_EQ(m_renderer.Present(), kDisplayOk);
}

TEST_F(RendererTest, StillDrawingIsWaitedOut)
{
    Init();
    const sim::YuvPicture picture = Picture(6);
    m_hardware->InjectStillDrawing(6);
    m_renderer.DrawPicture(picture.Describe());
    EXPECT_LT(Compare(Shown(), ReferenceRgb(picture, QSize(352, 240)), Inside(QSize(352, 240))).mean, 2.0);
}

// While another program owns the display, frames draw nothing; afterwards they draw again.
TEST_F(RendererTest, CooperativeFailureDrawsNothingThenRecovers)
{
    Init();
    const sim::YuvPicture first = Picture(1);
    const sim::YuvPicture second = Picture(40);
    m_renderer.DrawPicture(first.Describe());
    const QImage before = Shown();

    m_hardware->SetCooperativeFails(true);
    m_renderer.DrawPicture(second.Describe());
    EXPECT_EQ(m_renderer.Present(), kNotCooperative);
    EXPECT_EQ(Shown(), before);

    m_hardware->SetCooperativeFails(false);
    m_renderer.DrawPicture(second.Describe());
    EXPECT_LT(Compare(Shown(), ReferenceRgb(second, QSize(352, 240)), Inside(QSize(352, 240))).mean, 2.0);
}

TEST_F(RendererTest, MissingBackBmpIsReportedAndLeavesNoCaptions)
{
    QFile::remove(QStringLiteral("back.bmp"));
    ASSERT_EQ(m_renderer.InitDirectDraw(m_window), kDisplayOk);
    EXPECT_EQ(m_renderer.InitCaptions(), kDisplayFail);
    ASSERT_EQ(m_dialogs.Messages().size(), 1u);
    EXPECT_EQ(m_dialogs.Messages()[0].text,
              QStringLiteral("Screen Initialize Failed. please check \"back.bmp\""));
    EXPECT_EQ(m_dialogs.Messages()[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(m_dialogs.Messages()[0].icon, MsgIcon::None);
    EXPECT_FALSE(m_renderer.HasCaptions());

    EXPECT_EQ(m_renderer.Present(), kDisplayFail); // "CONNECTING" does not exist
    const sim::YuvPicture picture = Picture(3);
    m_renderer.DrawPicture(picture.Describe());
    EXPECT_LT(Compare(Shown(), ReferenceRgb(picture, QSize(352, 240)), Inside(QSize(352, 240))).mean, 2.0);
    m_renderer.SetDisplayState(0);
    EXPECT_EQ(m_renderer.Present(), kDisplayFail);
}

TEST_F(RendererTest, FailedDisplayIsReportedAndDrawsNothing)
{
    m_hardware->SetCreateFails(true);
    EXPECT_TRUE(DisplayFailed(m_renderer.InitDirectDraw(m_window)));
    ASSERT_EQ(m_dialogs.Messages().size(), 1u);
    EXPECT_EQ(m_dialogs.Messages()[0].text, QStringLiteral("Failed DirectDraw !!!!"));
    EXPECT_EQ(m_dialogs.Messages()[0].icon, MsgIcon::Exclamation);
    EXPECT_FALSE(m_renderer.HasDisplay());
    EXPECT_EQ(m_renderer.InitCaptions(), kDisplayFail); // no display object to make them on
    const sim::YuvPicture picture = Picture(3);
    m_renderer.DrawPicture(picture.Describe());
    EXPECT_EQ(m_renderer.Present(), kDisplayFail);
    EXPECT_EQ(Shown().pixel(100, 100), qRgb(0, 0, 0));
}

// Without display memory everything lives in system memory, and the video goes through RGB.
TEST_F(RendererTest, NoDisplayMemoryFallsBackToSystemMemory)
{
    m_hardware->SetDisplayMemory(0);
    Init();
    EXPECT_TRUE(m_renderer.HasCaptions());
    const sim::YuvPicture picture = Picture(8);
    m_renderer.DrawPicture(picture.Describe());
    m_renderer.DrawPicture(picture.Describe());
    SurfaceDesc desc;
    ASSERT_TRUE(m_renderer.VideoSurfaceDesc(desc));
    EXPECT_EQ(desc.memory, SurfaceMemory::System);
    EXPECT_EQ(desc.fourCC, 0u);
    EXPECT_LT(Compare(Shown(), ReferenceRgb(picture, QSize(352, 240)), Inside(QSize(352, 240))).mean, 6.0);
}

// The decode thread draws while the UI thread presents and resizes: the sanitizer builds
// check that the two never meet on a surface.
TEST_F(RendererTest, DrawingAndPresentingOnTwoThreads)
{
    Init();
    const sim::YuvPicture a = Picture(1);
    const sim::YuvPicture b = Picture(2, 176, 120);
    std::atomic<bool> stop{false};
    std::thread decode([&] {
        for (int i = 0; !stop; ++i) {
            m_renderer.SetDisplayState(i % 8);
            m_renderer.DrawPicture((i % 5 == 4 ? b : a).Describe());
        }
    });
    for (int i = 0; i < 60; ++i) {
        Resize(352 + (i % 3) * 40, 240 + (i % 2) * 20);
        m_renderer.Present();
        testsupport::WaitFor([] { return false; }, std::chrono::milliseconds(2));
    }
    stop = true;
    decode.join();
    m_renderer.SetDisplayState(2);
    m_renderer.DrawPicture(a.Describe());
    const QSize area = m_window->Link()->ClientRect().size();
    EXPECT_LT(Compare(Shown(), ReferenceRgb(a, area), Inside(area)).mean, 4.0);
}

// The back buffer starts at the video area's size and grows to the largest area the
// window has had, in each direction; shrinking keeps it. Every size shows the picture
// stretched over the area with its border.
TEST_F(RendererTest, BackBufferFollowsTheLargestAreaNotTheScreen)
{
    ResizeAndWait(QSize(352, 240));
    m_hardware->SetScreenSize(QSize(2560, 1440));
    ASSERT_EQ(m_renderer.InitDirectDraw(m_window), kDisplayOk);
    ASSERT_EQ(m_renderer.InitCaptions(), kDisplayOk);
    EXPECT_EQ(BackBufferSize(m_renderer), QSize(352, 240));

    struct Case
    {
        QSize area;
        QSize backBuffer;
    };
    const Case cases[] = {
        {{500, 400}, {500, 400}}, {{400, 600}, {500, 600}}, {{200, 150}, {500, 600}},
        {{704, 480}, {704, 600}}, {{352, 240}, {704, 600}},
    };
    const sim::YuvPicture picture = sim::TestPattern(4, 352, 240).RenderYuv(5);
    for (const Case& c : cases) {
        ResizeAndWait(c.area);
        m_renderer.DrawPicture(picture.Describe());
        EXPECT_EQ(BackBufferSize(m_renderer), c.backBuffer) << c.area.width() << "x" << c.area.height();
        const QImage shown = m_window->Link()->Frame();
        ASSERT_EQ(shown.size(), c.area);
        EXPECT_LT(Compare(shown, ReferenceRgb(picture, c.area), Inside(c.area)).mean, 4.0) << c.area.width();
        EXPECT_TRUE(BorderIs(shown, qRgb(0, 255, 0))) << c.area.width();
    }
}

// The border is what a 5-pixel pen outlining the area leaves, pixel for pixel, whatever the
// area's size and the state's colour.
TEST_F(RendererTest, BorderIsThePensOutline)
{
    ResizeAndWait(QSize(352, 240));
    Init();
    struct Case
    {
        QSize area;
        int code;
        QRgb colour;
    };
    const Case cases[] = {
        {{352, 240}, 2, qRgb(0, 255, 0)},     {{353, 241}, 3, qRgb(255, 0, 0)},
        {{160, 120}, 6, qRgb(255, 128, 0)},   {{1920, 1080}, 7, qRgb(0, 0, 0)},
        {{161, 121}, 0, qRgb(255, 255, 255)},
    };
    const sim::YuvPicture picture = sim::TestPattern(4, 352, 240).RenderYuv(9);
    for (const Case& c : cases) {
        ResizeAndWait(c.area);
        m_renderer.SetDisplayState(c.code);
        m_renderer.DrawPicture(picture.Describe());
        const QImage shown = m_window->Link()->Frame();
        ASSERT_EQ(shown.size(), c.area);
        QImage blank(c.area, QImage::Format_RGB32);
        blank.fill(Qt::black);
        const QImage pen = WithPenBorder(blank, qRgb(255, 255, 255));
        // Every pixel the pen covers has the state's colour; the row and column just inside
        // it are the picture's.
        int uncovered = 0;
        int ring = 0;
        int ringInColour = 0;
        const int w = c.area.width();
        const int h = c.area.height();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (pen.pixel(x, y) == qRgb(255, 255, 255)) {
                    uncovered += shown.pixel(x, y) != c.colour;
                } else if (x == 3 || y == 3 || x == w - 4 || y == h - 4) {
                    ++ring;
                    ringInColour += shown.pixel(x, y) == c.colour;
                }
            }
        }
        EXPECT_EQ(uncovered, 0) << w << "x" << h;
        EXPECT_GT(ring, 0);
        EXPECT_LT(ringInColour, ring / 2) << w << "x" << h;
    }
}

} // namespace
