/*
 * A widget that publishes its screen position and size to its VideoWindowLink whenever it or its
 * top-level window moves, resizes or shows. It paints whatever frame the link holds. Each paint
 * first runs the owner's handler between BeginPaint and EndPaint, so whatever that handler
 * composes is drawn in the same paint without asking for another.
 */
#include "platform/VideoWindow.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace platform {

VideoWindow::VideoWindow(QWidget* parent) : QWidget(parent), m_link(std::make_shared<VideoWindowLink>())
{
    // The paint is opaque because PaintFrame fills every exposed rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    m_link->Attach(this);
    PublishGeometry();
}

VideoWindow::~VideoWindow()
{
    // From here on presenting threads compose into the link only; nothing reaches this widget.
    m_link->Detach();
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

void VideoWindow::PublishGeometry()
{
    m_link->SetGeometry(mapToGlobal(QPoint(0, 0)), size());
}

void VideoWindow::paintEvent(QPaintEvent* event)
{
    ++m_paintCount;
    m_link->BeginPaint();
    if (m_paintHandler)
        m_paintHandler();
    m_link->EndPaint();
    QPainter painter(this);
    m_link->PaintFrame(painter, event->rect());
}

void VideoWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PublishGeometry();
}

void VideoWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    PublishGeometry();
}

void VideoWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A child's screen position changes when its top-level window moves, and the child gets no
    // event for that, so the top-level window is watched. Showing under a new top-level window
    // moves the filter to it.
    QWidget* top = window();
    if (top != this && top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    PublishGeometry();
}

bool VideoWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && (event->type() == QEvent::Move || event->type() == QEvent::Show))
        PublishGeometry();
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
