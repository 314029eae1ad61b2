#include "IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace config {

namespace {

QString IniFolder()
{
    return QDir::currentPath() + QStringLiteral("/ini");
}

bool MakeFolder(const QString& path)
{
    QDir().mkpath(path);
    return QFileInfo(path).isDir();
}

} // namespace

QString IniPath(IniFile file)
{
    switch (file) {
    case IniFile::Address:
        return IniFolder() + QStringLiteral("/address.ini");
    case IniFile::Map:
        return IniFolder() + QStringLiteral("/map.ini");
    case IniFile::Camera:
        return IniFolder() + QStringLiteral("/camera.ini");
    case IniFile::Settings:
        return IniFolder() + QStringLiteral("/settings.ini");
    }
    return QString();
}

QString MapsFolder()
{
    return QDir::currentPath() + QStringLiteral("/maps");
}

bool EnsureFolders()
{
    const bool ini = MakeFolder(IniFolder());
    const bool maps = MakeFolder(MapsFolder());
    return ini && maps;
}

} // namespace config
