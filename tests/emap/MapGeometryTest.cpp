/*
 * Checks the map's coordinate helpers: converting between thousandths of a page and pixels,
 * fitting a bitmap onto a page, hit-testing circular markers and deciding whether a release lands
 * on the page. Each test walks a table and streams the failing row's input with the expectation.
 */
#include "emap/MapGeometry.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

// One table row: a point, the page it is measured against, and the point expected back.
struct Conversion
{
    QPoint in;
    QSize page;
    QPoint out;
};

TEST(MapGeometry, ThousandthsToPixelsTruncateTowardZero)
{
    // Pixels are thousandths times page size over 1000, truncated: 333 of 10 gives 3.33, so 3.
    // Results stay within a million pixels, so INT_MAX lands on 1,000,000 while 999,999 passes
    // unchanged.
    const Conversion cases[] = {
        {{500, 500}, {800, 600}, {400, 300}},
        {{0, 0}, {800, 600}, {0, 0}},
        {{1000, 1000}, {800, 600}, {800, 600}},
        {{1, 1}, {999, 999}, {0, 0}}, // 0.999 -> 0
        {{333, 667}, {10, 10}, {3, 6}},
        {{-15, -10}, {100, 100}, {-1, -1}}, // -1.5 -> -1
        {{1200, 2000}, {100, 50}, {120, 100}},
        {{500, 500}, {0, 0}, {0, 0}},
        // Far off the page, as camera.ini may say: held a million pixels away.
        {{INT_MAX, INT_MIN}, {800, 600}, {1'000'000, -1'000'000}},
        {{999'999, -1'999'999}, {1000, 500}, {999'999, -999'999}},
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(emap::PerMilleToPixels(c.in, c.page), c.out) << c.in.x() << "," << c.in.y();
}

TEST(MapGeometry, PixelsToThousandthsTruncateTowardZero)
{
    // Each axis scales by 1000 over the page size: 2 of 3 gives 666, 1 of 7 gives 142.
    const Conversion cases[] = {
        {{400, 300}, {800, 600}, {500, 500}},   {{1, 2}, {3, 3}, {333, 666}},
        {{2, 1}, {3, 7}, {666, 142}},           {{-1, -2}, {3, 3}, {-333, -666}},
        {{799, 599}, {800, 600}, {998, 998}},                               // 998.75 -> 998
        {{800, 600}, {800, 600}, {1000, 1000}}, {{10, 10}, {0, 0}, {0, 0}}, // no page: no division
    };
    for (const Conversion& c : cases)
        EXPECT_EQ(emap::PixelsToPerMille(c.in, c.page), c.out) << c.in.x() << "," << c.in.y();
}

TEST(MapGeometry, FittedRectangleKeepsProportionsAndNeverEnlarges)
{
    struct Case
    {
        const char* what;
        QSize bitmap;
        QSize page;
        QRect rect;
    };
    // Shrinking follows the tighter axis: 1000x333 into 100x100 scales by a tenth, height 33.3
    // truncates to 33, and the top margin (100-33)/2 truncates to 33.
    const Case cases[] = {
        {"smaller: own size, centred", {100, 50}, {400, 300}, {150, 125, 100, 50}},
        {"smaller by odd margins: left and top truncate", {101, 51}, {400, 300}, {149, 124, 101, 51}},
        {"wider: full width, letterboxed", {800, 200}, {400, 300}, {0, 100, 400, 100}},
        {"taller: full height, pillarboxed", {200, 600}, {400, 300}, {150, 0, 100, 300}},
        {"exact fit", {400, 300}, {400, 300}, {0, 0, 400, 300}},
        {"height truncated while shrinking", {1000, 333}, {100, 100}, {0, 33, 100, 33}},
        {"larger both ways, same shape", {800, 600}, {400, 300}, {0, 0, 400, 300}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emap::FittedRect(c.bitmap, c.page), c.rect) << c.what;
}

TEST(MapGeometry, HitCirclesAreTheEllipsesInscribedInTheirSquares)
{
    struct Case
    {
        QPoint point;
        int radius;
        bool inside;
    };
    const QPoint centre(100, 100);
    // Along an axis, radius 22 accepts 78 through 121, one pixel further left than right; radius
    // 20 likewise accepts 80 through 119.
    const Case cases[] = {
        {{100, 100}, 22, true},  {{121, 100}, 22, true},  {{122, 100}, 22, false}, {{78, 100}, 22, true},
        {{77, 100}, 22, false},  {{100, 78}, 22, true},   {{100, 77}, 22, false},  {{115, 115}, 22, true},
        {{116, 116}, 22, false}, {{78, 78}, 22, false}, // the square's corner is outside
        {{119, 100}, 20, true},  {{120, 100}, 20, false}, {{121, 100}, 20, false}, {{80, 100}, 20, true},
        {{79, 100}, 20, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emap::InCircle(centre, c.radius, c.point), c.inside)
            << c.point.x() << "," << c.point.y() << " r " << c.radius;
}

TEST(MapGeometry, ReleasesCountOnlyStrictlyInsideThePage)
{
    // Both coordinates must lie between 1 and the page size minus one; edges and beyond are
    // rejected.
    const QSize page(400, 300);
    EXPECT_TRUE(emap::StrictlyInside({1, 1}, page));
    EXPECT_TRUE(emap::StrictlyInside({399, 299}, page));
    EXPECT_FALSE(emap::StrictlyInside({0, 150}, page));
    EXPECT_FALSE(emap::StrictlyInside({200, 0}, page));
    EXPECT_FALSE(emap::StrictlyInside({400, 150}, page));
    EXPECT_FALSE(emap::StrictlyInside({200, 300}, page));
    EXPECT_FALSE(emap::StrictlyInside({-5, 150}, page));
}

} // namespace
