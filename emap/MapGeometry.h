#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where things sit on the map page. Marks are kept in thousandths of the page's width and
// height, so they follow the page, not the bitmap.
namespace emap {

// Icon radius for buttons and hover.
inline constexpr int kButtonRadius = 22;
inline constexpr int kHoverRadius = 20;

// Farthest a mark's pixel position lies from the page's corner, either way.
inline constexpr double kFarOffPage = 1'000'000.0;

// Thousandths to pixels and back, both truncated toward zero; pixels are held to
// ±kFarOffPage. A page of zero width or height gives 0 instead of a division by zero.
QPoint PerMilleToPixels(QPoint perMille, QSize page);
QPoint PixelsToPerMille(QPoint pixels, QSize page);

// Where a bitmap of the given size is drawn with its proportions kept: at its own size when it
// fits, else shrunk a column at a time until it does; centred in the page.
QRect FittedRect(QSize bitmap, QSize page);

// The point lies in the ellipse inscribed in the square of the given radius around centre,
// with the pixel rule of a filled region (the right and bottom edges are outside).
bool InCircle(QPoint centre, int radius, QPoint point);

// The release point lies strictly inside the page (left and top edges, and beyond, are out).
bool StrictlyInside(QPoint point, QSize page);

} // namespace emap
