/*
 * Makes a QDockWidget bar that draws its own caption and body surfaces, keeps separate remembered
 * sizes for docked-horizontal, docked-vertical and floating states, and lets the user drag its
 * edges to resize it and the other bars in its row. CreateBar ties the bar to a QMainWindow frame
 * and filters the frame's events, so the frame's own separators beside the bar start the same edge
 * drag as the bar's edges. Mouse events from the surfaces (OnSurfaceMouse) and from the frame
 * (eventFilter) drive BeginEdgeDrag, DragEdgeTo and EndEdgeDrag. During a drag either a drag line
 * is moved over the frame, or with full-window drag the row is laid out at every move. Side
 * changes pass through UpdateDockSide and RecalcFrame, which recompute the edge bits, the client
 * rectangle and the body margins.
 */
#include "CDockingControl.h"

#include "CDockingDragLine.h"
#include "CDockingSurface.h"
#include "platform/FullWindowDrag.h"
#include "res/ControlId.h"

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <algorithm>

using namespace docking;

namespace {

// Any area other than the four sides, such as no dock area at all, gives DockSide::None.
DockSide SideOfArea(Qt::DockWidgetArea area)
{
    switch (area) {
    case Qt::LeftDockWidgetArea:
        return DockSide::Left;
    case Qt::RightDockWidgetArea:
        return DockSide::Right;
    case Qt::TopDockWidgetArea:
        return DockSide::Top;
    case Qt::BottomDockWidgetArea:
        return DockSide::Bottom;
    default:
        return DockSide::None;
    }
}

// Left and right edges follow the cursor's x coordinate; top and bottom edges follow its y
// coordinate.
bool AlongX(unsigned edge)
{
    return edge == kEdgeLeft || edge == kEdgeRight;
}

} // namespace

CDockingControl::CDockingControl(QWidget* parent) : QDockWidget(parent)
{
    m_caption = new CDockingSurface(this, CDockingSurface::Role::Caption);
    m_body = new CDockingSurface(this, CDockingSurface::Role::Body);
    setWidget(m_body);
    setTitleBarWidget(m_caption);
    // Closable for the floating frame's close button; docked, the close box is the bar's own.
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                QDockWidget::DockWidgetFloatable);
    m_fullWindowDrag = platform::GetFullWindowDrag();
    // The side is updated at once, but the title widget swap is queued to the event loop, where
    // UpdateTitleWidget waits until the mouse is released.
    connect(this, &QDockWidget::topLevelChanged, this, [this] {
        UpdateDockSide();
        // After the move that floated or docked the bar has let go of the mouse.
        QTimer::singleShot(0, this, [this] { UpdateTitleWidget(); });
    });
    connect(this, &QDockWidget::dockLocationChanged, this, [this] { UpdateDockSide(); });
}

// The drag line is a child of the frame rather than of this bar, so it is deleted here explicitly.
CDockingControl::~CDockingControl()
{
    if (m_frame)
        m_frame->removeEventFilter(this);
    delete m_dragLine;
}

// A null frame returns false and changes nothing. Installing the filter routes the frame's mouse
// and deactivation events to eventFilter for separator drags.
bool CDockingControl::CreateBar(const QString& title, QMainWindow* frame, int id, unsigned style)
{
    if (!frame)
        return false;
    m_frame = frame;
    if (parentWidget() != frame)
        setParent(frame);
    setWindowTitle(title);
    res::SetControlId(this, id);
    // Only the edge bits and kSizeChildToClient are kept from the style; RecalcFrame overwrites
    // the edge bits later.
    m_barStyle = style & (kEdgeBits | kSizeChildToClient);
    m_fullWindowDrag = platform::GetFullWindowDrag();
    frame->installEventFilter(this);
    return true;
}

// Seeds all three remembered sizes with defaultSize before the common setup; the bool argument is
// not used.
bool CDockingControl::CreateBar(const QString& title, QMainWindow* frame, QSize defaultSize, bool, int id,
                                unsigned style)
{
    m_horzSize = m_vertSize = m_floatSize = defaultSize;
    return CreateBar(title, frame, id, style);
}

