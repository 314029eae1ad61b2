#include "video/CVideoRenderer.h"

#include "platform/Dialogs.h"
#include "platform/Dib.h"
#include "platform/GdiFont.h"
#include "platform/VideoWindow.h"
#include "platform/VideoWindowLink.h"
#include "video/PixelConvert.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

using namespace platform;

namespace {

const QString kCaptionDisconnected = QStringLiteral("VIDEO DISCONNECTED");
const QString kCaptionSignalLoss = QStringLiteral("SIGNAL LOSS");
const QString kCaptionConnecting = QStringLiteral("CONNECTING");

// A caption's lettering, centred on the caption's own 352 x 240 area.
void PaintCaption(QPainter& dc, const QString& text)
{
    dc.setFont(CreateGdiFont(24, 12, 700, QStringLiteral("Arial")));
    dc.setPen(QColor(0xFF, 0xFF, 0x00));
    dc.drawText(QRect(0, 0, CVideoRenderer::kCaptionWidth, CVideoRenderer::kCaptionHeight),
                Qt::AlignCenter | Qt::TextSingleLine, text);
}

bool MayUseSystemMemory(DisplayResult result)
{
    return result == kOutOfVideoMemory || result == kNoDisplayHardware;
}

bool HasPlanes(const _PICTURE_DATA& picture)
{
    return picture.pY && picture.pU && picture.pV;
}

// Tries an access to a surface until it succeeds: a lost surface is restored first, a busy
// one asked again; any other failure, or a failed restore, is the result.
template <typename Access> DisplayResult AccessSurface(IDisplaySurface& surface, Access access)
{
    for (;;) {
        const DisplayResult result = access();
        if (DisplaySucceeded(result))
            return result;
        if (result == kSurfaceLost) {
            const DisplayResult restored = surface.Restore();
            if (DisplayFailed(restored))
                return restored;
            continue;
        }
        if (result != kWasStillDrawing)
            return result;
    }
}

} // namespace

CVideoRenderer::CVideoRenderer() : m_hardware(std::make_shared<platform::DisplayHardware>()) {}

CVideoRenderer::~CVideoRenderer()
{
    Release();
}

void CVideoRenderer::SetDisplayHardware(std::shared_ptr<platform::DisplayHardware> hardware)
{
    std::lock_guard lock(m_mutex);
    m_hardware = hardware ? std::move(hardware) : std::make_shared<platform::DisplayHardware>();
}

std::shared_ptr<platform::DisplayHardware> CVideoRenderer::DisplayHardware() const
{
    std::lock_guard lock(m_mutex);
    return m_hardware;
}

QColor CVideoRenderer::BorderColour(int code)
{
    switch (code) {
    case 2:
        return QColor(0x00, 0xFF, 0x00);
    case 3:
        return QColor(0xFF, 0x00, 0x00);
    case 4:
        return QColor(0x00, 0x00, 0xFF);
    case 5:
        return QColor(0xFF, 0xFF, 0x00);
    case 6:
        return QColor(0xFF, 0x80, 0x00);
    case 7:
        return QColor(0x00, 0x00, 0x00);
    default: // 0, 1 and any code outside the table
        return QColor(0xFF, 0xFF, 0xFF);
    }
}

CVideoRenderer::Snapshot CVideoRenderer::Take() const
{
    std::lock_guard lock(m_mutex);
    return Snapshot{m_display,           m_primary,           m_backBuffer, m_video, m_captionDisconnected,
                    m_captionSignalLoss, m_captionConnecting, m_window};
}

bool CVideoRenderer::HasDisplay() const
{
    std::lock_guard lock(m_mutex);
    return m_display != nullptr;
}

bool CVideoRenderer::BackBufferDesc(SurfaceDesc& desc) const
{
    SurfacePtr back;
    {
        std::lock_guard lock(m_mutex);
        back = m_backBuffer;
    }
    return back && DisplaySucceeded(back->GetSurfaceDesc(desc));
}

bool CVideoRenderer::HasCaptions() const
{
    std::lock_guard lock(m_mutex);
    return m_captionDisconnected && m_captionSignalLoss && m_captionConnecting;
}

bool CVideoRenderer::VideoSurfaceDesc(SurfaceDesc& desc) const
{
    SurfacePtr video;
    {
        std::lock_guard lock(m_mutex);
        video = m_video;
    }
    return video && DisplaySucceeded(video->GetSurfaceDesc(desc));
}

