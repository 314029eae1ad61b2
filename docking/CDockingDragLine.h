#pragma once

#include <QWidget>

// The halftone line that follows an edge drag when windows are not dragged with their
// contents. It lies over the frame and inverts every other pixel beneath it.
class CDockingDragLine : public QWidget
{
    Q_OBJECT
public:
    explicit CDockingDragLine(QWidget* frame);

protected:
    void paintEvent(QPaintEvent* event) override;
};