// These limits bound DragThickness in DragEdgeTo. The vertical width limits apply to left/right
// docks and the horizontal height limits to top/bottom docks.
void CDockingControl::SetDockedSizeLimits(int maxVertWidth, int minVertWidth, int maxHorzHeight,
                                          int minHorzHeight)
{
    m_maxVertWidth = maxVertWidth;
    m_minVertWidth = minVertWidth;
    m_maxHorzHeight = maxHorzHeight;
    m_minHorzHeight = minHorzHeight;
}

// Unlike CreateBar, the whole style is stored unmasked.
void CDockingControl::SetBarStyle(unsigned style)
{
    m_barStyle = style;
    SizeClientWindow();
}

// The child is reparented into the body surface. A null child only re-runs the sizing.
void CDockingControl::SetClientWindow(QWidget* child)
{
    m_client = child;
    if (child) {
        child->setParent(m_body);
        child->show();
    }
    SizeClientWindow();
}

// The body's contentsRect is the body minus the margins RecalcFrame set, so the client fills
// exactly the computed client area.
void CDockingControl::SizeClientWindow()
{
    if (m_client && (m_barStyle & kSizeChildToClient))
        m_client->setGeometry(m_body->contentsRect());
}

void CDockingControl::OnSettingChange()
{
    m_fullWindowDrag = platform::GetFullWindowDrag();
}

// Only flips the floating state; the topLevelChanged connection does the side and title updates.
void CDockingControl::ToggleDocking()
{
    setFloating(!isFloating());
}

QWidget* CDockingControl::DragLine() const
{
    return m_dragLine;
}

// ---- frame calculation and painting ----

docking::DockSide CDockingControl::CurrentSide() const
{
    // Floating is tested first, and a bar with no frame reads as None.
    if (isFloating())
        return DockSide::Floating;
    if (m_frame)
        return SideOfArea(m_frame->dockWidgetArea(const_cast<CDockingControl*>(this)));
    return DockSide::None;
}

void CDockingControl::UpdateDockSide()
{
    const docking::DockSide side = CurrentSide();
    if (side != m_dockSide) {
        // A top or bottom bar is horizontal, so its title bar is turned vertical; the flag is
        // cleared again for left/right and undocked sides.
        m_dockSide = side;
        // A bar docked at the top or bottom has its caption at its left.
        setFeatures(features().setFlag(QDockWidget::DockWidgetVerticalTitleBar, IsHorizontal(side)));
    }
    RecalcFrame();
}

void CDockingControl::UpdateTitleWidget()
{
    // While any button is held, this re-checks every 50 ms, so the title widget is never swapped
    // in the middle of a drag or move.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) {
        QTimer::singleShot(50, this, [this] { UpdateTitleWidget(); });
        return;
    }
    UpdateDockSide();
    // A floating bar lives in the window system's frame, which gives the caption, the close
    // button and the corners to size it by; it shows none of its own.
    if (isFloating() && titleBarWidget() == m_caption) {
        setTitleBarWidget(nullptr);
        // The floating window is given its remembered floating size, grown to at least the minimum
        // floating size.
        resize(m_floatSize.expandedTo(m_minFloatSize));
    } else if (!isFloating() && titleBarWidget() != m_caption) {
        setTitleBarWidget(m_caption);
    }
    RecalcFrame();
}

docking::ClientArea CDockingControl::ComputeClientArea(const QRect& window, docking::DockSide side)
{
    return docking::ComputeClientArea(window, side, m_barStyle & kEdgeBits, ShowsCaption());
}

