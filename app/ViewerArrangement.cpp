#include "ViewerArrangement.h"

#include <algorithm>

namespace app {

std::optional<TileGrid> TileGridFor(int count)
{
    if (count <= 0 || count > 16)
        return std::nullopt;
    if (count <= 4)
        return TileGrid{2, 2};
    if (count <= 6)
        return TileGrid{3, 2};
    if (count <= 9)
        return TileGrid{3, 3};
    if (count <= 12)
        return TileGrid{4, 3};
    return TileGrid{4, 4};
}

std::vector<QRect> TileRects(QSize workArea, int count)
{
    std::vector<QRect> rects;
    const auto grid = TileGridFor(count);
    if (!grid)
        return rects;
    const int cellWidth = workArea.width() / grid->columns;
    const int cellHeight = workArea.height() / grid->rows;
    for (int i = 0; i < count; ++i)
        rects.emplace_back((i % grid->columns) * cellWidth, (i / grid->columns) * cellHeight, cellWidth,
                           cellHeight);
    return rects;
}

std::vector<QRect> CascadeRects(QSize workArea, int count)
{
    std::vector<QRect> rects;
    if (count <= 0)
        return rects;
    const int width = workArea.width() / 3;
    const int height = workArea.height() / 3;
    // A work area under 45 pixels high would give runs of no viewers at all (a division by
    // zero); one viewer per run keeps the arrangement defined.
    const int perRun = std::max(1, (2 * height) / 30);
    const int runStep = workArea.width() / 8;
    for (int i = 0; i < count; ++i) {
        const int run = i / perRun;
        const int step = i % perRun;
        rects.emplace_back(run * runStep + 30 * step, 30 * step, width, height);
    }
    return rects;
}

QRect KeepOnArea(const QRect& window, const QRect& workArea)
{
    // Right and bottom first, then left and top: the top-left corner wins when it cannot all fit.
    QRect placed = window;
    if (placed.right() > workArea.right())
        placed.moveRight(workArea.right());
    if (placed.bottom() > workArea.bottom())
        placed.moveBottom(workArea.bottom());
    if (placed.left() < workArea.left())
        placed.moveLeft(workArea.left());
    if (placed.top() < workArea.top())
        placed.moveTop(workArea.top());
    return placed;
}

} // namespace app
