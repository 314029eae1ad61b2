#include "ViewerTestSupport.h"
#include "platform/Dialogs.h"
#include "platform/DisplayHardware.h"
#include "platform/VideoWindow.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"
#include "res/ResourcePaths.h"
#include "sim/video/ReferenceDecoder.h"
#include "sim/video/VideoLoop.h"
#include "tests/common/TestSupport.h"
#include "video/CDlgLiveViewer.h"
#include "video/ILiveViewerHost.h"

#include <QFile>
#include <QPainter>
#include <QTest>
#include <QTime>
#include <QWindow>
#include <gtest/gtest.h>

using namespace platform;
using namespace viewertest;

namespace {

class FakeHost : public ILiveViewerHost
{
public:
    void OnLiveViewerClosed(CDlgLiveViewer* viewer) override
    {
        closed.push_back(viewer);
        if (deleteOnClose)
            delete viewer;
    }
    std::vector<CDlgLiveViewer*> closed;
    bool deleteOnClose = false;
};

class LiveViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PutBackBmp());
        m_frame.resize(800, 600);
    }

    // Constructed and initialised as the main frame does it, then shown.
    CDlgLiveViewer* Open(ILiveViewerHost* host, std::shared_ptr<DisplayHardware> hardware = nullptr)
    {
        auto* viewer = new CDlgLiveViewer(&m_frame, host, QStringLiteral("Lobby DVR"), 4);
        if (hardware)
            viewer->SetDisplayHardware(std::move(hardware));
        viewer->OnInitDialog();
        viewer->setWindowTitle(QStringLiteral("Lobby DVR - CH 05"));
        viewer->show();
        EXPECT_TRUE(testsupport::WaitFor([&] { return viewer->isVisible(); }));
        return viewer;
    }

    // Hands frames over as the live connection does: the display state, then the frame.
    static void Feed(CDlgLiveViewer& viewer, int fromSequence, int toSequence, int code = 2)
    {
        for (int s = fromSequence; s <= toSequence; ++s) {
            const std::vector<std::uint8_t> frame = SampleLoop().MediaFrame(s);
            viewer.SetDisplayState(code);
            viewer.PushFrame(frame.data(), std::uint32_t(frame.size()));
        }
    }

    static QImage VideoArea(CDlgLiveViewer& viewer) { return viewer.VideoArea()->grab().toImage(); }

    testsupport::ScopedWorkDir m_workDir;
    DialogScript m_dialogs;
    QWidget m_frame; // the main frame's place
    FakeHost m_host;
};

TEST_F(LiveViewerTest, OpensAsTheMainFrameExpects)
{
    std::unique_ptr<CDlgLiveViewer> viewer(Open(&m_host));
    EXPECT_EQ(viewer->DvrName(), QStringLiteral("Lobby DVR"));
    EXPECT_EQ(viewer->Channel(), 4);
    EXPECT_EQ(viewer->DisplayState(), 2);
    EXPECT_EQ(viewer->SurfaceMode(), CVideoRenderer::kYuvMode);
    EXPECT_TRUE(viewer->isWindow());
    EXPECT_FALSE(viewer->isModal());
    EXPECT_EQ(viewer->parentWidget(), &m_frame);
    EXPECT_FALSE(viewer->windowIcon().isNull());
    EXPECT_EQ(viewer->pos(), QPoint(100, 100));
    EXPECT_EQ(viewer->size(), QSize(352, 240));
    auto* area = res::FindControl<VideoWindow>(viewer.get(), res::IDC_VIDEO_AREA);
    ASSERT_EQ(area, viewer->VideoArea());
    EXPECT_EQ(area->geometry(), viewer->rect());
    EXPECT_TRUE(m_dialogs.Messages().empty());

    // No picture yet: "CONNECTING" with the border of the initial code, green.
    const QImage shown =
        testsupport::SaveWidgetPng(viewer.get(), QStringLiteral("live-viewer-connecting.png"));
    EXPECT_TRUE(BorderIs(shown, qRgb(0, 255, 0)));
    const CaptionLook look = LookAtCaption(shown, Inside(shown.size()));
    EXPECT_TRUE(look.onlyYellowAndBlack);
    EXPECT_GT(look.yellowPixels, 300);
}