DisplayResult CVideoRenderer::CreatePlain(IDisplay& display, int width, int height, SurfaceMemory first,
                                          SurfacePtr& surface) const
{
    SurfaceDesc desc;
    desc.width = width;
    desc.height = height;
    desc.memory = first;
    DisplayResult result = display.CreateSurface(desc, surface);
    if (MayUseSystemMemory(result)) {
        desc.memory = SurfaceMemory::System;
        result = display.CreateSurface(desc, surface);
    }
    return result;
}

DisplayResult CVideoRenderer::InitDirectDraw(VideoWindow* videoWindow)
{
    std::shared_ptr<IDisplay> oldDisplay;
    SurfacePtr oldVideo, oldBack, oldPrimary;
    std::shared_ptr<platform::DisplayHardware> hardware;
    {
        std::lock_guard lock(m_mutex);
        oldVideo = std::move(m_video);
        oldBack = std::move(m_backBuffer);
        oldPrimary = std::move(m_primary);
        oldDisplay = std::move(m_display);
        m_window = videoWindow ? videoWindow->Link() : nullptr;
        hardware = m_hardware;
    }
    oldVideo.reset();
    oldBack.reset();
    oldPrimary.reset();
    oldDisplay.reset();
    SourcesChanged();
    m_messageParent = videoWindow ? videoWindow->window() : nullptr;
    std::shared_ptr<VideoWindowLink> window = videoWindow ? videoWindow->Link() : nullptr;

    std::shared_ptr<IDisplay> display;
    DisplayResult result = CreateDisplay(hardware, display);
    if (DisplayFailed(result)) {
        ShowMessage(m_messageParent, QStringLiteral("Failed DirectDraw !!!!"), MsgButtons::Ok,
                    MsgIcon::Exclamation);
        return result;
    }

    SurfacePtr primary;
    SurfacePtr back;
    result = display->SetCooperativeLevel(window);
    if (DisplaySucceeded(result)) {
        SurfaceDesc desc;
        desc.kind = SurfaceKind::Primary;
        result = display->CreateSurface(desc, primary);
    }
    if (DisplaySucceeded(result))
        result = primary->SetClipWindow(window);
    if (DisplaySucceeded(result)) {
        // The video area's size, not the screen's: presentations enlarge it when the area
        // grows. The widget's own size, which is current even before it is shown.
        const QSize area = (videoWindow ? videoWindow->size() : QSize()).expandedTo(QSize(1, 1));
        result = CreatePlain(*display, area.width(), area.height(), SurfaceMemory::Display, back);
    }
    if (DisplayFailed(result))
        return result; // the primary surface and the display object go with their pointers

    std::lock_guard lock(m_mutex);
    m_display = std::move(display);
    m_primary = std::move(primary);
    m_backBuffer = std::move(back);
    return kDisplayOk;
}

template <typename Paint>
DisplayResult CVideoRenderer::MakePreparedSurface(int width, int height, SurfacePtr CVideoRenderer::*target,
                                                  Paint&& paint)
{
    const std::shared_ptr<IDisplay> display = Take().display;
    if (!display)
        return kDisplayFail;
    DisplayResult result = display->TestCooperativeLevel();
    if (DisplayFailed(result))
        return result;

    SurfacePtr temporary;
    result = CreatePlain(*display, width, height, SurfaceMemory::System, temporary);
    if (DisplayFailed(result))
        return result;
    QPainter* dc = nullptr;
    result = temporary->GetDC(dc);
    if (DisplayFailed(result))
        return result;
    dc->fillRect(0, 0, width, height, Qt::black);
    paint(*dc);
    temporary->ReleaseDC(dc);

    SurfacePtr old;
    {
        std::lock_guard lock(m_mutex);
        old = std::move(this->*target);
    }
    old.reset();
    SurfacePtr made;
    result = CreatePlain(*display, width, height, SurfaceMemory::DriverChoice, made);
    if (DisplayFailed(result))
        return result;

    const QRect whole(0, 0, width, height);
    result = made->Blt(whole, temporary.get(), whole, kBltWait);
    if (result == kSurfaceLost) {
        if (DisplayFailed(display->RestoreAllSurfaces()))
            return kDisplayFail;
        result = made->Blt(whole, temporary.get(), whole, kBltWait);
    }
    if (DisplayFailed(result))
        return kDisplayFail;
    {
        std::lock_guard lock(m_mutex);
        this->*target = std::move(made);
    }
    SourcesChanged();
    return result;
}

