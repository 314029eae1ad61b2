#include "IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace config {

namespace {

QString IniFolder()
{
    return QDir::currentPath() + QStringLiteral("/ini");
}

bool MakeFolder(const QString& path, std::optional<QFileDevice::Permissions> permissions = std::nullopt)
{
    if (!QFileInfo::exists(path)) {
        if (permissions)
            QDir().mkdir(path, *permissions);
        else
            QDir().mkpath(path);
    }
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
    // The address book in it holds passwords. A folder that is there keeps its permissions: the
    // book itself is kept private when it is read.
    const bool ini =
        MakeFolder(IniFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const bool maps = MakeFolder(MapsFolder());
    return ini && maps;
}

} // namespace config
