#pragma once

#include <QString>

namespace config {

// The program's INI files, all in the "ini" folder below the working directory.
enum class IniFile
{
    Address,
    Map,
    Camera,
    Settings
};

// Full path of the file, built from the current working directory on every call: the program may
// change directory while it runs, and nothing caches a location.
QString IniPath(IniFile file);

// The folder that holds the map images.
QString MapsFolder();

// Creates the "ini" and "maps" folders below the working directory when they are missing, "ini" for
// its owner only. True when both exist as folders afterwards.
bool EnsureFolders();

} // namespace config
