#pragma once

#include <QWidget>

class CDockingControl;

// A part of a docking bar's frame: the caption strip (the dock widget's title bar) or the body
// that holds the bar's client window inside the sizing edges. Both paint the bar's decoration
// and hand their mouse events to the bar, which hit-tests in its own coordinates.
class CDockingSurface : public QWidget
{
    Q_OBJECT
public:
    enum class Role
    {
        Caption,
        Body
    };

    CDockingSurface(CDockingControl* bar, Role role);

    Role SurfaceRole() const { return m_role; }
    // The caption's size across the bar's row (its height above a vertical bar, its width
    // beside a horizontal one).
    void SetThickness(int thickness);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Forward(QMouseEvent* event);

    CDockingControl* m_bar;
    Role m_role;
    int m_thickness = 0;
};
