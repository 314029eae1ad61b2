#pragma once

#include "DockingGeometry.h"

#include <QDockWidget>
#include <QPointer>
#include <optional>
#include <vector>

class QMainWindow;
class QPainter;
class CDockingDragLine;
class CDockingSurface;

// A resizable docking bar without caption. It sits on the main window's dock layout (which
// keeps the rows of bars and floats them) and adds a remembered size per docking state,
// minimum sizes, sizing edges on the outer side and between bars of a row, and a drag line
// that shows where a dragged edge will go when windows are not dragged with their contents.
//
// The bar's window is the dock widget; its frame is drawn by two surfaces: the title bar
// (the caption strip, or just the top edge here) and the body that holds the client window
// inside the edges. A floating bar has the window system's frame and none of its own.
class CDockingControl : public QDockWidget
{
    Q_OBJECT
public:
    explicit CDockingControl(QWidget* parent = nullptr);
    ~CDockingControl() override;

    // Makes the bar a dock widget of the frame named by its control id; `style` gives the bar
    // style bits. The sized form first sets all three remembered sizes.
    virtual bool CreateBar(const QString& title, QMainWindow* frame, int id, unsigned style);
    virtual bool CreateBar(const QString& title, QMainWindow* frame, QSize defaultSize, bool flag, int id,
                           unsigned style);
    virtual void SetDockedSizeLimits(int maxVertWidth, int minVertWidth, int maxHorzHeight,
                                     int minHorzHeight);
    virtual void BeginEdgeDrag(int hit, QPoint cursor);
    virtual void EndEdgeDrag();
    virtual void DragEdgeTo(QPoint cursor);
    virtual void ToggleDragLine();
    // Paints the decoration inside the frame around `client` (bar coordinates).
    virtual void PaintCaptionArea(QPainter& painter, const QRect& client);
    virtual docking::ClientArea ComputeClientArea(const QRect& window, docking::DockSide side);
    virtual void LayOutRow();
    virtual bool ShowsCaption() const { return false; }

    // The window that fills the client area while the child-sizing style is on.
    void SetClientWindow(QWidget* child);
    QWidget* ClientWindow() const { return m_client; }

    docking::DockSide GetDockSide() const { return m_dockSide; }
    bool IsHorizontalBar() const { return docking::IsHorizontal(m_dockSide); }
    unsigned BarStyle() const { return m_barStyle; }
    void SetBarStyle(unsigned style);
    // The client area and the close box, in bar coordinates, as last computed.
    QRect ClientRect() const { return m_clientRect; }
    std::optional<QPoint> CloseBoxPos() const { return m_closeBox; }
    int HitTest(QPoint barPoint) const;

    QSize HorzSize() const { return m_horzSize; }
    QSize VertSize() const { return m_vertSize; }
    QSize FloatSize() const { return m_floatSize; }
    QSize MinHorzSize() const { return m_minHorzSize; }
    QSize MinVertSize() const { return m_minVertSize; }
    QSize MinFloatSize() const { return m_minFloatSize; }
    bool IsDragging() const { return m_dragging; }
    bool FullWindowDrag() const { return m_fullWindowDrag; }
    // The desktop setting changed: read it again.
    void OnSettingChange();
    // Between docked and floating.
    void ToggleDocking();
    // The bar's size in a docked row, as the dock layout is told it.
    QSize CalcFixedLayout(bool horizontal) const;
    QWidget* DragLine() const;

signals:
    // The bar was shown or hidden by itself (not with its window).
    void ShownChanged(bool shown);

protected:
    friend class CDockingSurface;

    // Mouse events of the frame's surfaces; true when the bar handled the event.
    virtual bool OnSurfaceMouse(CDockingSurface* surface, QMouseEvent* event);
    virtual void OnSurfaceLeave() {}
    // Background, then the caption area.
    void PaintNonClient(QPainter& painter);
    QSize BodySizeHint(bool minimum) const;
    void SizeClientWindow();
    // Frame calculation: the edges, the client area and the two surfaces' share of it.
    void RecalcFrame();
    void RepaintFrame();
    CDockingSurface* Caption() const { return m_caption; }
    QMainWindow* Frame() const { return m_frame; }

    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The visible bars of this family in this bar's row, in order; `self` gets this bar's index.
    std::vector<CDockingControl*> RowBars(int* self) const;
    docking::DragBar AsDragBar() const;
    // Where the bar is now, whether or not it has been told yet.
    docking::DockSide CurrentSide() const;
    void UpdateDockSide();
    void UpdateTitleWidget();
    void ApplyRowSizes();
    // A press on the frame's own separator beside this bar counts as one on the edge it borders.
    int SeparatorEdgeAt(QPoint framePoint) const;
    QRect DragLineRect() const;
    int FreeLengthAcrossRow() const;

    unsigned m_barStyle = 0;
    int m_dragEdge = docking::kHitNowhere;
    QSize m_horzSize{200, 200};
    QSize m_vertSize{200, 200};
    QSize m_floatSize{200, 200};
    QSize m_minHorzSize{33, 32};
    QSize m_minVertSize{33, 32};
    QSize m_minFloatSize{37, 32};
    int m_dragMin = 0;
    int m_dragMax = 0;
    int m_dragPos = 0;
    int m_dragOffset = 0;
    bool m_dragging = false;
    bool m_fullWindowDrag = true;
    docking::DockSide m_dockSide = docking::DockSide::None;
    int m_edgeWidth = docking::kEdgeWidth;
    int m_maxVertWidth = 0;
    int m_minVertWidth = 0;
    int m_maxHorzHeight = 0;
    int m_minHorzHeight = 0;

    QMainWindow* m_frame = nullptr;
    CDockingSurface* m_caption;
    CDockingSurface* m_body;
    QWidget* m_client = nullptr;
    QRect m_clientRect;
    std::optional<QPoint> m_closeBox;
    // What an edge drag started from: the row's bars and their sizes then.
    int m_dragStart = 0;
    std::vector<QPointer<CDockingControl>> m_dragRow;
    std::vector<docking::DragBar> m_dragRowSizes;
    int m_dragSelf = 0;
    QPointer<QWidget> m_grabber;
    QPointer<CDockingDragLine> m_dragLine;
    bool m_lineShown = false;
};
