#pragma once

#include "CDockingControl.h"

// A docking bar with a caption strip while docked: a double-line grip and a close box that
// hides the bar.
class CDockingControlG : public CDockingControl
{
    Q_OBJECT
public:
    explicit CDockingControlG(QWidget* parent = nullptr);

    bool ShowsCaption() const override;
    void PaintCaptionArea(QPainter& painter, const QRect& client) override;

    bool CloseBoxPressed() const { return m_closePressed; }
    bool CloseBoxHot() const { return m_closeHot; }
    // The close box in bar coordinates; empty while no caption shows.
    QRect CloseBoxRect() const;

protected:
    bool OnSurfaceMouse(CDockingSurface* surface, QMouseEvent* event) override;
    void OnSurfaceLeave() override;
    void DrawCloseBox(QPainter& painter) const;
    // A rectangle's outline with one colour on its top and left and the other on its bottom
    // and right: raised or sunken.
    static void Draw3dRect(QPainter& painter, const QRect& rect, const QColor& topLeft,
                           const QColor& bottomRight);
    // Pixels scaled like the caption font: a point size at the screen's resolution.
    static double ScaledPoints(double points);

private:
    void SetCloseBoxState(bool pressed, bool hot);

    int m_captionWidth = docking::kCaptionWidth;
    bool m_closePressed = false;
    // The left button went down on the close box and is not up yet.
    bool m_closePressStarted = false;
    bool m_closeHot = false;
};
