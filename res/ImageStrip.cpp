/*
 * Loads a strip, makes its mask-colour pixels transparent and cuts it left to right into
 * full-height pictures.
 */
#include "ImageStrip.h"

#include <QBitmap>
#include <QImage>

namespace res {

QList<QPixmap> LoadImageStrip(const QString& path, int pictureWidth, QColor mask)
{
    QList<QPixmap> pictures;
    const QImage strip(path);
    if (strip.isNull() || pictureWidth <= 0)
        return pictures;
    QPixmap all = QPixmap::fromImage(strip);
    all.setMask(all.createMaskFromColor(mask, Qt::MaskInColor));
    // Leftover columns narrower than pictureWidth are dropped: width 90 at 20 gives four pictures.
    for (int x = 0; x + pictureWidth <= strip.width(); x += pictureWidth)
        pictures.append(all.copy(x, 0, pictureWidth, strip.height()));
    return pictures;
}

} // namespace res
