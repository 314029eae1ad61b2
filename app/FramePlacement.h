#pragma once

#include <QRect>
#include <QSize>

namespace app {

// Where a new main window goes when nothing says otherwise: three quarters of the available
// screen area in each direction, centred in it, never below `minimum`. A window larger than
// the area keeps its top-left corner in it, so its caption stays reachable.
QRect DefaultFrameRect(const QRect& available, QSize minimum);

} // namespace app
