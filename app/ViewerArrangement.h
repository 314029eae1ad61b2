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

// Window rectangles, in screen coordinates from the screen origin, for `count` viewers in
// list order. The work area gives only the sizes. Empty when the arrangement leaves the
// windows alone.
std::vector<QRect> TileRects(QSize workArea, int count);
std::vector<QRect> CascadeRects(QSize workArea, int count);

} // namespace app
