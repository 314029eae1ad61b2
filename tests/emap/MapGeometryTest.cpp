#include "emap/MapGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(MapGeometry, PerMilleToPixelsTruncates)
{
    EXPECT_EQ(emap::PerMilleToPixels({500, 500}, {800, 600}), QPoint(400, 300));
}

} // namespace
