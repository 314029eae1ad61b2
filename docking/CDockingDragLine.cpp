/*
 * Draws the halftone line shown during an edge drag while windows are not dragged with their
 * contents; it inverts every other pixel beneath it.
 */
#include "CDockingDragLine.h"

#include <QPainter>

CDockingDragLine::CDockingDragLine(QWidget* frame) : QWidget(frame)
{
    setObjectName(QStringLiteral("dockingDragLine"));
    // Mouse events pass through the line to the frame underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void CDockingDragLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Difference mode with white inverts the pixels beneath the checkered pattern.
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.fillRect(rect(), QBrush(Qt::white, Qt::Dense4Pattern));
}