DisplayResult CVideoRenderer::MakeBitmapSurface(const QImage& bitmap, SurfacePtr CVideoRenderer::*target)
{
    if (bitmap.isNull())
        return kDisplayFail;
    const int w = bitmap.width();
    const int h = bitmap.height();
    return MakePreparedSurface(w, h, target, [&](QPainter& dc) {
        dc.setCompositionMode(QPainter::CompositionMode_Source);
        dc.drawImage(w / 2 - bitmap.width() / 2, h / 2 - bitmap.height() / 2, bitmap);
    });
}

DisplayResult CVideoRenderer::MakeCaptionSurface(const QString& text, SurfacePtr CVideoRenderer::*target)
{
    return MakePreparedSurface(kCaptionWidth, kCaptionHeight, target,
                               [&](QPainter& dc) { PaintCaption(dc, text); });
}

DisplayResult CVideoRenderer::InitCaptions()
{
    QImage bitmap;
    // From the current working directory, as the program has always looked for it.
    if (!bitmap.load(QStringLiteral("back.bmp"), "BMP")) {
        ShowMessage(m_messageParent, QStringLiteral("Screen Initialize Failed. please check \"back.bmp\""));
        return kDisplayFail;
    }
    m_backgroundBitmap = bitmap;
    // Held until teardown; no display state shows it.
    MakeBitmapSurface(m_backgroundBitmap, &CVideoRenderer::m_background);
    if (DisplayFailed(MakeCaptionSurface(kCaptionDisconnected, &CVideoRenderer::m_captionDisconnected)) ||
        DisplayFailed(MakeCaptionSurface(kCaptionSignalLoss, &CVideoRenderer::m_captionSignalLoss)) ||
        DisplayFailed(MakeCaptionSurface(kCaptionConnecting, &CVideoRenderer::m_captionConnecting)))
        return kDisplayFail;
    return kDisplayOk;
}

DisplayResult CVideoRenderer::CreateYuvSurface(IDisplay& display, int width, int height,
                                               SurfacePtr& surface) const
{
    DisplayResult result = kDisplayFail;
    for (std::uint32_t fourCC : {kFourCCYV12, kFourCCYUY2, kFourCCUYVY, kFourCCNV12}) {
        SurfaceDesc desc;
        desc.width = width;
        desc.height = height;
        desc.memory = SurfaceMemory::Display;
        desc.fourCC = fourCC;
        result = display.CreateSurface(desc, surface);
        if (DisplaySucceeded(result))
            break;
    }
    return result;
}

DisplayResult CVideoRenderer::CopyYuv(const _PICTURE_DATA& picture, IDisplaySurface& surface) const
{
    if (!Take().primary)
        return kDisplayFail;
    LockedSurface locked;
    const DisplayResult locking = AccessSurface(surface, [&] { return surface.Lock(locked); });
    if (DisplayFailed(locking))
        return locking;
    if (HasPlanes(picture)) {
        switch (locked.fourCC) {
        case kFourCCYV12:
            CopyToYV12(picture, locked.bits, locked.pitch);
            break;
        case kFourCCNV12:
            CopyToNV12(picture, locked.bits, locked.pitch);
            break;
        case kFourCCYUY2:
            PackYUY2(locked.bits, locked.pitch / 2, picture.pY, picture.pU, picture.pV, picture.nStrideY,
                     picture.nStrideUV, picture.nWidth, picture.nHeight);
            break;
        case kFourCCUYVY:
            PackUYVY(locked.bits, locked.pitch / 2, picture.pY, picture.pU, picture.pV, picture.nStrideY,
                     picture.nStrideUV, picture.nWidth, picture.nHeight);
            break;
        default: // a layout the renderer does not know is left as it is
            break;
        }
    }
    surface.Unlock();
    return kDisplayOk;
}