// The edge bits are first set from the bar's place in its row, then replaced by whatever
// ComputeClientArea returns for them.
void CDockingControl::RecalcFrame()
{
    int self = 0;
    const std::vector<CDockingControl*> row = RowBars(&self);
    m_barStyle = (m_barStyle & ~kEdgeBits) | RowEdgeBits(m_dockSide, self, static_cast<int>(row.size()));
    const QRect window = rect();
    const ClientArea area = ComputeClientArea(window, m_dockSide);
    m_barStyle = (m_barStyle & ~kEdgeBits) | area.edges;
    m_clientRect = area.client;
    m_closeBox = area.closeBox;

    QPoint bodyAt;
    if (IsDocked(m_dockSide)) {
        // The caption lies along the bar's start, at the left for horizontal docks and at the top
        // for vertical ones, so the client's inset on that side is the caption's thickness.
        const int thickness = IsHorizontal(m_dockSide) ? area.client.left() : area.client.top();
        m_caption->SetThickness(thickness);
        bodyAt = IsHorizontal(m_dockSide) ? QPoint(thickness, 0) : QPoint(0, thickness);
    }
    // Margins are relative to where the body starts, after the caption. Example: a horizontal bar
    // 300x40 with client (12,3) size 285x34 gives thickness 12, body at x 12, and margins 0, 3, 3,
    // 3.
    m_body->setContentsMargins(area.client.left() - bodyAt.x(), area.client.top() - bodyAt.y(),
                               window.width() - area.client.left() - area.client.width(),
                               window.height() - area.client.top() - area.client.height());
    SizeClientWindow();
    RepaintFrame();
}

void CDockingControl::RepaintFrame()
{
    m_caption->update();
    m_body->update();
}

void CDockingControl::PaintNonClient(QPainter& painter)
{
    // PaintCaptionArea is empty here, so by default only the button-coloured fill is drawn.
    painter.fillRect(rect(), palette().color(QPalette::Button));
    PaintCaptionArea(painter, m_clientRect);
}

void CDockingControl::PaintCaptionArea(QPainter&, const QRect&) {}

QSize CDockingControl::BodySizeHint(bool minimum) const
{
    QSize size;
    // Floating or undocked bars use the floating sizes. Docked bars use the fixed layout, or the
    // minimum when minimum is asked.
    if (!IsDocked(m_dockSide)) {
        size = minimum ? m_minFloatSize : m_floatSize.expandedTo(m_minFloatSize);
    } else {
        const bool horizontal = IsHorizontal(m_dockSide);
        size = minimum ? (horizontal ? m_minHorzSize : m_minVertSize) : CalcFixedLayout(horizontal);
        // The caption's hint width is taken off the length along the row. Example: a 300x40
        // horizontal layout with a 12-wide caption gives a body of 288x40; a negative result is
        // clamped to 0.
        const int caption = m_caption->sizeHint().width();
        if (horizontal)
            size.rwidth() -= caption;
        else
            size.rheight() -= caption;
    }
    return size.expandedTo(QSize(0, 0));
}

int CDockingControl::HitTest(QPoint barPoint) const
{
    // The close box takes part in hit testing only while the caption is shown.
    return docking::HitTest(barPoint, rect(), m_barStyle & kEdgeBits, m_dockSide,
                            ShowsCaption() ? m_closeBox : std::nullopt);
}

// ---- rows ----

