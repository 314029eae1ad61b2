#include "MapImage.h"

#include "config/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace emap {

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
    reader.setAllocationLimit(static_cast<int>(kMaxMapPixels * 4 / (1024 * 1024)) + 1);
    QImage image;
    if (!reader.read(&image) || image.size() != size)
        return QImage();
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace emap