TEST_F(LiveViewerTest, EnterAndEscapeDoNothing)
{
    std::unique_ptr<CDlgLiveViewer> viewer(Open(&m_host));
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(viewer.get(), key);
    QCoreApplication::processEvents();
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(m_host.closed.empty());
}

TEST_F(LiveViewerTest, SizeStaysWithinLimitsAndTheVideoAreaFillsIt)
{
    std::unique_ptr<CDlgLiveViewer> viewer(Open(&m_host));
    struct Case
    {
        QSize asked;
        QSize got;
    };
    const Case cases[] = {
        {{100, 50}, {160, 120}},    {{3000, 2000}, {1920, 1080}}, {{500, 400}, {500, 400}},
        {{159, 1081}, {160, 1080}}, {{160, 120}, {160, 120}},
    };
    for (const Case& c : cases) {
        viewer->resize(c.asked);
        EXPECT_EQ(viewer->size(), c.got) << c.asked.width() << "x" << c.asked.height();
        EXPECT_EQ(viewer->VideoArea()->geometry(), QRect(QPoint(0, 0), c.got));
    }
}

TEST_F(LiveViewerTest, CloseGoesToTheHost)
{
    std::unique_ptr<CDlgLiveViewer> viewer(Open(&m_host));
    EXPECT_FALSE(viewer->close());
    ASSERT_EQ(m_host.closed.size(), 1u);
    EXPECT_EQ(m_host.closed[0], viewer.get());
    EXPECT_TRUE(viewer->isVisible()); // the host decides

    std::unique_ptr<CDlgLiveViewer> orphan(Open(nullptr));
    EXPECT_FALSE(orphan->close());
    EXPECT_TRUE(orphan->isVisible());

    // A host that deletes the viewer on the spot, from close() and from the window system.
    m_host.deleteOnClose = true;
    CDlgLiveViewer* doomed = Open(&m_host);
    Feed(*doomed, 0, 10);
    doomed->close();
    EXPECT_EQ(m_host.closed.back(), doomed);
    CDlgLiveViewer* doomedToo = Open(&m_host);
    doomedToo->windowHandle()->close();
    EXPECT_EQ(m_host.closed.back(), doomedToo);
    EXPECT_EQ(m_frame.findChildren<CDlgLiveViewer*>().size(), 2u);
}

// Real frames of channel 5's loop through the whole viewer: the video area shows what a
// plain decode of the same frames gives, with the border of the state, and the captions
// replace it for codes 0 and 1.
TEST_F(LiveViewerTest, ShowsTheChannelsDecodedPicture)
{
    ASSERT_GT(SampleLoop().FrameCount(), 0);
    std::unique_ptr<CDlgLiveViewer> viewer(Open(&m_host));
    const int last = 44;
    Feed(*viewer, 0, last);
    std::vector<std::vector<std::uint8_t>> units(SampleLoop().CodedFrames().begin(),
                                                 SampleLoop().CodedFrames().begin() + last + 1);
    const std::vector<sim::YuvPicture> decoded = sim::ReferenceDecoder::DecodeAll(units);
    ASSERT_EQ(decoded.size(), std::size_t(last + 1));
    const QImage reference = ReferenceRgb(decoded.back(), QSize(352, 240));
    ASSERT_TRUE(testsupport::WaitFor([&] {
        return viewer->QueueSize() == 0 &&
               Compare(VideoArea(*viewer), reference, Inside(QSize(352, 240))).mean < 2.0;
    })) << Compare(VideoArea(*viewer), reference, Inside(QSize(352, 240))).mean;
    EXPECT_EQ(viewer->SurfaceMode(), CVideoRenderer::kYuvMode);
    const QImage live = testsupport::SaveWidgetPng(viewer.get(), QStringLiteral("live-viewer.png"));
    EXPECT_TRUE(BorderIs(live, qRgb(0, 255, 0)));
    EXPECT_LT(Compare(live, reference, Inside(QSize(352, 240))).mean, 2.0);

    // An event state: the picture with its border colour.
    Feed(*viewer, last + 1, last + 1, 3);
    ASSERT_TRUE(testsupport::WaitFor([&] { return BorderIs(VideoArea(*viewer), qRgb(255, 0, 0)); }));

    struct Caption
    {
        int code;
        const char* file;
    };
    for (const Caption& c :
         {Caption{0, "live-viewer-signal-loss.png"}, Caption{1, "live-viewer-video-disconnected.png"}}) {
        Feed(*viewer, last + 2, last + 2, c.code);
        ASSERT_TRUE(testsupport::WaitFor([&] {
            const QImage shown = VideoArea(*viewer);
            return BorderIs(shown, qRgb(255, 255, 255)) &&
                   LookAtCaption(shown, Inside(shown.size())).onlyYellowAndBlack;
        })) << c.code;
        const QImage shown = testsupport::SaveWidgetPng(viewer.get(), QString::fromLatin1(c.file));
        EXPECT_GT(LookAtCaption(shown, Inside(shown.size())).yellowPixels, 300);
    }
}

