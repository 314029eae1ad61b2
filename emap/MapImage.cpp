#include "MapImage.h"

#include "config/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

namespace emap {
namespace {

// Run-length data has no fixed size, and the reader fills in what a cut-off file lacks: the
// runs are walked up to the end-of-bitmap code, which has to come before the file ends and
// before the runs leave the bitmap's width and height.
bool EndsItsRuns(const QByteArray& data, bool fourBit, qint64 width, qint64 height)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qint64 size = data.size();
    qint64 row = 0;
    qint64 column = 0;
    qint64 at = 0;
    while (at + 2 <= size) {
        const uchar count = bytes[at];
        const uchar code = bytes[at + 1];
        at += 2;
        if (count > 0) {
            column += count;
            if (row >= height || column > width)
                return false; // pixels outside the bitmap
            continue;
        }
        if (code == 0) { // end of line
            column = 0;
            if (++row > height)
                return false;
        } else if (code == 1) { // end of bitmap
            return true;
        } else if (code == 2) { // jump right and down
            if (at + 2 > size)
                return false;
            column += bytes[at];
            row += bytes[at + 1];
            at += 2;
            if (row > height || column > width)
                return false;
        } else { // code pixels as they are, padded to a whole word
            column += code;
            if (row >= height || column > width)
                return false;
            const qint64 length = fourBit ? (code + 1) / 2 : code;
            at += (length + 1) / 2 * 2;
        }
    }
    return false;
}

// The bitmap reader fills what a cut-off file lacks with black and calls it a success; an
// uncompressed bitmap whose file is shorter than its header says, or run-length data that
// does not end as above, is refused here instead.
bool HoldsAllPixels(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(54);
    if (header.size() < 26 || !header.startsWith("BM"))
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    const qint64 pixelOffset = qFromLittleEndian<quint32>(bytes + 10);
    const quint32 infoSize = qFromLittleEndian<quint32>(bytes + 14);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitCount = 0;
    quint32 compression = 0;
    qint64 coloursUsed = 0;
    // The reader takes the long layout only for these sizes and the short one for any other.
    const bool longLayout = infoSize == 40 || infoSize == 64 || infoSize == 108 || infoSize == 124;
    if (!longLayout) {
        width = qFromLittleEndian<qint16>(bytes + 18);
        height = qAbs(static_cast<qint64>(qFromLittleEndian<qint16>(bytes + 20)));
        bitCount = qFromLittleEndian<quint16>(bytes + 24);
    } else {
        if (header.size() < 54)
            return false;
        width = qFromLittleEndian<qint32>(bytes + 18);
        height = qAbs(static_cast<qint64>(qFromLittleEndian<qint32>(bytes + 22)));
        bitCount = qFromLittleEndian<quint16>(bytes + 28);
        compression = qFromLittleEndian<quint32>(bytes + 30);
        coloursUsed = qFromLittleEndian<quint32>(bytes + 46);
    }
    constexpr quint32 kUncompressed = 0;
    constexpr quint32 kRle8 = 1;
    constexpr quint32 kRle4 = 2;
    constexpr quint32 kBitFields = 3;
    // The pixels start where the reader starts them: after the header as its size field says,
    // the colour masks and the palette, or further on at the offset the file header gives.
    qint64 pixelStart = 14 + qint64(infoSize);
    if (compression == kBitFields && (bitCount == 16 || bitCount == 32) && infoSize < 108)
        pixelStart += 12;
    if (bitCount <= 8) {
        const qint64 colours = coloursUsed ? coloursUsed : qint64(1) << bitCount;
        if (colours > 256)
            return false; // the reader refuses such a palette
        pixelStart += colours * (infoSize == 12 ? 3 : 4);
    }
    pixelStart = qMax(pixelStart, pixelOffset);
    const bool runLength = compression == kRle8 || compression == kRle4;
    if (!runLength && compression != kUncompressed && compression != kBitFields)
        return true; // no other kind is read as a bitmap
    // The reader may have sized the file from another reading of the header: fields no bitmap
    // taken here can have are refused, which also keeps the sums below in range.
    if (width <= 0 || width > kMaxMapSide || height > kMaxMapSide || bitCount <= 0 || bitCount > 32)
        return false;
    if (runLength) {
        // Runs of one pixel, an end of line per row and the end of the bitmap are the longest
        // any such bitmap needs; a longer stream is refused rather than read whole.
        const qint64 longest = 2 * width * height + 2 * height + 2;
        if (!file.seek(pixelStart) || file.size() - pixelStart > longest)
            return false;
        return EndsItsRuns(file.readAll(), compression == kRle4, width, height);
    }
    const qint64 stride = (width * bitCount + 31) / 32 * 4;
    return file.size() >= pixelStart + stride * height;
}

// Only a regular file (a link by its target) inside the folder: reading a pipe or a device
// would stop the UI thread, and a name from map.ini may not lead out of the folder.
bool IsFileInside(const QFileInfo& info, const QString& canonicalFolder)
{
    if (!info.isFile())
        return false;
    const QString path = info.canonicalFilePath();
    const QString prefix =
        canonicalFolder.endsWith(QLatin1Char('/')) ? canonicalFolder : canonicalFolder + QLatin1Char('/');
    return !path.isEmpty() && path.startsWith(prefix);
}

} // namespace

QString FindMapFile(const QString& folder, const QString& imageName)
{
    if (imageName.isEmpty())
        return QString();
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return QString();
    const QString exact = QDir(folder).filePath(imageName);
    const QFileInfo exactInfo(exact);
    if (IsFileInside(exactInfo, root))
        return exact;
    // Only the last part of the name is matched loosely; its folder has to exist as written.
    const QDir dir = exactInfo.dir();
    if (!dir.exists())
        return QString();
    const QString wanted = exactInfo.fileName();
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0 &&
            IsFileInside(QFileInfo(dir.filePath(name)), root))
            return dir.filePath(name);
    return QString();
}

QImage LoadMapImage(const QString& imageName)
{
    return LoadMapImage(config::MapsFolder(), imageName);
}

QImage LoadMapImage(const QString& folder, const QString& imageName)
{
    const QString path = FindMapFile(folder, imageName);
    if (path.isEmpty())
        return QImage();
    QImageReader reader(path, "bmp");
    reader.setAutoDetectImageFormat(false);
    // The header's size is checked before anything is decoded, so a file that claims a huge
    // bitmap costs nothing.
    // A top-down bitmap (rows stored first to last) gives its height negative here.
    const QSize header = reader.size();
    const qint64 width = header.width();
    const qint64 height = qAbs(qint64(header.height()));
    if (width <= 0 || height <= 0 || width > kMaxMapSide || height > kMaxMapSide ||
        width * height > kMaxMapPixels)
        return QImage();
    const QSize size{int(width), int(height)};
    if (!HoldsAllPixels(path))
        return QImage();
    QImage image;
    if (!reader.read(&image) || image.size() != size)
        return QImage();
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace emap
