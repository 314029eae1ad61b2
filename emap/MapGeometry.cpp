#include "MapGeometry.h"

#include <algorithm>

namespace emap {

QPoint PerMilleToPixels(QPoint perMille, QSize page)
{
    const auto convert = [](int value, int extent) {
        // camera.ini may hold any number: a mark far off the page stays far off, at a distance
        // that its icon and caption offsets, and the painter's fixed-point coordinates, still hold.
        const double pixels = value / 1000.0 * extent;
        return static_cast<int>(std::clamp(pixels, -kFarOffPage, kFarOffPage));
    };
    return QPoint(convert(perMille.x(), page.width()), convert(perMille.y(), page.height()));
}

QPoint PixelsToPerMille(QPoint pixels, QSize page)
{
    const auto convert = [](int value, int extent) {
        return extent > 0 ? static_cast<int>(static_cast<double>(value) / extent * 1000.0) : 0;
    };
    return QPoint(convert(pixels.x(), page.width()), convert(pixels.y(), page.height()));
}

QRect FittedRect(QSize bitmap, QSize page)
{
    int w = bitmap.width();
    int h = bitmap.height();
    if (w <= 0 || h <= 0)
        return QRect();
    const double ratio = static_cast<double>(h) / w;
    while (w > page.width() || h > page.height()) {
        if (w <= 0)
            break; // a page of no width: nothing fits
        w = w - 1;
        h = static_cast<int>(w * ratio);
    }
    const int left = (page.width() - w) / 2;
    const int top = (page.height() - h) / 2;
    return QRect(left, top, w, h);
}

bool InCircle(QPoint centre, int radius, QPoint point)
{
    // Pixel centres inside the ellipse inscribed in [c - r, c + r) on both axes.
    const double cx = centre.x();
    const double cy = centre.y();
    const double dx = point.x() + 0.5 - cx;
    const double dy = point.y() + 0.5 - cy;
    return dx * dx + dy * dy < static_cast<double>(radius) * radius;
}

bool StrictlyInside(QPoint point, QSize page)
{
    return point.x() > 0 && point.x() < page.width() && point.y() > 0 && point.y() < page.height();
}

} // namespace emap
