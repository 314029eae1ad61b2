#include "app/ViewerArrangement.h"

#include <gtest/gtest.h>

namespace {

using app::CascadeRects;
using app::TileGridFor;
using app::TileRects;

TEST(TileLiveViewers, GridByCount)
{
    struct Case
    {
        int count, columns, rows;
    };
    const Case cases[] = {{1, 2, 2}, {4, 2, 2},  {5, 3, 2},  {6, 3, 2},  {7, 3, 3},
                          {9, 3, 3}, {10, 4, 3}, {12, 4, 3}, {13, 4, 4}, {16, 4, 4}};
    for (const Case& c : cases) {
        const auto grid = TileGridFor(c.count);
        ASSERT_TRUE(grid) << c.count;
        EXPECT_EQ(grid->columns, c.columns) << c.count;
        EXPECT_EQ(grid->rows, c.rows) << c.count;
    }
    for (int count : {0, 17, 18})
        EXPECT_FALSE(TileGridFor(count)) << count;
}

TEST(TileLiveViewers, FiveViewersFillThreeColumnsAndTwoRowsFromTheScreenOrigin)
{
    const auto rects = TileRects(QSize(1280, 770), 5);
    const std::vector<QRect> expected = {QRect(0, 0, 426, 385), QRect(426, 0, 426, 385),
                                         QRect(852, 0, 426, 385), QRect(0, 385, 426, 385),
                                         QRect(426, 385, 426, 385)};
    EXPECT_EQ(rects, expected);
}

TEST(TileLiveViewers, SeventeenOrMoreLeaveEveryWindowAlone)
{
    EXPECT_TRUE(TileRects(QSize(1280, 770), 17).empty());
    EXPECT_TRUE(TileRects(QSize(1280, 770), 18).empty());
}

TEST(CascadeLiveViewers, RunsOfOverlappingWindows)
{
    // W = 1280, H = 960: windows of 426 x 320, runs of (2 * 320) / 30 = 21, runs 160 apart.
    const auto rects = CascadeRects(QSize(1280, 960), 23);
    ASSERT_EQ(rects.size(), 23u);
    EXPECT_EQ(rects[0], QRect(0, 0, 426, 320));
    EXPECT_EQ(rects[1], QRect(30, 30, 426, 320));
    EXPECT_EQ(rects[20], QRect(600, 600, 426, 320));
    EXPECT_EQ(rects[21], QRect(160, 0, 426, 320));
    EXPECT_EQ(rects[22], QRect(190, 30, 426, 320));
}

TEST(CascadeLiveViewers, StillArrangesSeventeenAndEighteen)
{
    EXPECT_EQ(CascadeRects(QSize(1280, 960), 18).size(), 18u);
}

TEST(CascadeLiveViewers, AWorkAreaUnder45PixelsHighPutsOneViewerPerRun)
{
    const auto rects = CascadeRects(QSize(800, 44), 3);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[1], QRect(100, 0, 266, 14));
    EXPECT_EQ(rects[2], QRect(200, 0, 266, 14));
}

TEST(CascadeLiveViewers, NoViewersNoRects)
{
    EXPECT_TRUE(CascadeRects(QSize(1280, 960), 0).empty());
}

} // namespace

namespace {

// A viewer opened at a mark keeps its size and moves only as far as it must to lie on the work
// area; a second screen's area lies away from the origin, and one under a panel begins below it.
TEST(KeepOnArea, MovesTheWindowOntoTheWorkAreaKeepingItsSize)
{
    const struct
    {
        QRect window;
        QRect area;
        QRect expected;
    } cases[] = {
        {{100, 100, 356, 244}, {0, 0, 1024, 768}, {100, 100, 356, 244}},       // fits: stays
        {{1000, 100, 356, 244}, {0, 0, 1024, 768}, {668, 100, 356, 244}},      // right edge
        {{100, 700, 356, 244}, {0, 0, 1024, 768}, {100, 524, 356, 244}},       // bottom edge
        {{1020, 760, 356, 244}, {0, 0, 1024, 768}, {668, 524, 356, 244}},      // bottom-right corner
        {{-50, -20, 356, 244}, {0, 0, 1024, 768}, {0, 0, 356, 244}},           // left and top
        {{100, 10, 356, 244}, {0, 32, 1024, 736}, {100, 32, 356, 244}},        // under a top panel
        {{2500, 900, 356, 244}, {1024, 0, 1600, 1000}, {2268, 756, 356, 244}}, // second screen
        {{900, 100, 356, 244}, {1024, 0, 1600, 1000}, {1024, 100, 356, 244}},  // left of it
        {{500, 500, 1200, 900}, {0, 0, 1024, 768}, {0, 0, 1200, 900}},         // larger: corner on it
        {{668, 524, 356, 244}, {0, 0, 1024, 768}, {668, 524, 356, 244}},       // exactly in the corner
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::KeepOnArea(c.window, c.area), c.expected)
            << c.window.x() << "," << c.window.y() << " on " << c.area.x() << "," << c.area.y();
}

} // namespace
