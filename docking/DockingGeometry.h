#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

// The arithmetic of the resizable docking bars, apart from any window: where the client area
// and the sizing edges lie, what a point hits, what size a bar answers and how an edge drag
// moves the bars. The bar classes call these; the frame's dock layout places the rows.
namespace docking {

// Which dock bar holds a bar; the numbers are the frame's dock bar ids.
enum class DockSide
{
    None = 0,
    Top = 59419,
    Left = 59420,
    Right = 59421,
    Bottom = 59422,
    Floating = 59423,
};

bool IsHorizontal(DockSide side);
bool IsVertical(DockSide side);
bool IsDocked(DockSide side);

// Bar style bits: the four sizing edges, and keeping the first child sized to the client area.
inline constexpr unsigned kEdgeLeft = 0x01;
inline constexpr unsigned kEdgeRight = 0x02;
inline constexpr unsigned kEdgeTop = 0x04;
inline constexpr unsigned kEdgeBottom = 0x08;
inline constexpr unsigned kEdgeBits = 0x0F;
inline constexpr unsigned kSizeChildToClient = 0x20;

// Hit codes.
inline constexpr int kHitNowhere = 0;
inline constexpr int kHitClient = 1;
inline constexpr int kHitLeft = 10;
inline constexpr int kHitRight = 11;
inline constexpr int kHitTop = 12;
inline constexpr int kHitBottom = 15;
inline constexpr int kHitClose = 20;

inline constexpr int kEdgeWidth = 5;
inline constexpr int kCaptionWidth = 12;
inline constexpr int kCloseBoxSize = 11;
// Neighbouring bars overlap by this much: the frame's free length across a row counts this
// much less.
inline constexpr int kOverlap = 2;

// The edge bit of a hit code (0 for anything else), and back.
unsigned EdgeBitOfHit(int hit);
int HitOfEdgeBit(unsigned edge);

// Sizing edges that come from the bar's place in its row: the row-start edge when a bar
// comes before it, the row-end edge when one follows.
unsigned RowEdgeBits(DockSide side, int index, int count);

struct ClientArea
{
    QRect client;                   // in the same coordinates as the window rectangle given
    unsigned edges = 0;             // the row edges given, plus the outer edge
    std::optional<QPoint> closeBox; // top-left, relative to the window's top-left corner
};

// Shrinks the window rectangle to the client area and marks the outer edge; with a caption
// (docked bars of the captioned classes) the caption strip is reserved and the close box placed.
ClientArea ComputeClientArea(QRect window, DockSide side, unsigned rowEdges, bool caption);

// The strip along one edge (a single edge bit) when that edge is a sizing edge, else empty.
// Coordinates are the window rectangle's.
QRect EdgeStrip(QRect window, unsigned edges, unsigned edge, DockSide side);

// What the point (same coordinates as the window rectangle) hits.
int HitTest(QPoint point, QRect window, unsigned edges, DockSide side, std::optional<QPoint> closeBox);

// The remembered size and the minimum of one docking state.
struct SizePair
{
    QSize size;
    QSize minimum;
};

// The answer to the frame's fixed-size query: the remembered size of the orientation, each
// dimension raised to its minimum.
QSize FixedSize(bool horizontal, const SizePair& horz, const SizePair& vert);

// One bar of a row as an edge drag sees it.
struct DragBar
{
    int length = 0;
    int minLength = 0;
    int thickness = 0;
    int minThickness = 0;
};

// True when the edge lies between two bars of the row rather than facing the frame.
bool IsRowEdge(DockSide side, unsigned edge);

struct DragBounds
{
    int minimum;
    int maximum;
};
// Bounds of the dragged edge's position. `freeLength` is the frame's free client length
// across the row.
DragBounds EdgeDragBounds(const std::vector<DragBar>& row, int self, unsigned edge, DockSide side,
                          int position, int freeLength);

// An edge between bars moved by `diff` from where the drag began: the bar it moves away from
// grows, the bars it moves towards give up the same, nearest first, none below its minimum.
// Lengths are those at the start of the drag.
std::vector<int> DistributeEdgeDrag(const std::vector<DragBar>& row, int self, unsigned edge, int diff);

// The thickness after the outer edge moved by `diff` from where the drag began, held within
// the limits (a limit of 0 was never set and holds nothing) and never below `minThickness`.
int DragThickness(int thickness, unsigned edge, int diff, int minLimit, int maxLimit, int minThickness);

} // namespace docking