std::vector<CDockingControl*> CDockingControl::RowBars(int* self) const
{
    *self = 0;
    // Undocked, floating or frameless bars form a row of one, with this bar at index 0.
    if (!m_frame || !IsDocked(m_dockSide))
        return {const_cast<CDockingControl*>(this)};
    const Qt::DockWidgetArea area = m_frame->dockWidgetArea(const_cast<CDockingControl*>(this));
    const bool horizontal = IsHorizontal(m_dockSide);
    const QRect mine = geometry();
    std::vector<CDockingControl*> row;
    for (CDockingControl* bar : m_frame->findChildren<CDockingControl*>(Qt::FindDirectChildrenOnly)) {
        // Other bars count only when visible, docked, and in the same dock area; this bar itself
        // is always kept.
        if (bar != this && (bar->isHidden() || bar->isFloating() || m_frame->dockWidgetArea(bar) != area))
            continue;
        // One row: the bars that share this bar's span across the row.
        const QRect g = bar->geometry();
        // Spans must overlap strictly, so a bar that only touches this one at an edge starts a
        // different row.
        const bool shares = horizontal ? g.top() < mine.bottom() && mine.top() < g.bottom()
                                       : g.left() < mine.right() && mine.left() < g.right();
        if (bar == this || shares)
            row.push_back(bar);
    }
    // Bars are ordered along the row, and self is this bar's index after sorting.
    std::sort(row.begin(), row.end(), [horizontal](const CDockingControl* a, const CDockingControl* b) {
        return horizontal ? a->x() < b->x() : a->y() < b->y();
    });
    *self = static_cast<int>(std::find(row.begin(), row.end(), this) - row.begin());
    return row;
}

// Length is measured along the row and thickness across it, each with its minimum; for a top or
// bottom dock the length is the width.
docking::DragBar CDockingControl::AsDragBar() const
{
    const bool horizontal = IsHorizontal(m_dockSide);
    const QSize minimum = horizontal ? m_minHorzSize : m_minVertSize;
    if (horizontal)
        return {width(), minimum.width(), height(), minimum.height()};
    return {height(), minimum.height(), width(), minimum.width()};
}

QSize CDockingControl::CalcFixedLayout(bool horizontal) const
{
    return FixedSize(horizontal, {m_horzSize, m_minHorzSize}, {m_vertSize, m_minVertSize});
}

void CDockingControl::LayOutRow()
{
    // The frame's dock layout places the bars; it is handed the row's remembered sizes.
    QMetaObject::invokeMethod(
        this, [this] { ApplyRowSizes(); }, Qt::QueuedConnection);
}

void CDockingControl::ApplyRowSizes()
{
    if (!m_frame || !IsDocked(m_dockSide))
        return;
    int self = 0;
    const std::vector<CDockingControl*> row = RowBars(&self);
    const bool horizontal = IsHorizontal(m_dockSide);
    QList<QDockWidget*> docks;
    QList<int> thickness;
    QList<int> lengths;
    for (CDockingControl* bar : row) {
        docks.append(bar);
        thickness.append(horizontal ? bar->m_horzSize.height() : bar->m_vertSize.width());
        lengths.append(horizontal ? bar->m_horzSize.width() : bar->m_vertSize.height());
    }
    // Thickness is applied to every bar in the row. Lengths are applied only when the row has more
    // than one bar, since a lone bar's length is the dock area's.
    m_frame->resizeDocks(docks, thickness, horizontal ? Qt::Vertical : Qt::Horizontal);
    if (row.size() > 1)
        m_frame->resizeDocks(docks, lengths, horizontal ? Qt::Horizontal : Qt::Vertical);
}

int CDockingControl::FreeLengthAcrossRow() const
{
    // The central widget's extent across the row bounds how far a thickness drag can grow; with no
    // central widget it is 0.
    const QWidget* central = m_frame ? m_frame->centralWidget() : nullptr;
    if (!central)
        return 0;
    return IsHorizontal(m_dockSide) ? central->height() : central->width();
}

// ---- edge drag ----

