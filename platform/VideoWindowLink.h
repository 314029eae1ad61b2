#pragma once

#include "platform/DisplayResult.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class QPainter;
class QWidget;

namespace platform {

// What the display knows of a video window, shared between the window (UI thread) and the
// threads that present into it. The window publishes its size and screen position here;
// a blit to the primary surface composes its rectangle into the frame kept here and asks
// the window, by a call queued for the UI thread, to repaint; the window paints the frame on the UI thread.
// Other threads never touch the widget itself.
class VideoWindowLink : public std::enable_shared_from_this<VideoWindowLink>
{
public:
    VideoWindowLink() = default;
    VideoWindowLink(const VideoWindowLink&) = delete;
    VideoWindowLink& operator=(const VideoWindowLink&) = delete;

    // Presenting side, any thread.
    bool WindowExists() const;
    QRect ClientRect() const; // (0, 0, width, height)
    QPoint ClientToScreen(const QPoint& point) const;
    // The client area on the screen, origin and size read together.
    QRect ScreenRect() const;
    // Copies sourceRect of source (RGB32) onto the part of screenTarget the window covers,
    // stretching when the sizes differ.
    DisplayResult Compose(const QImage& source, const QRect& sourceRect, const QRect& screenTarget);
    // A copy of what the window shows: its size, black where nothing was composed yet.
    QImage Frame() const;
    // Repaints asked of the window so far.
    int RepaintRequests() const { return m_repaintRequests.load(); }

    // Window side, UI thread.
    void Attach(QWidget* window);
    void Detach();
    void SetGeometry(const QPoint& screenOrigin, const QSize& size);
    // Around the window's own paint: a blit made while the window paints, on its own thread,
    // is painted by that same paint and asks for no other.
    void BeginPaint();
    void EndPaint();
    // Draws the frame with painter (the window's), black outside it.
    void PaintFrame(QPainter& painter, const QRect& area);

private:
    void FitFrameLocked();
    void RequestRepaintLocked();
    void Repaint(); // UI thread

    mutable std::mutex m_mutex;
    QWidget* m_window = nullptr;
    std::thread::id m_windowThread;
    QPoint m_screenOrigin;
    QSize m_size{0, 0};
    QImage m_frame;
    bool m_repaintPending = false;
    bool m_painting = false;
    std::atomic<int> m_repaintRequests{0};
};

} // namespace platform
