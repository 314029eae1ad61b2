/*
 * Shares a video window between presenting threads and the UI thread, keeping geometry, the
 * composed frame and the paint state behind one mutex. Presenters call Compose with screen
 * coordinates. The link clips to the window's screen rectangle, writes into its own frame image
 * and posts a single repaint to the UI thread. The widget publishes geometry, brackets each paint
 * with BeginPaint and EndPaint, and copies the frame out in PaintFrame. After Detach, Compose
 * reports kNoClipWindow.
 */
#include "platform/VideoWindowLink.h"

#include "platform/UiCall.h"

#include <QPainter>
#include <QWidget>
#include <cstring>

namespace platform {

bool VideoWindowLink::WindowExists() const
{
    std::lock_guard lock(m_mutex);
    return m_window != nullptr;
}

QRect VideoWindowLink::ClientRect() const
{
    std::lock_guard lock(m_mutex);
    return QRect(QPoint(0, 0), m_size);
}

QPoint VideoWindowLink::ClientToScreen(const QPoint& point) const
{
    std::lock_guard lock(m_mutex);
    return point + m_screenOrigin;
}

QRect VideoWindowLink::ScreenRect() const
{
    std::lock_guard lock(m_mutex);
    return QRect(m_screenOrigin, m_size);
}

// For example, growing from 320×240 to 640×480 copies 240 rows of 1280 bytes and leaves the rest
// black. If the allocation fails, the old, mismatched frame is kept until the next call.
void VideoWindowLink::FitFrameLocked()
{
    if (m_frame.size() == m_size)
        return;
    if (m_size.isEmpty()) {
        m_frame = QImage();
        return;
    }
    QImage frame(m_size, QImage::Format_RGB32);
    if (frame.isNull())
        return;
    frame.fill(Qt::black);
    // Keep what was shown where it still fits, as a resized window keeps its pixels.
    if (!m_frame.isNull()) {
        const int rows = std::min(m_frame.height(), frame.height());
        const int bytes = std::min(m_frame.bytesPerLine(), frame.bytesPerLine());
        for (int y = 0; y < rows; ++y)
            std::memcpy(frame.scanLine(y), m_frame.constScanLine(y), std::size_t(bytes));
    }
    m_frame = std::move(frame);
}

DisplayResult VideoWindowLink::Compose(const QImage& source, const QRect& sourceRect,
                                       const QRect& screenTarget)
{
    std::lock_guard lock(m_mutex);
    if (!m_window)
        return kNoClipWindow;
    // The checks come before FitFrameLocked, so a rejected call leaves the frame alone.
    if (sourceRect.isEmpty() || screenTarget.isEmpty() || !source.rect().contains(sourceRect))
        return kInvalidRect;
    FitFrameLocked();
    const QRect windowArea(m_screenOrigin, m_size);
    // Only the part of the target inside the window is drawn. A target wholly outside still
    // succeeds and still asks for a repaint.
    const QRect visible = screenTarget & windowArea;
    if (!visible.isEmpty() && !m_frame.isNull()) {
        // The same size and format allow a raw row copy at 4 bytes per pixel. For example, with
        // window origin (100,100) and target (90,100,50,20) from source (0,0,50,20), the visible
        // part is (100,100,40,20), and rows are copied from source x 10 to frame x 0.
        if (sourceRect.size() == screenTarget.size() && source.format() == m_frame.format()) {
            const QPoint from = sourceRect.topLeft() + (visible.topLeft() - screenTarget.topLeft());
            const QPoint to = visible.topLeft() - m_screenOrigin;
            const std::size_t bytes = std::size_t(visible.width()) * 4;
            for (int row = 0; row < visible.height(); ++row)
                std::memcpy(m_frame.scanLine(to.y() + row) + std::size_t(to.x()) * 4,
                            source.constScanLine(from.y() + row) + std::size_t(from.x()) * 4, bytes);
        } else {
            // Otherwise QPainter scales the image. Source mode replaces pixels instead of blending
            // them, and the clip keeps the draw inside the visible part.
            QPainter painter(&m_frame);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setClipRect(visible.translated(-m_screenOrigin));
            painter.drawImage(QRectF(screenTarget.translated(-m_screenOrigin)), source, QRectF(sourceRect));
        }
    }
    RequestRepaintLocked();
    return kDisplayOk;
}

void VideoWindowLink::RequestRepaintLocked()
{
    // m_repaintPending collapses any number of Compose calls into one posted repaint until
    // BeginPaint clears it.
    if (m_repaintPending || !m_window)
        return;
    // The window is painting this very frame: its paint shows it, and asking for another
    // paint from inside a paint would never end.
    if (m_painting && std::this_thread::get_id() == m_windowThread)
        return;
    m_repaintPending = true;
    m_repaintRequests.fetch_add(1);
    // The post holds a weak pointer, so a link destroyed before the UI thread reaches it is
    // skipped.
    PostToUi([link = weak_from_this()] {
        if (auto alive = link.lock())
            alive->Repaint();
    });
}

void VideoWindowLink::Repaint()
{
    QWidget* window = nullptr;
    {
        std::lock_guard lock(m_mutex);
        window = m_window;
    }
    // On the UI thread, where the window is destroyed (and detaches first): still there.
    if (window)
        window->update();
}

QImage VideoWindowLink::Frame() const
{
    std::lock_guard lock(m_mutex);
    // The caller gets its own copy, padded with black where the frame is smaller than the window.
    // An empty window gives a null image.
    QImage frame(m_size.isEmpty() ? QSize(0, 0) : m_size, QImage::Format_RGB32);
    if (frame.isNull())
        return frame;
    frame.fill(Qt::black);
    if (!m_frame.isNull()) {
        QPainter painter(&frame);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, m_frame);
    }
    return frame;
}

void VideoWindowLink::Attach(QWidget* window)
{
    std::lock_guard lock(m_mutex);
    m_window = window;
    // The attaching thread is recorded as the window's thread, which lets RequestRepaintLocked
    // spot a request made from inside a paint.
    m_windowThread = std::this_thread::get_id();
}

void VideoWindowLink::Detach()
{
    std::lock_guard lock(m_mutex);
    m_window = nullptr;
    // A repaint already posted still runs, but it finds m_window null and does nothing.
    m_repaintPending = false;
}

void VideoWindowLink::SetGeometry(const QPoint& screenOrigin, const QSize& size)
{
    std::lock_guard lock(m_mutex);
    m_screenOrigin = screenOrigin;
    m_size = size;
}

void VideoWindowLink::BeginPaint()
{
    std::lock_guard lock(m_mutex);
    // The pending flag is cleared at the start of a paint, so composes from other threads during
    // the paint post a fresh repaint and are not lost.
    m_repaintPending = false;
    m_painting = true;
}

void VideoWindowLink::EndPaint()
{
    std::lock_guard lock(m_mutex);
    m_painting = false;
}

void VideoWindowLink::PaintFrame(QPainter& painter, const QRect& area)
{
    std::lock_guard lock(m_mutex);
    // Black goes down first, so any part of the area beyond a smaller frame stays black. The area
    // is in window coordinates, which are also frame coordinates.
    painter.fillRect(area, Qt::black);
    if (!m_frame.isNull())
        painter.drawImage(area.topLeft(), m_frame, area);
}

} // namespace platform