// Once a first picture was shown, a spell without a new one (shortened here) makes the viewer
// say so over the dimmed last picture, with the time that picture came. Frames that bring no
// new picture do not end it; the next picture does. Before the first picture the viewer
// keeps saying "CONNECTING", however long it takes.
TEST_F(LiveViewerTest, PicturesThatStopAreShownAsStopped)
{
    ASSERT_GT(SampleLoop().FrameCount(), 0);
    using namespace std::chrono;
    std::unique_ptr<CDlgLiveViewer> viewer(Open(&m_host));
    constexpr milliseconds kAfter(300);
    viewer->SetNoVideoAfter(kAfter);
    const CVideoRenderer& renderer = viewer->Renderer();

    // Connecting: no picture yet, however long it takes.
    const auto opened = steady_clock::now();
    testsupport::WaitFor([&] { return steady_clock::now() - opened > 4 * kAfter; });
    EXPECT_TRUE(renderer.NoVideoCaption().isEmpty());
    EXPECT_TRUE(LookAtCaption(VideoArea(*viewer), Inside(QSize(352, 240))).onlyYellowAndBlack);

    std::vector<std::vector<std::uint8_t>> units(SampleLoop().CodedFrames().begin(),
                                                 SampleLoop().CodedFrames().begin() + 11);
    const std::vector<sim::YuvPicture> decoded = sim::ReferenceDecoder::DecodeAll(units);
    ASSERT_EQ(decoded.size(), 11u);
    const QTime beforeLast = QTime::currentTime();
    Feed(*viewer, 0, 9);
    ASSERT_TRUE(testsupport::WaitFor([&] { return viewer->FramesShown() == 10; }));
    const QTime afterLast = QTime::currentTime();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !renderer.NoVideoCaption().isEmpty(); }));
    const QString caption = renderer.NoVideoCaption();
    ASSERT_TRUE(caption.startsWith(QStringLiteral("NO VIDEO SINCE "))) << caption.toStdString();
    const QTime since = QTime::fromString(caption.mid(15), QStringLiteral("HH:mm:ss"));
    EXPECT_TRUE(ShownTimeWithin(since, beforeLast, afterLast))
        << caption.toStdString() << " for a picture between " << beforeLast.toString().toStdString()
        << " and " << afterLast.toString().toStdString();

    // The last picture, dimmed, above and below the line that says so; on the line, the
    // caption's yellow letters (the picture's own yellow is dimmed).
    QImage dimmed = ReferenceRgb(decoded[9], QSize(352, 240));
    QPainter(&dimmed).fillRect(dimmed.rect(), QColor(0, 0, 0, CVideoRenderer::kNoVideoShade));
    const QRect above(4, 4, 344, 86);
    const QRect below(4, 150, 344, 86);
    ASSERT_TRUE(testsupport::WaitFor([&] { return Compare(VideoArea(*viewer), dimmed, above).mean < 2.0; }));
    const QImage shown = VideoArea(*viewer);
    EXPECT_LT(Compare(shown, dimmed, below).mean, 2.0);
    EXPECT_GT(LookAtCaption(shown, QRect(4, 90, 344, 60)).yellowPixels, 400);
    EXPECT_TRUE(BorderIs(shown, qRgb(0, 255, 0)));

    // A frame that brings no new picture (20 does not follow 9): still stopped.
    Feed(*viewer, 20, 20);
    ASSERT_TRUE(testsupport::WaitFor([&] { return viewer->FramesShown() == 11; }));
    EXPECT_EQ(renderer.NoVideoCaption(), caption);

    // The next picture: live again, as it is (and not stopped anew while the test looks).
    viewer->SetNoVideoAfter(hours(1));
    Feed(*viewer, 10, 10);
    ASSERT_TRUE(testsupport::WaitFor([&] { return viewer->FramesShown() == 12; }));
    EXPECT_TRUE(renderer.NoVideoCaption().isEmpty());
    EXPECT_LT(
        Compare(VideoArea(*viewer), ReferenceRgb(decoded[10], QSize(352, 240)), Inside(QSize(352, 240))).mean,
        2.0);
}

