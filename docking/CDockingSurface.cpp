/*
 * Carries the frame parts of a docking bar: the caption strip and the body. Each paints by asking
 * the bar to paint its whole decoration in bar coordinates, and passes every mouse event to the
 * bar, whose answer decides whether the event is accepted. The body's size hints come from the
 * bar, and resizing the body resizes the client window.
 */
#include "CDockingSurface.h"

#include "CDockingControl.h"

#include <QMouseEvent>
#include <QPainter>

CDockingSurface::CDockingSurface(CDockingControl* bar, Role role) : QWidget(bar), m_bar(bar), m_role(role)
{
    // Tracking delivers moves with no button down, which the close box needs for its hover state.
    setMouseTracking(true);
}

void CDockingSurface::SetThickness(int thickness)
{
    if (thickness == m_thickness)
        return;
    m_thickness = thickness;
    updateGeometry();
}

QSize CDockingSurface::sizeHint() const
{
    if (m_role == Role::Caption)
        return QSize(m_thickness, m_thickness);
    return m_bar->BodySizeHint(false);
}

QSize CDockingSurface::minimumSizeHint() const
{
    if (m_role == Role::Caption)
        return QSize(m_thickness, m_thickness);
    return m_bar->BodySizeHint(true);
}

void CDockingSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Shifting by the surface's offset lets the bar paint in its own coordinates and each surface
    // shows only its part.
    painter.translate(-mapTo(m_bar, QPoint(0, 0)));
    m_bar->PaintNonClient(painter);
}

void CDockingSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_role == Role::Body)
        m_bar->SizeClientWindow();
}

void CDockingSurface::Forward(QMouseEvent* event)
{
    if (m_bar->OnSurfaceMouse(this, event))
        event->accept();
    else
        event->ignore();
}

void CDockingSurface::mousePressEvent(QMouseEvent* event)
{
    Forward(event);
}

void CDockingSurface::mouseMoveEvent(QMouseEvent* event)
{
    Forward(event);
}

void CDockingSurface::mouseReleaseEvent(QMouseEvent* event)
{
    Forward(event);
}

void CDockingSurface::mouseDoubleClickEvent(QMouseEvent* event)
{
    Forward(event);
}

void CDockingSurface::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_bar->OnSurfaceLeave();
}
