/*
 * Table-driven tests of the docking geometry functions; each case gives the inputs and the
 * expected answer. They cover the edges a bar gets from its neighbours in a row, and a bar's
 * client area, outer edge and close box. They also cover the sizing strips, the order of hit
 * testing and the fixed size. The last tests cover how an edge drag is bounded, shared among the
 * bars of a row, or held to thickness limits.
 */
#include "docking/DockingGeometry.h"

#include <gtest/gtest.h>

namespace {

using namespace docking;

TEST(DockingGeometry, RowEdgesComeFromTheNeighboursInTheRow)
{
    struct Case
    {
        DockSide side;
        int index, count;
        unsigned edges;
    };
    // On vertical sides a bar gets a bottom edge when another bar follows it and a top edge when
    // one precedes it; horizontal sides use right and left instead; a lone or floating bar gets
    // none.
    const Case cases[] = {
        {DockSide::Left, 0, 1, 0u},
        {DockSide::Left, 0, 3, kEdgeBottom},
        {DockSide::Right, 1, 3, kEdgeTop | kEdgeBottom},
        {DockSide::Left, 2, 3, kEdgeTop},
        {DockSide::Top, 0, 2, kEdgeRight},
        {DockSide::Bottom, 1, 2, kEdgeLeft},
        {DockSide::Floating, 1, 3, 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowEdgeBits(c.side, c.index, c.count), c.edges) << int(c.side) << " " << c.index;
}

TEST(DockingGeometry, ClientAreaOuterEdgeAndCloseBox)
{
    struct Case
    {
        QRect window;
        DockSide side;
        unsigned rowEdges;
        bool caption;
        QRect client;
        unsigned edges;
        std::optional<QPoint> closeBox;
    };
    // A caption raises the inset on its side to 17. The window (10, 20, 200, 400) gives a client
    // top of 37, a height of 400 - 17 - 5 = 378 and a close box at x 200 - 17 = 183. Floating
    // insets of 3, 5, 3 and 3 give 194 x 292 from 200 x 300.
    const Case cases[] = {
        // Docked: 5 pixels all round; the edge facing the frame's interior sizes.
        {QRect(0, 0, 200, 400), DockSide::Left, 0, false, QRect(5, 5, 190, 390), kEdgeRight, {}},
        {QRect(0, 0, 200, 400),
         DockSide::Right,
         kEdgeBottom,
         false,
         QRect(5, 5, 190, 390),
         kEdgeLeft | kEdgeBottom,
         {}},
        {QRect(0, 0, 400, 100),
         DockSide::Top,
         kEdgeLeft,
         false,
         QRect(5, 5, 390, 90),
         kEdgeBottom | kEdgeLeft,
         {}},
        {QRect(0, 0, 400, 100), DockSide::Bottom, 0, false, QRect(5, 5, 390, 90), kEdgeTop, {}},
        // A caption above a vertical bar, at the left of a horizontal one; the box is relative
        // to the window's corner.
        {QRect(10, 20, 200, 400), DockSide::Left, 0, true, QRect(15, 37, 190, 378), kEdgeRight,
         QPoint(183, 4)},
        {QRect(10, 20, 400, 100), DockSide::Top, 0, true, QRect(27, 25, 378, 90), kEdgeBottom, QPoint(4, 5)},
        // Floating: 3 pixels at the sides and bottom, no edges and no caption.
        {QRect(0, 0, 200, 300), DockSide::Floating, kEdgeTop, true, QRect(3, 5, 194, 292), 0u, {}},
    };
    for (const Case& c : cases) {
        const ClientArea area = ComputeClientArea(c.window, c.side, c.rowEdges, c.caption);
        EXPECT_EQ(area.client, c.client) << int(c.side);
        EXPECT_EQ(area.edges, c.edges) << int(c.side);
        EXPECT_EQ(area.closeBox, c.closeBox) << int(c.side);
    }
}

TEST(DockingGeometry, EdgeStripsStopShortOfTheCornersAcrossTheRow)
{
    struct Case
    {
        DockSide side;
        QRect window;
        unsigned edge;
        QRect strip;
    };
    const unsigned all = kEdgeBits;
    // Strips are 5 pixels thick. A strip across the row, such as a left bar's right edge, spans
    // the whole side, while a strip along the row loses 5 pixels at each end, as in (5, 0, 190,
    // 5).
    const Case cases[] = {
        {DockSide::Left, QRect(0, 0, 200, 400), kEdgeRight, QRect(195, 0, 5, 400)},
        {DockSide::Left, QRect(0, 0, 200, 400), kEdgeTop, QRect(5, 0, 190, 5)},
        {DockSide::Left, QRect(0, 0, 200, 400), kEdgeBottom, QRect(5, 395, 190, 5)},
        {DockSide::Top, QRect(0, 0, 400, 100), kEdgeLeft, QRect(0, 5, 5, 90)},
        {DockSide::Top, QRect(0, 0, 400, 100), kEdgeBottom, QRect(0, 95, 400, 5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EdgeStrip(c.window, all, c.edge, c.side), c.strip) << c.edge;
    // An edge that is not among the bar's edges gives an empty strip.
    EXPECT_TRUE(EdgeStrip(QRect(0, 0, 200, 400), kEdgeRight, kEdgeLeft, DockSide::Left).isEmpty());
}

TEST(DockingGeometry, HitTestOrderLeftTopRightBottomThenCloseBox)
{
    struct Case
    {
        QRect window;
        unsigned edges;
        DockSide side;
        std::optional<QPoint> closeBox;
        QPoint point;
        int hit;
    };
    // In the 8-pixel bar the left strip covers x 0-4 and the right strip x 3-7, so x 4 hits left
    // and x 6 hits only right. With the close box at (183, 4), the point (190, 4) lies in the top
    // strip, which wins, and (197, 2) lies in the right strip. For the window at (300, 50), the
    // right strip spans x 495-499.
    const Case cases[] = {
        // A bar so narrow that its left and right strips overlap: left comes first.
        {QRect(0, 0, 8, 100), kEdgeLeft | kEdgeRight, DockSide::Left, {}, QPoint(4, 50), kHitLeft},
        {QRect(0, 0, 8, 100), kEdgeLeft | kEdgeRight, DockSide::Left, {}, QPoint(6, 50), kHitRight},
        // The close box reaches into the top strip: the edge comes first.
        {QRect(0, 0, 200, 400), kEdgeTop | kEdgeRight, DockSide::Left, QPoint(183, 4), QPoint(190, 4),
         kHitTop},
        {QRect(0, 0, 200, 400), kEdgeRight, DockSide::Left, QPoint(183, 4), QPoint(190, 4), kHitClose},
        {QRect(0, 0, 200, 400), kEdgeTop | kEdgeRight, DockSide::Left, QPoint(183, 4), QPoint(190, 6),
         kHitClose},
        {QRect(0, 0, 200, 400), kEdgeTop | kEdgeRight, DockSide::Left, QPoint(183, 4), QPoint(197, 2),
         kHitRight},
        {QRect(0, 0, 200, 400), kEdgeRight | kEdgeBottom, DockSide::Left, {}, QPoint(100, 398), kHitBottom},
        {QRect(0, 0, 200, 400), kEdgeRight, DockSide::Left, {}, QPoint(100, 398), kHitClient},
        {QRect(0, 0, 200, 400), kEdgeRight, DockSide::Left, {}, QPoint(100, 100), kHitClient},
        // Window coordinates on the screen.
        {QRect(300, 50, 200, 400), kEdgeRight, DockSide::Left, {}, QPoint(497, 60), kHitRight},
        // Floating: client everywhere.
        {QRect(0, 0, 200, 400), kEdgeRight, DockSide::Floating, QPoint(183, 4), QPoint(197, 5), kHitClient},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitTest(c.point, c.window, c.edges, c.side, c.closeBox), c.hit)
            << c.point.x() << "," << c.point.y();
}

TEST(DockingGeometry, FixedSizeAnswers)
{
    const SizePair horz{QSize(300, 20), QSize(33, 32)};
    const SizePair vert{QSize(250, 180), QSize(33, 200)};
    // Each dimension raised to its minimum.
    EXPECT_EQ(FixedSize(true, horz, vert), QSize(300, 32));
    // The first argument picks the horizontal pair; for the vertical pair, (250, 180) against the
    // minimum (33, 200) gives (250, 200).
    EXPECT_EQ(FixedSize(false, horz, vert), QSize(250, 200));
}

TEST(DockingGeometry, DragBounds)
{
    struct Case
    {
        const char* name;
        int self;
        unsigned edge;
        DockSide side;
        int minimum, maximum;
    };
    // Lengths 200, 150, 100 with minimums 32: 168, 118 and 68 to give. Thickness 250 with a
    // thickest minimum of 40: 210 to give; 600 free in the frame, 598 counted.
    const Case cases[] = {
        {"outer right", 1, kEdgeRight, DockSide::Left, 1000 - 210, 1000 + 598},
        {"outer left", 1, kEdgeLeft, DockSide::Right, 1000 - 598, 1000 + 210},
        {"outer top", 1, kEdgeTop, DockSide::Bottom, 1000 - 598, 1000 + 210},
        {"below the middle bar", 1, kEdgeBottom, DockSide::Left, 1000 - 168 - 118, 1000 + 68},
        {"above the middle bar", 1, kEdgeTop, DockSide::Left, 1000 - 168, 1000 + 118 + 68},
        {"right of the first", 0, kEdgeRight, DockSide::Top, 1000 - 168, 1000 + 118 + 68},
    };
    // Each bar is given as length, minimum length, thickness and minimum thickness, and the edge
    // starts at position 1000. An inner edge can move toward a bar only as far as that bar and
    // those beyond it can give: below the middle bar, it can move up by 118 + 168 and down by 68.
    const std::vector<DragBar> row = {{200, 32, 250, 33}, {150, 32, 250, 40}, {100, 32, 250, 33}};
    for (const Case& c : cases) {
        const DragBounds bounds = EdgeDragBounds(row, c.self, c.edge, c.side, 1000, 600);
        EXPECT_EQ(bounds.minimum, c.minimum) << c.name;
        EXPECT_EQ(bounds.maximum, c.maximum) << c.name;
    }
}

TEST(DockingGeometry, EdgeBetweenBarsTakesFromTheNearestFirst)
{
    struct Case
    {
        int self;
        unsigned edge;
        int diff;
        std::vector<int> lengths;
    };
    // With a diff of 150 at the first bar's bottom, the middle bar gives 118 to reach 32 and the
    // last bar gives 32, giving 350, 32 and 68. Moving the middle bar's bottom up by 200 takes 118
    // from it and 82 from the first bar. A diff of 400 stops at 118 + 68 = 186.
    const Case cases[] = {
        {0, kEdgeBottom, 50, {250, 100, 100}},
        // The middle bar gives down to its minimum, then the last one.
        {0, kEdgeBottom, 150, {350, 32, 68}},
        {1, kEdgeTop, 150, {350, 32, 68}},
        {1, kEdgeBottom, -200, {118, 32, 300}},
        {1, kEdgeTop, -30, {170, 180, 100}},
        // No more than the bars can give moves.
        {0, kEdgeBottom, 400, {386, 32, 32}},
    };
    const std::vector<DragBar> row = {{200, 32, 250, 33}, {150, 32, 250, 33}, {100, 32, 250, 33}};
    for (const Case& c : cases)
        EXPECT_EQ(DistributeEdgeDrag(row, c.self, c.edge, c.diff), c.lengths) << c.self << " " << c.diff;
}

TEST(DockingGeometry, OuterEdgeThicknessIsHeldWithinTheLimits)
{
    struct Case
    {
        int thickness;
        unsigned edge;
        int diff, minLimit, maxLimit;
        int expected;
    };
    // The last argument, 33, is the minimum thickness. A positive diff widens through a right or
    // bottom edge and narrows through a left or top one. Left +30 gives 220, left -400 gives 650
    // held to 500, and top +60 gives 190 raised to 200.
    const Case cases[] = {
        {250, kEdgeRight, 100, 200, 500, 350},
        {250, kEdgeRight, 4000, 200, 500, 500},
        {250, kEdgeRight, -4000, 200, 500, 200},
        {250, kEdgeLeft, 30, 200, 500, 220},
        {250, kEdgeLeft, -400, 200, 500, 500},
        {250, kEdgeTop, 60, 200, 500, 200},
        {250, kEdgeBottom, 60, 200, 500, 310},
        // Limits never set hold nothing but the minimum thickness.
        {250, kEdgeRight, 1000, 0, 0, 1250},
        {250, kEdgeRight, -1000, 0, 0, 33},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DragThickness(c.thickness, c.edge, c.diff, c.minLimit, c.maxLimit, 33), c.expected)
            << c.thickness << " " << c.diff;
}

} // namespace