// The teardown stops the decode thread and frees the queued frames before the first
// surface goes, then releases the surfaces in their order.
TEST_F(LiveViewerTest, TeardownStopsTheThreadBeforeReleasingSurfaces)
{
    auto hardware = std::make_shared<DisplayHardware>();
    CDlgLiveViewer* viewer = Open(&m_host, hardware);
    const long copiesBefore = CDecodeThread::LiveFrameCopies();
    struct Release
    {
        SurfaceDesc desc;
        bool threadStopped;
        long frameCopies;
    };
    std::vector<Release> releases;
    hardware->SetReleaseObserver([&](const SurfaceDesc& desc) {
        releases.push_back({desc, viewer->DecodeThreadStopped(), CDecodeThread::LiveFrameCopies()});
    });
    Feed(*viewer, 0, 0);
    SurfaceDesc video;
    ASSERT_TRUE(testsupport::WaitFor([&] { return viewer->Renderer().VideoSurfaceDesc(video); }));
    Feed(*viewer, 1, 59);
    EXPECT_GT(viewer->QueueSize(), 0u);
    delete viewer;

    ASSERT_EQ(releases.size(), 7u);
    for (const Release& r : releases) {
        EXPECT_TRUE(r.threadStopped);
        EXPECT_EQ(r.frameCopies, copiesBefore);
    }
    const QImage back(QString::fromLatin1(res::kSampleBackground));
    EXPECT_EQ(QSize(releases[0].desc.width, releases[0].desc.height), back.size()); // background
    for (int i = 1; i <= 3; ++i)                                                    // the captions
        EXPECT_EQ(QSize(releases[std::size_t(i)].desc.width, releases[std::size_t(i)].desc.height),
                  QSize(352, 240));
    EXPECT_EQ(QSize(releases[4].desc.width, releases[4].desc.height), QSize(352, 240)); // back buffer
    EXPECT_NE(releases[5].desc.fourCC, 0u);                                             // video surface
    EXPECT_EQ(releases[6].desc.kind, SurfaceKind::Primary);
}

TEST_F(LiveViewerTest, FailuresAreShownAndTheViewerStillRuns)
{
    QFile::remove(QStringLiteral("back.bmp"));
    std::unique_ptr<CDlgLiveViewer> withoutCaptions(Open(&m_host));
    ASSERT_EQ(m_dialogs.Messages().size(), 1u);
    EXPECT_EQ(m_dialogs.Messages()[0].text,
              QStringLiteral("Screen Initialize Failed. please check \"back.bmp\""));
    Feed(*withoutCaptions, 0, 3);
    ASSERT_TRUE(testsupport::WaitFor([&] { return withoutCaptions->QueueSize() == 0; }));
    ASSERT_TRUE(testsupport::WaitFor([&] { return BorderIs(VideoArea(*withoutCaptions), qRgb(0, 255, 0)); }));

    auto failing = std::make_shared<DisplayHardware>();
    failing->SetCreateFails(true);
    std::unique_ptr<CDlgLiveViewer> blank(Open(&m_host, failing));
    ASSERT_EQ(m_dialogs.Messages().size(), 3u); // the display's message, then back.bmp's again
    EXPECT_EQ(m_dialogs.Messages()[1].text, QStringLiteral("Failed DirectDraw !!!!"));
    Feed(*blank, 0, 3);
    ASSERT_TRUE(testsupport::WaitFor([&] { return blank->QueueSize() == 0; }));
    EXPECT_EQ(VideoArea(*blank).pixel(50, 50), qRgb(0, 0, 0));
}

} // namespace
