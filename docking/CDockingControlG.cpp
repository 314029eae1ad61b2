/*
 * Gives a bar a caption strip while it is docked: two raised grip lines along the strip and a
 * close box that hides the bar. Both are placed from the close box position and client rectangle
 * that the frame calculation stores. Mouse events on the frame's surfaces reach the close box
 * first; only what it does not take goes on to the bar's edge handling. A press, the hover state
 * and the release are tracked across events so that the bar hides only when the left button goes
 * down and comes up on the box.
 */
#include "CDockingControlG.h"

#include "CDockingSurface.h"

#include <QMouseEvent>
#include <QPainter>

using namespace docking;

CDockingControlG::CDockingControlG(QWidget* parent) : CDockingControl(parent) {}

bool CDockingControlG::ShowsCaption() const
{
    // A floating bar has the window system's frame, so the caption, grip and close box exist only
    // while docked.
    return IsDocked(GetDockSide());
}

QRect CDockingControlG::CloseBoxRect() const
{
    if (!ShowsCaption() || !CloseBoxPos())
        return {};
    return QRect(*CloseBoxPos(), QSize(kCloseBoxSize, kCloseBoxSize));
}

void CDockingControlG::Draw3dRect(QPainter& painter, const QRect& rect, const QColor& topLeft,
                                  const QColor& bottomRight)
{
    // The top row is one pixel short and the right column runs the full height, so the top-right
    // and bottom-left corners take the bottom-right colour.
    const int x = rect.x();
    const int y = rect.y();
    const int w = rect.width();
    const int h = rect.height();
    painter.fillRect(x, y, w - 1, 1, topLeft);
    painter.fillRect(x, y, 1, h - 1, topLeft);
    painter.fillRect(x + w - 1, y, 1, h, bottomRight);
    painter.fillRect(x, y + h - 1, w, 1, bottomRight);
}

double CDockingControlG::ScaledPoints(double points)
{
    // A point size meant for a 96-dpi screen keeps its pixel size on any screen.
    return points * 96.0 / 72.0;
}

void CDockingControlG::PaintCaptionArea(QPainter& painter, const QRect& client)
{
    if (!ShowsCaption() || !CloseBoxPos())
        return;
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QPoint box = *CloseBoxPos();
    // Two grips, 3 pixels apart and each 3 pixels thick, begin 3 pixels inside the caption's outer
    // side and are drawn raised.
    for (int line = 0; line < 2; ++line) {
        QRect grip;
        if (IsHorizontalBar()) {
            const int x = client.left() - m_captionWidth + 3 + 3 * line;
            // The grip beside a horizontal bar starts 14 pixels below the close box top, leaving
            // the box clear.
            grip = QRect(QPoint(x, box.y() + 14), QPoint(x + 2, client.bottom()));
        } else {
            const int y = client.top() - m_captionWidth + 3 + 3 * line;
            grip = QRect(QPoint(client.left(), y), QPoint(box.x() - 3, y + 2));
        }
        Draw3dRect(painter, grip, light, dark);
    }
    DrawCloseBox(painter);
}

void CDockingControlG::DrawCloseBox(QPainter& painter) const
{
    const QRect box = CloseBoxRect();
    if (box.isEmpty())
        return;
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    // Pressed draws the box sunken, hot draws it raised, otherwise the box has no outline.
    if (m_closePressed)
        Draw3dRect(painter, box, dark, light);
    else if (m_closeHot)
        Draw3dRect(painter, box, light, dark);
    // The cross, two pixels inside the box, about as wide as a 6-point glyph.
    const int size = std::min(static_cast<int>(ScaledPoints(6.0)), kCloseBoxSize - 4) - 1;
    const QPoint from = box.topLeft() + QPoint(2, 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(palette().color(QPalette::ButtonText), 1));
    // Each diagonal is drawn twice, one pixel apart, to make it two pixels wide.
    for (int dx = 0; dx < 2; ++dx) {
        painter.drawLine(from + QPoint(dx, 0), from + QPoint(dx + size - 1, size));
        painter.drawLine(from + QPoint(dx, size), from + QPoint(dx + size - 1, 0));
    }
    painter.restore();
}

void CDockingControlG::SetCloseBoxState(bool pressed, bool hot)
{
    // Repaints only on a real change, since every mouse move calls this.
    if (pressed == m_closePressed && hot == m_closeHot)
        return;
    m_closePressed = pressed;
    m_closeHot = hot;
    RepaintFrame();
}

bool CDockingControlG::OnSurfaceMouse(CDockingSurface* surface, QMouseEvent* event)
{
    // While an edge drag runs or while floating the close box is out of play.
    if (IsDragging() || !ShowsCaption())
        return CDockingControl::OnSurfaceMouse(surface, event);
    const bool onBox = HitTest(surface->mapTo(this, event->position().toPoint())) == kHitClose;
    const bool leftDown = event->buttons() & Qt::LeftButton;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (onBox && event->button() == Qt::LeftButton) {
            m_closePressStarted = true;
            SetCloseBoxState(true, false);
            // Taking the press keeps the base handler from treating it as the start of an edge
            // drag.
            return true;
        }
        break;
    case QEvent::MouseMove:
        // Pressed again when the cursor comes back onto the box with the button still down;
        // a release that went elsewhere ends the press.
        if (!leftDown)
            m_closePressStarted = false;
        // Hot only while hovering with no button down, so pressed and hot are never both set here.
        SetCloseBoxState(onBox && leftDown && m_closePressStarted, onBox && !leftDown);
        // Once a close press has started, every move stays with the close box even off the box.
        if (m_closePressStarted || onBox)
            return true;
        break;
    case QEvent::MouseButtonRelease:
        if (event->button() == Qt::LeftButton && m_closePressStarted) {
            m_closePressStarted = false;
            SetCloseBoxState(false, onBox);
            // Releasing off the box cancels the close without hiding.
            if (onBox)
                hide();
            return true;
        }
        break;
    default:
        break;
    }
    return CDockingControl::OnSurfaceMouse(surface, event);
}

void CDockingControlG::OnSurfaceLeave()
{
    // Leaving the surface clears only the hover state; a press in progress stays drawn.
    SetCloseBoxState(m_closePressed, false);
}
