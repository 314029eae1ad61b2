/*
 * Pure geometry for docking bars, with no state kept between calls. RowEdgeBits gives a bar's
 * edges from its place in a row. ComputeClientArea adds the outer edge, places the close box and
 * yields the client rectangle. Its edges and close box feed HitTest, which checks the EdgeStrip of
 * each edge. For dragging, EdgeDragBounds limits the dragged edge's position. DistributeEdgeDrag
 * then shares a drag between the edge's bars, and DragThickness resizes a bar whose outer edge
 * moved.
 */
#include "DockingGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace docking {

bool IsHorizontal(DockSide side)
{
    return side == DockSide::Top || side == DockSide::Bottom;
}

bool IsVertical(DockSide side)
{
    return side == DockSide::Left || side == DockSide::Right;
}

bool IsDocked(DockSide side)
{
    return IsHorizontal(side) || IsVertical(side);
}

unsigned EdgeBitOfHit(int hit)
{
    switch (hit) {
    case kHitLeft:
        return kEdgeLeft;
    case kHitRight:
        return kEdgeRight;
    case kHitTop:
        return kEdgeTop;
    case kHitBottom:
        return kEdgeBottom;
    default:
        return 0;
    }
}

// Only a single edge bit maps back to a hit code; a combination such as kEdgeLeft | kEdgeTop gives
// kHitNowhere.
int HitOfEdgeBit(unsigned edge)
{
    switch (edge) {
    case kEdgeLeft:
        return kHitLeft;
    case kEdgeRight:
        return kHitRight;
    case kEdgeTop:
        return kHitTop;
    case kEdgeBottom:
        return kHitBottom;
    default:
        return kHitNowhere;
    }
}

// For a Top bar at index 0, 1 and 2 of a row of 3, this gives kEdgeRight, kEdgeLeft | kEdgeRight
// and kEdgeLeft; a row of one gets none, and an index past the end gets only the row-start edge.
unsigned RowEdgeBits(DockSide side, int index, int count)
{
    if (!IsDocked(side) || index < 0)
        return 0;
    const bool horizontal = IsHorizontal(side);
    unsigned edges = 0;
    if (index > 0)
        edges |= horizontal ? kEdgeLeft : kEdgeTop;
    if (index < count - 1)
        edges |= horizontal ? kEdgeRight : kEdgeBottom;
    return edges;
}

ClientArea ComputeClientArea(QRect window, DockSide side, unsigned rowEdges, bool caption)
{
    ClientArea area;
    const bool docked = IsDocked(side);
    // A floating bar is inset by 3 on the left, right and bottom, but its top is still inset by
    // kEdgeWidth. For a Top bar with window (0,0) 100x40 and no caption, the client is (5,5)
    // 90x30.
    const int inset = docked ? kEdgeWidth : 3;
    // Right and bottom as exclusive coordinates, as the arithmetic below counts them.
    int left = window.left() + inset;
    int top = window.top() + kEdgeWidth;
    int right = window.left() + window.width() - inset;
    int bottom = window.top() + window.height() - inset;
    // A floating bar has no sizing edges of its own: its frame sizes it.
    area.edges = docked ? rowEdges & kEdgeBits : 0;
    // The outer edge is the side facing away from the frame border the bar is docked to; Floating
    // and None get none.
    switch (side) {
    case DockSide::Top:
        area.edges |= kEdgeBottom;
        break;
    case DockSide::Left:
        area.edges |= kEdgeRight;
        break;
    case DockSide::Right:
        area.edges |= kEdgeLeft;
        break;
    case DockSide::Bottom:
        area.edges |= kEdgeTop;
        break;
    default:
        break;
    }
    // With left = 5, a horizontal bar's close box sits at x = 5 + 12 - 13 = 4 (a vertical bar's
    // sits at y = top - 1), then stored relative to the window's corner for HitTest.
    if (caption && docked) {
        QPoint box;
        if (IsHorizontal(side)) {
            box = QPoint(left + kCaptionWidth - 13, top);
            left += kCaptionWidth;
        } else {
            box = QPoint(right - kCaptionWidth, top + kCaptionWidth - 13);
            top += kCaptionWidth;
        }
        area.closeBox = box - window.topLeft();
    }
    // A window smaller than its insets gives an empty client rather than a negative size.
    area.client = QRect(QPoint(left, top), QSize(std::max(0, right - left), std::max(0, bottom - top)));
    return area;
}

QRect EdgeStrip(QRect window, unsigned edges, unsigned edge, DockSide side)
{
    if (!(edges & edge))
        return {};
    const bool horizontal = IsHorizontal(side);
    QRect strip = window;
    switch (edge) {
    case kEdgeLeft:
        strip.setWidth(kEdgeWidth);
        break;
    case kEdgeRight:
        strip.setLeft(window.left() + window.width() - kEdgeWidth);
        break;
    case kEdgeTop:
        strip.setHeight(kEdgeWidth);
        break;
    case kEdgeBottom:
        strip.setTop(window.top() + window.height() - kEdgeWidth);
        break;
    default:
        return {};
    }
    // Along the row, an edge across it stops short of the corners.
    const bool acrossRow = (edge == kEdgeTop || edge == kEdgeBottom) ? !horizontal : horizontal;
    if (acrossRow) {
        if (edge == kEdgeTop || edge == kEdgeBottom)
            strip.adjust(kEdgeWidth, 0, -kEdgeWidth, 0);
        else
            strip.adjust(0, kEdgeWidth, 0, -kEdgeWidth);
    }
    return strip;
}

