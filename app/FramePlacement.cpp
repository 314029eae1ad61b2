/*
 * Computes where a new main window goes from the screen's available area and a minimum size.
 */
#include "FramePlacement.h"

#include <algorithm>

namespace app {

QRect DefaultFrameRect(const QRect& available, QSize minimum)
{
    const QSize size(std::max(minimum.width(), available.width() * 3 / 4),
                     std::max(minimum.height(), available.height() * 3 / 4));
    // For example, a 1920x1080 area at the origin gives a 1440x810 window at (240,135); a window
    // wider than the area gets an offset of 0.
    const int x = available.left() + std::max(0, (available.width() - size.width()) / 2);
    const int y = available.top() + std::max(0, (available.height() - size.height()) / 2);
    return QRect(QPoint(x, y), size);
}

} // namespace app
