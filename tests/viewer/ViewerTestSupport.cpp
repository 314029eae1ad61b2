/*
 * Provides helpers for viewer tests: a sample video loop that is built once, a background bitmap
 * copied into the working directory, and pixel checks on rendered images. ReferenceRgb gives the
 * RGB a display should show for a YUV picture. Compare scores a captured image against that
 * reference inside a region. LookAtCaption and BorderIs check caption colours and the border.
 * ShownTimeWithin checks a displayed clock. The only state kept between calls is the loop, encoded
 * on the first call to SampleLoop.
 */
#include "ViewerTestSupport.h"

#include "res/ResourcePaths.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace viewertest {

const sim::VideoLoop& SampleLoop()
{
    // A function-local static set by an immediately invoked lambda, so encoding runs once, on
    // first use; if encoding fails, the loop is still returned and the error is only printed.
    static const sim::VideoLoop loop = [] {
        sim::VideoLoop made;
        sim::VideoLoopOptions options;
        options.channel = 5;
        options.frameCount = 60;
        std::string error;
        if (!made.Encode(options, &error))
            std::fprintf(stderr, "the sample loop could not be encoded: %s\n", error.c_str());
        return made;
    }();
    return loop;
}

bool PutBackBmp()
{
    const QString target = QDir::current().filePath(QStringLiteral("back.bmp"));
    // QFile::copy does not overwrite an existing file, so the old copy is removed first.
    QFile::remove(target);
    if (!QFile::copy(QString::fromLatin1(res::kSampleBackground), target))
        return false;
    return QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

QImage ReferenceRgb(const sim::YuvPicture& picture, QSize area)
{
    QImage rgb(picture.width, picture.height, QImage::Format_RGB32);
    auto clamp = [](double v) {
        return int(std::clamp(std::lround(v), 0L, 255L));
    };
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            // Studio-range luma: Y 16 maps to 0 and Y 235 to about 255.
            const double l = 1.164 * (picture.Y()[y * picture.StrideY() + x] - 16);
            // Chroma is read at half resolution in both directions, so each 2x2 block shares one
            // sample; pixel (5, 3) uses chroma (2, 1).
            const double u = picture.U()[(y / 2) * picture.StrideUV() + x / 2] - 128;
            const double v = picture.V()[(y / 2) * picture.StrideUV() + x / 2] - 128;
            rgb.setPixel(x, y,
                         qRgb(clamp(l + 1.596 * v), clamp(l - 0.392 * u - 0.813 * v), clamp(l + 2.017 * u)));
        }
    if (rgb.size() == area)
        return rgb;
    return rgb.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

ImageDiff Compare(const QImage& a, const QImage& b, const QRect& region)
{
    // Mismatched sizes or an empty region return the defaults (mean 255, outliers 1), the worst
    // score, and no division by zero pixels happens.
    if (a.size() != b.size() || region.isEmpty())
        return {};
    const QImage ca = a.convertToFormat(QImage::Format_RGB32);
    const QImage cb = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    long outliers = 0;
    long pixels = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb p = ca.pixel(x, y);
            const QRgb q = cb.pixel(x, y);
            const int dr = std::abs(qRed(p) - qRed(q));
            const int dg = std::abs(qGreen(p) - qGreen(q));
            const int db = std::abs(qBlue(p) - qBlue(q));
            sum += dr + dg + db;
            // A pixel counts once, however many of its channels differ by more than 40.
            outliers += std::max({dr, dg, db}) > 40 ? 1 : 0;
            ++pixels;
        }
    return {sum / (3.0 * double(pixels)), double(outliers) / double(pixels)};
}

CaptionLook LookAtCaption(const QImage& image, const QRect& region)
{
    CaptionLook look;
    look.onlyYellowAndBlack = true;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Yellow on black and their blends: red equals green, no blue.
            if (std::abs(qRed(p) - qGreen(p)) > 24 || qBlue(p) > 24)
                look.onlyYellowAndBlack = false;
            if (qRed(p) > 180 && qGreen(p) > 180 && qBlue(p) < 60) {
                ++look.yellowPixels;
                // The box grows to the union of every yellow pixel; it stays null when none is
                // found.
                look.textBox |= QRect(x, y, 1, 1);
            }
        }
    return look;
}

bool BorderIs(const QImage& image, QRgb colour)
{
    const int w = image.width();
    const int h = image.height();
    for (int d = 0; d < 3; ++d) {
        for (int x = 0; x < w; ++x)
            if (image.pixel(x, d) != colour || image.pixel(x, h - 1 - d) != colour)
                return false;
        for (int y = 0; y < h; ++y)
            if (image.pixel(d, y) != colour || image.pixel(w - 1 - d, y) != colour)
                return false;
    }
    return true;
}

bool ShownTimeWithin(QTime shown, QTime from, QTime to)
{
    const int s = shown.msecsSinceStartOfDay();
    // The start is truncated to the whole second because the display shows only seconds: from
    // 12:00:05.700 becomes 12:00:05.000, so a shown 12:00:05 passes.
    const int f = from.msecsSinceStartOfDay() / 1000 * 1000;
    const int t = to.msecsSinceStartOfDay();
    // When from is after to, the range crosses midnight, so either side of it matches.
    return f <= t ? s >= f && s <= t : s >= f || s <= t;
}

} // namespace viewertest
