// Arbitrary bytes as a map bitmap: the size limits read from the header, the check that the
// file holds all its pixels (run-length data walked to its end), the decode and the conversion.

#include "emap/MapImage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// A folder of the fuzzer's own, so an input is never written among real maps.
const QString& Folder()
{
    static QTemporaryDir dir;
    Require(dir.isValid());
    static const QString path = dir.path();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        QFile file(QDir(Folder()).filePath(QStringLiteral("map.bmp")));
        Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Require(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                static_cast<qint64>(size));
    }
    const QImage image = emap::LoadMapImage(Folder(), QStringLiteral("map.bmp"));
    if (image.isNull())
        return 0;
    // What the map page relies on: a 32-bit picture within the limits, every row there.
    Require(image.format() == QImage::Format_RGB32);
    Require(image.width() > 0 && image.height() > 0);
    Require(image.width() <= emap::kMaxMapSide && image.height() <= emap::kMaxMapSide);
    Require(static_cast<qint64>(image.width()) * image.height() <= emap::kMaxMapPixels);
    volatile QRgb last = image.pixel(image.width() - 1, image.height() - 1);
    (void)last;
    return 0;
}