DisplayResult CVideoRenderer::CopyRgb(const _PICTURE_DATA& picture, IDisplaySurface& surface) const
{
    QPainter* dc = nullptr;
    const DisplayResult opening = AccessSurface(surface, [&] { return surface.GetDC(dc); });
    if (DisplayFailed(opening))
        return opening;
    const int w = picture.nWidth;
    const int h = picture.nHeight;
    // A bitmap's rows are read in whole multiples of 4 bytes. Rows of 3 * w bytes would be
    // read askew (and past the buffer) for widths that are not multiples of 4, so the
    // bitmap is made as wide as the next multiple of 4 pixels, and only w of them drawn.
    const int rowPixels = (w + 3) / 4 * 4;
    const std::size_t size =
        std::size_t(rowPixels) * std::size_t(h) * 3 + 1; // +1: the converter's spare byte
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size]());
    int lines = 0;
    if (buffer && HasPlanes(picture)) {
        BitmapInfoHeader info;
        info.width = rowPixels;
        info.height = h; // bottom-up
        info.planes = 1;
        info.bitCount = 24;
        info.compression = kBitmapRgb;
        info.sizeImage = std::uint32_t(std::size_t(rowPixels) * std::size_t(h) * 3);
        ConvertToRGB24(buffer.get(), rowPixels, picture.pY, picture.pU, picture.pV, picture.nStrideY,
                       picture.nStrideUV, w, h);
        // Rows were written top row first: read from the last row up with a negative
        // source height, which mirrors the bottom-up bitmap back the right way up.
        lines = StretchDIBits(*dc, 0, 0, w, h, 0, h - 1, w, 3 - h, buffer.get(), info);
    }
    buffer.reset();
    const DisplayResult released = surface.ReleaseDC(dc);
    return lines == 0 ? kDisplayFail : released;
}

void CVideoRenderer::DrawPicture(const _PICTURE_DATA& picture)
{
    const Snapshot s = Take();
    if (s.display && DisplaySucceeded(s.display->TestCooperativeLevel())) {
        SurfacePtr video = s.video;
        if (video) {
            SurfaceDesc desc;
            video->GetSurfaceDesc(desc);
            if (desc.width != picture.nWidth || desc.height != picture.nHeight) {
                {
                    std::lock_guard lock(m_mutex);
                    m_video.reset();
                }
                video.reset();
            }
        }
        bool ready = true;
        if (!video) {
            if (m_surfaceMode.load() == kYuvMode) {
                if (DisplayFailed(CreateYuvSurface(*s.display, picture.nWidth, picture.nHeight, video))) {
                    // For good: this viewer draws through RGB from now on.
                    m_surfaceMode.store(kRgbMode);
                    ready = false;
                }
            } else if (DisplayFailed(CreatePlain(*s.display, picture.nWidth, picture.nHeight,
                                                 SurfaceMemory::Display, video))) {
                ready = false;
            }
            if (ready) {
                std::lock_guard lock(m_mutex);
                m_video = video;
            }
        }
        if (ready) {
            if (m_surfaceMode.load() == kYuvMode)
                CopyYuv(picture, *video);
            else
                CopyRgb(picture, *video);
        }
    }
    // Whatever happened above, this picture is composed now. The change is made known
    // together with its presentation, so that no repaint in between composes it as well.
    std::lock_guard present(m_presentMutex);
    SourcesChanged();
    PresentLocked();
}

CVideoRenderer::SurfacePtr CVideoRenderer::ChooseSource(const Snapshot& s, int code)
{
    if (!s.video)
        return s.captionConnecting;
    if (code == 0)
        return s.captionSignalLoss;
    if (code == 1)
        return s.captionDisconnected;
    return s.video;
}

DisplayResult CVideoRenderer::DrawBorder(IDisplaySurface& backBuffer, const QRect& target, int code) const
{
    LockedSurface locked;
    const DisplayResult result = AccessSurface(backBuffer, [&] { return backBuffer.Lock(locked); });
    if (DisplayFailed(result))
        return result; // no border this time
    if (locked.fourCC != 0 || locked.bits == nullptr) {
        backBuffer.Unlock();
        return kDisplayFail;
    }
    // The outline of a 5-pixel pen through the outermost pixels of the target: inside it,
    // the 3 outermost rows and columns. Filled straight into the composed picture, which
    // is what a pen would leave there, at a fraction of the cost.
    constexpr int kInside = (kBorderWidth + 1) / 2;
    const QRect area = target & QRect(0, 0, locked.width, locked.height);
    const std::uint32_t colour = BorderColour(code).rgb();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(locked.bits + std::ptrdiff_t(y) * locked.pitch);
        if (y < target.top() + kInside || y > target.bottom() - kInside) {
            std::fill(row + area.left(), row + area.right() + 1, colour);
            continue;
        }
        std::fill(row + area.left(), row + std::min(area.right() + 1, target.left() + kInside), colour);
        std::fill(row + std::max(area.left(), target.right() + 1 - kInside), row + area.right() + 1, colour);
    }
    return backBuffer.Unlock();
}

