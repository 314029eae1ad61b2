#pragma once

#include "platform/DisplayHardware.h"
#include "platform/DisplayResult.h"
#include "platform/IDisplay.h"
#include "platform/IDisplaySurface.h"
#include "video/IPictureDrawer.h"
#include "video/PictureData.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTime>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {
class VideoWindow;
class VideoWindowLink;
} // namespace platform

// A live viewer's renderer. It composes each presentation in an offscreen back buffer: the
// chosen source (the video surface, or one of three captions) stretched over the whole
// video area, and a 5-pixel border in the colour of the channel's display state; then one
// blit puts it on the screen, in the video window. The back buffer is as large as the
// largest video area the window has had (not the screen): only that much is ever composed.
//
// Each picture is composed once, by the presentation that follows DrawPicture. A repaint
// of the window (PresentIfChanged) composes only when what it would show differs from
// what was composed last: another area size, display state or source content, or a last
// presentation that failed; otherwise the window shows what is already composed.
//
// When the decode thread finds that pictures have stopped (SetNoVideoSince), every
// composition showing the picture dims it and says "NO VIDEO SINCE 14:02:31" over it in the
// captions' lettering, until pictures come again; the border still shows the display state. A
// caption shown in the picture's place (signal loss, video disconnected) stays as it is.
//
// The video surface holds the current picture: a FourCC YUV surface while the display
// offers one of YV12, YUY2, UYVY, NV12 (tried in that order; the display converts and
// scales), otherwise, for the rest of the viewer's life, an RGB surface that the renderer
// fills itself through a device context.
//
// Threads: InitDirectDraw, InitCaptions and Release on the UI thread; DrawPicture and
// SetNoVideoSince on the decode thread, which alone makes and replaces the video surface (the
// notice's end is shown by the DrawPicture that follows it); Present on both. The
// surface pointers are only copied or swapped under a short lock, so a surface outlives
// every presentation that uses it; presentations take turns.
class CVideoRenderer : public IPictureDrawer
{
public:
    static constexpr int kYuvMode = 512;
    static constexpr int kRgbMode = 0;
    static constexpr int kCaptionWidth = 352;
    static constexpr int kCaptionHeight = 240;
    static constexpr int kBorderWidth = 5;
    // The opacity of the black laid over the source while pictures have stopped.
    static constexpr int kNoVideoShade = 150;

    CVideoRenderer();
    ~CVideoRenderer() override;
    CVideoRenderer(const CVideoRenderer&) = delete;
    CVideoRenderer& operator=(const CVideoRenderer&) = delete;

    // The display hardware the next InitDirectDraw brings up (each renderer has its own
    // unless given one).
    void SetDisplayHardware(std::shared_ptr<platform::DisplayHardware> hardware);
    std::shared_ptr<platform::DisplayHardware> DisplayHardware() const;

    platform::DisplayResult InitDirectDraw(platform::VideoWindow* videoWindow);
    platform::DisplayResult InitCaptions();
    void DrawPicture(const _PICTURE_DATA& picture) override;
    // The rectangle is accepted and ignored: the whole video area is always drawn.
    platform::DisplayResult Present(const QRect* rect = nullptr);
    // A repaint (UI thread): presents only when the composed picture is out of date.
    platform::DisplayResult PresentIfChanged();
    // Releases every surface and the display object, in the teardown order.
    void Release();

    // Pictures have stopped: the last came at lastPicture (local time of day); shown at once.
    // An invalid time: pictures come again, shown by the next presentation.
    void SetNoVideoSince(QTime lastPicture) override;
    // What the viewer says while pictures have stopped ("NO VIDEO SINCE 14:02:31"), else empty.
    QString NoVideoCaption() const;
    static QString NoVideoCaption(QTime lastPicture);

    // The channel's display state code (0..7) chooses the source and the border colour.
    void SetDisplayState(int code) { m_displayState.store(code); }
    int DisplayState() const { return m_displayState.load(); }
    void SetSurfaceMode(int mode) { m_surfaceMode.store(mode); }
    int SurfaceMode() const { return m_surfaceMode.load(); }

    // The border colour of a display state code.
    static QColor BorderColour(int code);