int HitTest(QPoint point, QRect window, unsigned edges, DockSide side, std::optional<QPoint> closeBox)
{
    if (!IsDocked(side))
        return kHitClient;
    // The first strip containing the point wins, and edges are tried before the close box, so
    // where the two overlap the edge is reported.
    for (unsigned edge : {kEdgeLeft, kEdgeTop, kEdgeRight, kEdgeBottom}) {
        const QRect strip = EdgeStrip(window, edges, edge, side);
        if (!strip.isEmpty() && strip.contains(point))
            return HitOfEdgeBit(edge);
    }
    if (closeBox && QRect(window.topLeft() + *closeBox, QSize(kCloseBoxSize, kCloseBoxSize)).contains(point))
        return kHitClose;
    return kHitClient;
}

// expandedTo raises each dimension on its own: size 200x50 with minimum 100x80 answers 200x80.
QSize FixedSize(bool horizontal, const SizePair& horz, const SizePair& vert)
{
    const SizePair& pair = horizontal ? horz : vert;
    return pair.size.expandedTo(pair.minimum);
}

bool IsRowEdge(DockSide side, unsigned edge)
{
    if (IsHorizontal(side))
        return edge == kEdgeLeft || edge == kEdgeRight;
    return edge == kEdgeTop || edge == kEdgeBottom;
}

DragBounds EdgeDragBounds(const std::vector<DragBar>& row, int self, unsigned edge, DockSide side,
                          int position, int freeLength)
{
    // Along the row, each bar's spare length (never negative) widens the lower bound if it lies
    // before the edge, else the upper. Lengths 100, 80, 60 with minimums of 50, self 1 and its
    // right edge give [position - 80, position + 10].
    DragBounds bounds{position, position};
    const int count = static_cast<int>(row.size());
    if (IsRowEdge(side, edge)) {
        // The first bar after the edge.
        const int after = (edge == kEdgeRight || edge == kEdgeBottom) ? self + 1 : self;
        for (int i = 0; i < count; ++i) {
            const int give = std::max(0, row[i].length - row[i].minLength);
            if (i < after)
                bounds.minimum -= give;
            else
                bounds.maximum += give;
        }
        return bounds;
    }
    // For the outer edge, s is how far the bar may shrink before the row's thickest minimum, and g
    // is how far the frame lets it grow. Thickness 200, thickest minimum 150 and free length 100
    // give [position - 50, position + 98] for a right edge.
    int thickestMinimum = 0;
    for (const DragBar& bar : row)
        thickestMinimum = std::max(thickestMinimum, bar.minThickness);
    const int s = row[self].thickness - thickestMinimum;
    const int g = freeLength - kOverlap;
    if (edge == kEdgeLeft || edge == kEdgeTop) {
        bounds.minimum -= g;
        bounds.maximum += s;
    } else {
        bounds.minimum -= s;
        bounds.maximum += g;
    }
    return bounds;
}

std::vector<int> DistributeEdgeDrag(const std::vector<DragBar>& row, int self, unsigned edge, int diff)
{
    std::vector<int> lengths;
    for (const DragBar& bar : row)
        lengths.push_back(bar.length);
    const int count = static_cast<int>(row.size());
    const int after = (edge == kEdgeRight || edge == kEdgeBottom) ? self + 1 : self;
    // An edge at either end of the row has no bar on one side, so the lengths come back unchanged.
    if (diff == 0 || after <= 0 || after >= count)
        return lengths;
    // Moving towards the row's end grows the bar before the edge and takes from those after it.
    const int grower = diff > 0 ? after - 1 : after;
    const int step = diff > 0 ? 1 : -1;
    int want = std::abs(diff);
    int given = 0;
    for (int i = diff > 0 ? after : after - 1; i >= 0 && i < count && want > 0; i += step) {
        const int take = std::min(want, std::max(0, lengths[i] - row[i].minLength));
        lengths[i] -= take;
        want -= take;
        given += take;
    }
    lengths[grower] += given;
    return lengths;
}

int DragThickness(int thickness, unsigned edge, int diff, int minLimit, int maxLimit, int minThickness)
{
    // A left or top edge moved by a positive diff shrinks the bar. minThickness is applied last,
    // so it overrides maxLimit.
    int result = (edge == kEdgeLeft || edge == kEdgeTop) ? thickness - diff : thickness + diff;
    if (maxLimit > 0)
        result = std::min(result, maxLimit);
    if (minLimit > 0)
        result = std::max(result, minLimit);
    return std::max(result, minThickness);
}

} // namespace docking