QString CVideoRenderer::NoVideoCaption(QTime lastPicture)
{
    return QStringLiteral("NO VIDEO SINCE %1").arg(lastPicture.toString(QStringLiteral("HH:mm:ss")));
}

QString CVideoRenderer::NoVideoCaption() const
{
    const int since = m_noVideoSince.load();
    return since == kPicturesFlow ? QString() : NoVideoCaption(QTime::fromMSecsSinceStartOfDay(since));
}

void CVideoRenderer::SetNoVideoSince(QTime lastPicture)
{
    if (!lastPicture.isValid()) {
        // The new picture that follows presents it; a repaint before then composes afresh.
        m_noVideoSince.store(kPicturesFlow);
        SourcesChanged();
        return;
    }
    std::lock_guard present(m_presentMutex);
    m_noVideoSince.store(lastPicture.msecsSinceStartOfDay());
    SourcesChanged();
    PresentLocked();
}

DisplayResult CVideoRenderer::DrawNoVideo(IDisplaySurface& backBuffer, const QRect& target,
                                          int lastPictureMsecs) const
{
    QPainter* dc = nullptr;
    const DisplayResult opening = AccessSurface(backBuffer, [&] { return backBuffer.GetDC(dc); });
    if (DisplayFailed(opening))
        return opening;
    dc->fillRect(target, QColor(0, 0, 0, kNoVideoShade));
    // Lettered as a caption is, and stretched over the area as a caption would be, on a
    // darker band so that it reads over any picture.
    dc->save();
    dc->translate(target.topLeft());
    dc->scale(double(target.width()) / kCaptionWidth, double(target.height()) / kCaptionHeight);
    constexpr int kBand = 36;
    dc->fillRect(QRect(0, (kCaptionHeight - kBand) / 2, kCaptionWidth, kBand), QColor(0, 0, 0, 200));
    PaintCaption(*dc, NoVideoCaption(QTime::fromMSecsSinceStartOfDay(lastPictureMsecs)));
    dc->restore();
    return backBuffer.ReleaseDC(dc);
}

DisplayResult CVideoRenderer::Present(const QRect*)
{
    std::lock_guard present(m_presentMutex);
    return PresentLocked();
}

bool CVideoRenderer::ComposedIsCurrent() const
{
    const Snapshot s = Take();
    if (!s.window)
        return false;
    const int code = m_displayState.load();
    // Lost surfaces (a display mode change) are restored only by a presentation's blit.
    const SurfacePtr source = ChooseSource(s, code);
    if (!s.primary || !s.backBuffer || !source || s.primary->IsLost() == kSurfaceLost ||
        s.backBuffer->IsLost() == kSurfaceLost || source->IsLost() == kSurfaceLost)
        return false;
    // A window moved since the picture was composed shows it at the old position.
    const QRect screen = s.window->ScreenRect();
    std::lock_guard lock(m_composedMutex);
    return m_composed.valid && m_composed.screen == screen && m_composed.code == code &&
           m_composed.generation == m_sourceGeneration.load();
}

DisplayResult CVideoRenderer::PresentIfChanged()
{
    // Mostly so: the window shows what is composed, without waiting for the decode thread.
    if (ComposedIsCurrent())
        return kDisplayOk;
    std::lock_guard present(m_presentMutex);
    // The presentation just waited for may have composed it.
    if (ComposedIsCurrent())
        return kDisplayOk;
    return PresentLocked();
}

void CVideoRenderer::SetComposed(const Composed& composed)
{
    std::lock_guard lock(m_composedMutex);
    m_composed = composed;
}

