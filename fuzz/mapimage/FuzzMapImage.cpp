// Arbitrary bytes as a map bitmap: the size limits read from the header, the check that the
// file holds all its pixels (run-length data walked to its end), the decode and the conversion.

#include "emap/MapImage.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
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

// Run-length compression, in the one header layout that has a compression field.
bool IsRunLength(const std::uint8_t* data, std::size_t size)
{
    if (size < 34)
        return false;
    const quint32 infoSize = qFromLittleEndian<quint32>(data + 14);
    const quint32 compression = qFromLittleEndian<quint32>(data + 30);
    return (infoSize == 40 || infoSize == 64 || infoSize == 108 || infoSize == 124) &&
           (compression == 1 || compression == 2);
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
    // A file that held all its pixels reads the same with bytes after them; one the reader had
    // padded out (cut off) would now read differently. Run-length data may jump over pixels the
    // reader leaves as they were allocated, so those bitmaps are not compared.
    if (IsRunLength(data, size))
        return 0;
    {
        QFile file(QDir(Folder()).filePath(QStringLiteral("map.bmp")));
        Require(file.open(QIODevice::Append));
        Require(file.write(QByteArray(4096, '\x5a')) == 4096);
    }
    Require(emap::LoadMapImage(Folder(), QStringLiteral("map.bmp")) == image);
    return 0;
}