    // What the renderer holds now (for tests and diagnostics).
    bool HasDisplay() const;
    bool HasCaptions() const;
    bool VideoSurfaceDesc(platform::SurfaceDesc& desc) const;
    bool BackBufferDesc(platform::SurfaceDesc& desc) const;
    // Compositions made so far (a source stretched into the back buffer).
    std::uint64_t CompositionCount() const { return m_compositions.load(); }

private:
    using SurfacePtr = std::shared_ptr<platform::IDisplaySurface>;

    struct Snapshot
    {
        std::shared_ptr<platform::IDisplay> display;
        SurfacePtr primary;
        SurfacePtr backBuffer;
        SurfacePtr video;
        SurfacePtr captionDisconnected;
        SurfacePtr captionSignalLoss;
        SurfacePtr captionConnecting;
        std::shared_ptr<platform::VideoWindowLink> window;
    };
    Snapshot Take() const;
    platform::DisplayResult PresentLocked();
    // Whether the window shows a composition of the current sources, state and screen
    // rectangle, with its border, on surfaces that are not lost.
    bool ComposedIsCurrent() const;
    // The back buffer, made larger when the area has outgrown it. Under m_presentMutex.
    platform::DisplayResult FitBackBuffer(const Snapshot& s, const QSize& area, SurfacePtr& backBuffer);
    // Sources changed: the next repaint composes afresh.
    void SourcesChanged() { m_sourceGeneration.fetch_add(1); }
    static SurfacePtr ChooseSource(const Snapshot& s, int code);

    platform::DisplayResult CreatePlain(platform::IDisplay& display, int width, int height,
                                        platform::SurfaceMemory first, SurfacePtr& surface) const;
    platform::DisplayResult CreateYuvSurface(platform::IDisplay& display, int width, int height,
                                             SurfacePtr& surface) const;
    platform::DisplayResult CopyYuv(const _PICTURE_DATA& picture, platform::IDisplaySurface& surface) const;
    platform::DisplayResult CopyRgb(const _PICTURE_DATA& picture, platform::IDisplaySurface& surface) const;
    platform::DisplayResult DrawBorder(platform::IDisplaySurface& backBuffer, const QRect& target,
                                       int code) const;
    platform::DisplayResult DrawNoVideo(platform::IDisplaySurface& backBuffer, const QRect& target,
                                        int lastPictureMsecs) const;

    // The two ways InitCaptions fills a surface: a bitmap centred on black, or a caption.
    template <typename Paint>
    platform::DisplayResult MakePreparedSurface(int width, int height, SurfacePtr CVideoRenderer::*target,
                                                Paint&& paint);
    platform::DisplayResult MakeBitmapSurface(const QImage& bitmap, SurfacePtr CVideoRenderer::*target);
    platform::DisplayResult MakeCaptionSurface(const QString& text, SurfacePtr CVideoRenderer::*target);

    std::shared_ptr<platform::DisplayHardware> m_hardware;

    mutable std::mutex m_mutex; // guards the pointers below; held only to copy or swap them
    std::shared_ptr<platform::IDisplay> m_display;
    SurfacePtr m_primary;
    SurfacePtr m_backBuffer;
    SurfacePtr m_background;
    SurfacePtr m_captionDisconnected;
    SurfacePtr m_captionSignalLoss;
    SurfacePtr m_captionConnecting;
    SurfacePtr m_video;
    std::shared_ptr<platform::VideoWindowLink> m_window;

    std::mutex m_presentMutex; // one presentation at a time: the back buffer is shared

    // What the last successful presentation composed: written by presentations, read by
    // repaints without waiting for one.
    struct Composed
    {
        bool valid = false;
        QRect screen; // where on the screen the picture went, not only its size
        int code = 0;
        std::uint64_t generation = 0;
    };
    mutable std::mutex m_composedMutex; // guards m_composed only; nothing is taken inside it
    Composed m_composed;
    void SetComposed(const Composed& composed);
    std::atomic<std::uint64_t> m_sourceGeneration{0}; // moves on whenever a source may have changed
    std::atomic<std::uint64_t> m_compositions{0};

    QImage m_backgroundBitmap;         // UI thread only
    QPointer<QWidget> m_messageParent; // UI thread only

    static constexpr int kPicturesFlow = -1;
    // The local time of day of the last picture, in milliseconds, while pictures have stopped.
    std::atomic<int> m_noVideoSince{kPicturesFlow};
    std::atomic<int> m_displayState{2};
    std::atomic<int> m_surfaceMode{kYuvMode};
};
