#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QString>

namespace res {

// Cuts a bitmap strip into pictures of the given width, drawing the mask colour transparent
// (magenta in every strip of the program). An unreadable file gives no pictures.
QList<QPixmap> LoadImageStrip(const QString& path, int pictureWidth, QColor mask = QColor(255, 0, 255));

} // namespace res
