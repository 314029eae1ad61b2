#include "platform/GdiFont.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace platform {

QFont CreateGdiFont(int cellHeight, int averageWidth, int weight, const QString& face)
{
    QFont font(face);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QFont::Weight(weight));
    font.setPixelSize(cellHeight);
    // The pixel size is the em height; the cell is taller by the face's internal leading.
    const QFontMetricsF first(font);
    if (first.height() > 0) {
        const int pixelSize = std::max(1, int(std::lround(cellHeight * cellHeight / first.height())));
        font.setPixelSize(pixelSize);
    }
    if (averageWidth > 0) {
        const QFontMetricsF sized(font);
        if (sized.averageCharWidth() > 0) {
            const int stretch = int(std::lround(100.0 * averageWidth / sized.averageCharWidth()));
            font.setStretch(std::clamp(stretch, 1, 4000));
        }
    }
    return font;
}

} // namespace platform
