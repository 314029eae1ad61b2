#pragma once

#include <QImage>
#include <QString>

// Reading the map bitmaps from the maps folder below the working directory.
namespace emap {

// Largest bitmap taken, by side and by area: a header that claims more is refused before any
// pixel memory is allocated. Below the image reader's own allocation limit, so it is this
// rule that decides.
inline constexpr int kMaxMapSide = 20000;
inline constexpr qint64 kMaxMapPixels = 32'000'000;

// The file of the image name in folder: the exact name, or else one that differs only in letter
// case (sites copied from a file system that ignores case). "" when neither exists.
QString FindMapFile(const QString& folder, const QString& imageName);

// The map bitmap of map.ini's IMAGE value; a null image when the file is missing, not a
// readable bitmap, truncated or too large.
QImage LoadMapImage(const QString& imageName);
// The same from another folder than the maps folder.
QImage LoadMapImage(const QString& folder, const QString& imageName);

} // namespace emap