DisplayResult CVideoRenderer::FitBackBuffer(const Snapshot& s, const QSize& area, SurfacePtr& backBuffer)
{
    backBuffer = s.backBuffer;
    SurfaceDesc desc;
    backBuffer->GetSurfaceDesc(desc);
    if (desc.width >= area.width() && desc.height >= area.height())
        return kDisplayOk;
    // The largest area so far in both directions, so that resizing to and fro makes it once.
    const QSize size = QSize(desc.width, desc.height).expandedTo(area);
    SurfacePtr larger;
    const DisplayResult result =
        CreatePlain(*s.display, size.width(), size.height(), SurfaceMemory::Display, larger);
    if (DisplayFailed(result))
        return result;
    SurfacePtr old;
    {
        std::lock_guard lock(m_mutex);
        if (m_backBuffer != s.backBuffer)
            return kDisplayFail; // released or made again meanwhile
        old = std::exchange(m_backBuffer, larger);
    }
    backBuffer = std::move(larger);
    return kDisplayOk;
}

DisplayResult CVideoRenderer::PresentLocked()
{
    // Until this presentation succeeds, a repaint composes afresh.
    SetComposed(Composed{});
    const std::uint64_t generation = m_sourceGeneration.load();
    const Snapshot s = Take();
    if (!s.primary || !s.backBuffer || !s.window || !s.window->WindowExists())
        return kDisplayFail;
    const QRect area = s.window->ScreenRect();
    const int code = m_displayState.load();
    const SurfacePtr source = ChooseSource(s, code);
    if (!source || area.isEmpty())
        return kDisplayFail;
    DisplayResult result = s.display->TestCooperativeLevel();
    if (DisplayFailed(result))
        return result;
    SurfacePtr backBuffer;
    result = FitBackBuffer(s, area.size(), backBuffer);
    if (DisplayFailed(result))
        return result;

    SurfaceDesc sourceDesc;
    source->GetSurfaceDesc(sourceDesc);
    const QRect sourceRect(0, 0, sourceDesc.width, sourceDesc.height);
    const QRect target(0, 0, area.width(), area.height());
    for (;;) {
        result = backBuffer->Blt(target, source.get(), sourceRect, kBltAsync);
        if (DisplaySucceeded(result))
            break;
        if (result == kSurfaceLost) {
            if (DisplayFailed(s.display->RestoreAllSurfaces()))
                return kDisplayFail;
            continue;
        }
        if (result != kWasStillDrawing)
            return kDisplayFail;
    }

    m_compositions.fetch_add(1);

    // A picture left without its border or its notice is shown, but the next repaint tries again.
    // The notice goes over the picture only: a caption that stands for it (signal loss, video
    // disconnected) already says why nothing moves, and more precisely.
    const int noVideoSince = m_noVideoSince.load();
    const bool noticed = noVideoSince == kPicturesFlow || source != s.video ||
                         DisplaySucceeded(DrawNoVideo(*backBuffer, target, noVideoSince));
    const bool bordered = DisplaySucceeded(DrawBorder(*backBuffer, target, code));

    for (;;) {
        const SurfacePtr primary = Take().primary;
        if (!primary)
            return kDisplayFail;
        result = primary->Blt(area, backBuffer.get(), target, kBltAsync);
        if (DisplaySucceeded(result)) {
            SetComposed(Composed{bordered && noticed, area, code, generation});
            return result;
        }
        if (result == kSurfaceLost) {
            const DisplayResult restored = s.display->RestoreAllSurfaces();
            if (DisplayFailed(restored))
                return restored;
            continue;
        }
        if (result != kWasStillDrawing)
            return result;
    }
}

void CVideoRenderer::Release()
{
    // Taken out under the lock, released outside it, in this order.
    SurfacePtr order[7];
    std::shared_ptr<IDisplay> display;
    {
        std::lock_guard lock(m_mutex);
        order[0] = std::move(m_background);
        order[1] = std::move(m_captionDisconnected);
        order[2] = std::move(m_captionSignalLoss);
        order[3] = std::move(m_captionConnecting);
        order[4] = std::move(m_backBuffer);
        order[5] = std::move(m_video);
        order[6] = std::move(m_primary);
        display = std::move(m_display);
        m_window.reset();
    }
    SourcesChanged();
    for (SurfacePtr& surface : order)
        surface.reset();
    display.reset();
}