void CDockingControl::BeginEdgeDrag(int hit, QPoint cursor)
{
    const unsigned edge = EdgeBitOfHit(hit);
    // Only hits on an edge start a drag, and a drag already in progress is never restarted.
    if (!edge || m_dragging)
        return;
    // The mouse stays with the widget that was pressed (m_grabber) until the button is let go.
    // The line inverts what is on screen: what is due to be painted is painted first.
    if (!m_fullWindowDrag)
        repaint();
    m_dragEdge = hit;
    m_dragging = true;
    // m_dragOffset is the cursor's distance from the edge strip's centre. Example: cursor x 202
    // with the strip centred at 200 gives offset 2, so the line is drawn centred at m_dragPos - 2,
    // where the strip was.
    m_dragPos = AlongX(edge) ? cursor.x() : cursor.y();
    const QRect strip =
        EdgeStrip(QRect(mapToGlobal(QPoint(0, 0)), size()), m_barStyle & kEdgeBits, edge, m_dockSide);
    const QPoint middle = strip.isEmpty() ? cursor : strip.center();
    m_dragOffset = m_dragPos - (AlongX(edge) ? middle.x() : middle.y());

    // The row and its sizes are snapshotted once; every later size is computed from this snapshot
    // and the distance from m_dragStart.
    const std::vector<CDockingControl*> row = RowBars(&m_dragSelf);
    m_dragRow.clear();
    m_dragRowSizes.clear();
    for (CDockingControl* bar : row) {
        m_dragRow.emplace_back(bar);
        m_dragRowSizes.push_back(bar->AsDragBar());
    }
    // These bounds are the clamp applied to every later cursor position.
    const DragBounds bounds =
        EdgeDragBounds(m_dragRowSizes, m_dragSelf, edge, m_dockSide, m_dragPos, FreeLengthAcrossRow());
    m_dragMin = bounds.minimum;
    m_dragMax = bounds.maximum;
    m_dragStart = m_dragPos;
    // The first toggle shows the drag line at the starting position.
    ToggleDragLine();
}

void CDockingControl::DragEdgeTo(QPoint cursor)
{
    if (!m_dragging)
        return;
    const unsigned edge = EdgeBitOfHit(m_dragEdge);
    // Positions outside the bounds are clamped, and an unchanged position does no work.
    const int position = std::clamp(AlongX(edge) ? cursor.x() : cursor.y(), m_dragMin, m_dragMax);
    if (position == m_dragPos)
        return;
    // The line is hidden at the old position here and shown again at the new one after the sizes
    // change.
    ToggleDragLine();
    m_dragPos = position;
    // Measured from where the drag began, so a limit reached on the way costs nothing back.
    const int diff = m_dragPos - m_dragStart;
    const bool horizontal = IsHorizontal(m_dockSide);
    // Dragging an edge between bars in the row redistributes the lengths of the row's bars. Any
    // other edge sets one thickness shared by the whole row.
    if (IsRowEdge(m_dockSide, edge)) {
        const std::vector<int> lengths = DistributeEdgeDrag(m_dragRowSizes, m_dragSelf, edge, diff);
        for (std::size_t i = 0; i < m_dragRow.size(); ++i)
            if (CDockingControl* bar = m_dragRow[i])
                (horizontal ? bar->m_horzSize.rwidth() : bar->m_vertSize.rheight()) = lengths[i];
    } else {
        int thickestMinimum = 0;
        for (const DragBar& bar : m_dragRowSizes)
            thickestMinimum = std::max(thickestMinimum, bar.minThickness);
        // The thickness never drops below the largest minimum thickness in the row, so no bar in
        // the row is squeezed under its own minimum.
        const int thickness = DragThickness(m_dragRowSizes[m_dragSelf].thickness, edge, diff,
                                            horizontal ? m_minHorzHeight : m_minVertWidth,
                                            horizontal ? m_maxHorzHeight : m_maxVertWidth, thickestMinimum);
        // The row holds QPointers, so a bar destroyed during the drag is skipped.
        for (const QPointer<CDockingControl>& bar : m_dragRow)
            if (bar)
                (horizontal ? bar->m_horzSize.rheight() : bar->m_vertSize.rwidth()) = thickness;
    }
    ToggleDragLine();
    // With full-window drag the layout follows each move; otherwise the sizes are applied once, in
    // EndEdgeDrag.
    if (m_fullWindowDrag)
        LayOutRow();
}

void CDockingControl::EndEdgeDrag()
{
    if (!m_dragging)
        return;
    // Cancelling with the right button also keeps the sizes already dragged, since they are stored
    // as the drag moves and laid out below.
    if (m_lineShown)
        ToggleDragLine();
    m_dragging = false;
    m_grabber = nullptr;
    m_dragRow.clear();
    LayOutRow();
}

