#pragma once

#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

namespace app {

// Grid of the tile arrangement for a number of viewers; none for 0 or more than 16.
struct TileGrid
{
    int columns;
    int rows;
};
std::optional<TileGrid> TileGridFor(int count);

// Window rectangles, from the work area's top-left corner, for `count` viewers in list order.
// Empty when the arrangement leaves the windows alone.
std::vector<QRect> TileRects(QSize workArea, int count);
std::vector<QRect> CascadeRects(QSize workArea, int count);

// The window rectangle (frame included) moved as little as it takes to lie on the work area,
// its size kept. One larger than the area keeps its top-left corner on it, so its caption
// stays within reach.
QRect KeepOnArea(const QRect& window, const QRect& workArea);

} // namespace app
