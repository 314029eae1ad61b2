#include "MapImage.h"

#include "config/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

namespace emap {
namespace {

// The bitmap reader fills what a cut-off file lacks with black and calls it a success; an
// uncompressed bitmap whose file is shorter than its header says is refused here instead.
bool HoldsAllPixels(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(34);
    if (header.size() < 26 || !header.startsWith("BM"))
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
    const qint64 pixelOffset = qFromLittleEndian<quint32>(bytes + 10);
    const quint32 infoSize = qFromLittleEndian<quint32>(bytes + 14);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitCount = 0;
    quint32 compression = 0;
    if (infoSize == 12) {
        width = qFromLittleEndian<quint16>(bytes + 18);
        height = qFromLittleEndian<quint16>(bytes + 20);
        bitCount = qFromLittleEndian<quint16>(bytes + 24);
    } else {
        if (header.size() < 34)
            return false;
        width = qFromLittleEndian<qint32>(bytes + 18);
        height = qAbs(static_cast<qint64>(qFromLittleEndian<qint32>(bytes + 22)));
        bitCount = qFromLittleEndian<quint16>(bytes + 28);
        compression = qFromLittleEndian<quint32>(bytes + 30);
    }
    constexpr quint32 kUncompressed = 0;
    constexpr quint32 kBitFields = 3;
    if (compression != kUncompressed && compression != kBitFields)
        return true; // run-length data has no fixed size; the reader checks it
    const qint64 stride = (width * bitCount + 31) / 32 * 4;
    return file.size() >= pixelOffset + stride * height;
}

} // namespace

QString FindMapFile(const QString& folder, const QString& imageName)
{
    if (imageName.isEmpty())
        return QString();
    const QString exact = QDir(folder).filePath(imageName);
    const QFileInfo exactInfo(exact);
    if (exactInfo.isFile())
        return exact;
    // Only the last part of the name is matched loosely; its folder has to exist as written.
    const QDir dir = exactInfo.dir();
    if (!dir.exists())
        return QString();
    const QString wanted = exactInfo.fileName();
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return QString();
}

QImage LoadMapImage(const QString& imageName)
{
    const QString path = FindMapFile(config::MapsFolder(), imageName);
    if (path.isEmpty())
        return QImage();
    QImageReader reader(path, "bmp");
    reader.setAutoDetectImageFormat(false);
    // The header's size is checked before anything is decoded, so a file that claims a huge
    // bitmap costs nothing.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxMapSide || size.height() > kMaxMapSide ||
        static_cast<qint64>(size.width()) * size.height() > kMaxMapPixels)
        return QImage();
    if (!HoldsAllPixels(path))
        return QImage();
    QImage image;
    if (!reader.read(&image) || image.size() != size)
        return QImage();
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace emap