QRect CDockingControl::DragLineRect() const
{
    const unsigned edge = EdgeBitOfHit(m_dragEdge);
    // Built in frame coordinates, because the drag line is a child of the frame.
    QRect strip =
        EdgeStrip(QRect(mapTo(m_frame, QPoint(0, 0)), size()), m_barStyle & kEdgeBits, edge, m_dockSide);
    const bool horizontal = IsHorizontal(m_dockSide);
    // A thickness edge's line spans the union of all visible docked bars in this dock area.
    if (!IsRowEdge(m_dockSide, edge)) {
        // Across the whole dock area, a pixel short at each end.
        QRect dock;
        const Qt::DockWidgetArea area = m_frame->dockWidgetArea(const_cast<CDockingControl*>(this));
        for (QDockWidget* bar : m_frame->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
            if (!bar->isHidden() && !bar->isFloating() && m_frame->dockWidgetArea(bar) == area)
                dock |= bar->geometry();
        if (horizontal) {
            strip.setLeft(dock.left() + 1);
            strip.setRight(dock.right() - 1);
        } else {
            strip.setTop(dock.top() + 1);
            strip.setBottom(dock.bottom() - 1);
        }
    }
    // m_dragPos is a global coordinate; the strip is centred on it once it is mapped into the
    // frame.
    const int centre = m_dragPos - m_dragOffset;
    if (AlongX(edge))
        strip.moveLeft(m_frame->mapFromGlobal(QPoint(centre, 0)).x() - strip.width() / 2);
    else
        strip.moveTop(m_frame->mapFromGlobal(QPoint(0, centre)).y() - strip.height() / 2);
    return strip;
}

void CDockingControl::ToggleDragLine()
{
    // Full-window drag shows no line. The line widget is created lazily, and each call alternates
    // between hiding and showing it.
    if (m_fullWindowDrag || !m_frame)
        return;
    if (!m_dragLine)
        m_dragLine = new CDockingDragLine(m_frame);
    if (m_lineShown) {
        m_dragLine->hide();
        m_lineShown = false;
        return;
    }
    m_dragLine->setGeometry(DragLineRect());
    m_dragLine->raise();
    m_dragLine->show();
    m_lineShown = true;
}

int CDockingControl::SeparatorEdgeAt(QPoint framePoint) const
{
    // A point over any child widget is not on a separator, since the separators are the frame's
    // gaps between its widgets.
    if (!IsDocked(m_dockSide) || isHidden() || m_frame->childAt(framePoint))
        return kHitNowhere;
    const QRect g = geometry();
    // The separator strips are the style's separator width, lying just outside the bar's geometry.
    const int extent = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, m_frame);
    const QRect right(g.right() + 1, g.top(), extent, g.height());
    const QRect left(g.left() - extent, g.top(), extent, g.height());
    const QRect below(g.left(), g.bottom() + 1, g.width(), extent);
    const QRect above(g.left(), g.top() - extent, g.width(), extent);
    const unsigned edges = m_barStyle & kEdgeBits;
    // First checked is the separator between the dock and the central area, which is the edge
    // opposite the bar's side.
    switch (m_dockSide) {
    case DockSide::Left:
        if (right.contains(framePoint))
            return kHitRight;
        break;
    case DockSide::Right:
        if (left.contains(framePoint))
            return kHitLeft;
        break;
    case DockSide::Top:
        if (below.contains(framePoint))
            return kHitBottom;
        break;
    case DockSide::Bottom:
        if (above.contains(framePoint))
            return kHitTop;
        break;
    default:
        break;
    }
    // The separator after this bar in its row.
    if ((edges & kEdgeBottom) && IsVertical(m_dockSide) && below.contains(framePoint))
        return kHitBottom;
    if ((edges & kEdgeRight) && IsHorizontal(m_dockSide) && right.contains(framePoint))
        return kHitRight;
    return kHitNowhere;
}

