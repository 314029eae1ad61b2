#include "platform/Dib.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace platform {
namespace {

struct Span
{
    double from;
    double to;
};

// Where the source interval [lo, hi) of one axis lands on the destination interval
// [destFrom, destFrom + destLength), flipped or not.
Span MapSpan(double lo, double hi, double sourceLo, double sourceLength, double destFrom, double destLength,
             bool flip)
{
    const double scale = destLength / sourceLength;
    if (!flip)
        return {destFrom + (lo - sourceLo) * scale, destFrom + (hi - sourceLo) * scale};
    const double destTo = destFrom + destLength;
    return {destTo - (hi - sourceLo) * scale, destTo - (lo - sourceLo) * scale};
}

} // namespace

int StretchDIBits(QPainter& dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BitmapInfoHeader& info)
{
    if (bits == nullptr || info.size < 40 || info.planes != 1 || info.compression != kBitmapRgb ||
        (info.bitCount != 24 && info.bitCount != 32) || info.width <= 0 || info.height == 0 ||
        info.height == INT32_MIN)
        return 0;
    if (srcWidth == 0 || srcHeight == 0 || destWidth == 0 || destHeight == 0)
        return 0;

    const int width = info.width;
    const int height = std::abs(info.height);
    const bool bottomUp = info.height > 0;
    const int rowBytes = DibRowBytes(width, info.bitCount);
    const int pixelBytes = info.bitCount / 8;

    // Both ways of counting y (from the bottom of a bottom-up bitmap, from the top of a
    // top-down one) count rows in memory order; only the picture's orientation differs.
    const int sx0 = std::min(xSrc, xSrc + srcWidth);
    const int sx1 = std::max(xSrc, xSrc + srcWidth);
    const int sy0 = std::min(ySrc, ySrc + srcHeight);
    const int sy1 = std::max(ySrc, ySrc + srcHeight);
    const int cx0 = std::max(sx0, 0);
    const int cx1 = std::min(sx1, width);
    const int cy0 = std::max(sy0, 0);
    const int cy1 = std::min(sy1, height);
    if (cx0 >= cx1 || cy0 >= cy1)
        return 0;

    const bool mirrorX = (srcWidth < 0) != (destWidth < 0);
    const bool mirrorY = (srcHeight < 0) != (destHeight < 0);
    // Rows are taken in memory order; a bottom-up bitmap shows them the other way up.
    const bool flipRows = bottomUp != mirrorY;

    const double dx0 = std::min(xDest, xDest + destWidth);
    const double dy0 = std::min(yDest, yDest + destHeight);
    const Span xs = MapSpan(cx0, cx1, sx0, sx1 - sx0, dx0, std::abs(destWidth), mirrorX);
    const Span ys = MapSpan(cy0, cy1, sy0, sy1 - sy0, dy0, std::abs(destHeight), flipRows);

    const auto* first =
        static_cast<const std::uint8_t*>(bits) + std::size_t(cy0) * rowBytes + std::size_t(cx0) * pixelBytes;
    const QImage view(first, cx1 - cx0, cy1 - cy0, rowBytes,
                      info.bitCount == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
    QImage shown = (mirrorX || flipRows) ? view.mirrored(mirrorX, flipRows) : view;

    dc.save();
    dc.setCompositionMode(QPainter::CompositionMode_Source);
    dc.setRenderHint(QPainter::SmoothPixmapTransform, false);
    dc.drawImage(QRectF(QPointF(xs.from, ys.from), QPointF(xs.to, ys.to)), shown);
    dc.restore();
    return cy1 - cy0;
}

} // namespace platform