// ---- events ----

bool CDockingControl::OnSurfaceMouse(CDockingSurface* surface, QMouseEvent* event)
{
    const QPoint point = surface->mapTo(this, event->position().toPoint());
    const QPoint global = event->globalPosition().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // During a drag every press is consumed; only the right button ends it.
        if (m_dragging) {
            if (event->button() == Qt::RightButton)
                EndEdgeDrag();
            return true;
        }
        if (event->button() == Qt::LeftButton && IsDocked(m_dockSide)) {
            const int hit = HitTest(point);
            if (EdgeBitOfHit(hit)) {
                m_grabber = surface;
                BeginEdgeDrag(hit, global);
                return true;
            }
        }
        return false;
    case QEvent::MouseMove: {
        if (m_dragging) {
            DragEdgeTo(global);
            return true;
        }
        // Away from a docked edge the cursor is reset, and the move is left to the dock widget.
        const unsigned edge = IsDocked(m_dockSide) ? EdgeBitOfHit(HitTest(point)) : 0;
        if (edge)
            surface->setCursor(AlongX(edge) ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        else
            surface->unsetCursor();
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            if (event->button() == Qt::LeftButton)
                EndEdgeDrag();
            return true;
        }
        return false;
    case QEvent::MouseButtonDblClick:
        // During a drag a double-click is consumed; one made with another button is not.
        if (m_dragging || event->button() != Qt::LeftButton)
            return m_dragging;
        // Double-clicks outside the client area, such as on an edge, are consumed so they do not
        // float or dock the bar.
        if (HitTest(point) != kHitClient)
            return true;
        // The caption's double-click is the dock widget's own: it toggles the same way.
        if (surface == m_body) {
            ToggleDocking();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool CDockingControl::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShowToParent:
        emit ShownChanged(true);
        break;
    case QEvent::HideToParent:
        // A drag is ended before the bar is hidden, so no drag line is left on the frame.
        EndEdgeDrag();
        emit ShownChanged(false);
        break;
    case QEvent::WindowTitleChange:
        RepaintFrame();
        break;
    default:
        break;
    }
    return QDockWidget::event(event);
}

void CDockingControl::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    // The size is remembered for the current state only outside drags, whose sizes DragEdgeTo sets
    // directly.
    RecalcFrame();
    // Floating or docking resizes the bar before it is told of its new side: that size
    // belongs to neither state.
    if (m_dragging || CurrentSide() != m_dockSide)
        return;
    if (IsHorizontal(m_dockSide))
        m_horzSize = size();
    else if (IsVertical(m_dockSide))
        m_vertSize = size();
    else if (m_dockSide == DockSide::Floating)
        m_floatSize = size();
}

bool CDockingControl::eventFilter(QObject* watched, QEvent* event)
{
    // Only the frame's events are handled here; every event still goes on to QDockWidget unless it
    // is consumed.
    if (watched != m_frame)
        return QDockWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_dragging) {
            if (mouse->button() == Qt::RightButton)
                EndEdgeDrag();
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            break;
        // The frame's own separator beside the bar sizes it as the edge it borders does.
        const int hit = SeparatorEdgeAt(mouse->position().toPoint());
        if (hit != kHitNowhere) {
            m_grabber = m_frame;
            BeginEdgeDrag(hit, mouse->globalPosition().toPoint());
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        // Moves and releases are taken only for drags that began on a frame separator; drags begun
        // on the bar's surfaces are handled in OnSurfaceMouse.
        if (m_dragging && m_grabber == m_frame) {
            DragEdgeTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging && m_grabber == m_frame) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                EndEdgeDrag();
            return true;
        }
        break;
    // Losing activation ends the drag, so it never waits for a release that will not arrive.
    case QEvent::WindowDeactivate:
        // Another window took the mouse.
        EndEdgeDrag();
        break;
    default:
        break;
    }
    return QDockWidget::eventFilter(watched, event);
}
