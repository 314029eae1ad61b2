#pragma once

#include "CameraEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

// The camera marks of camera.ini and the DVRs of the address book they belong to.
//
// A mark key names its DVR as the address book does, exactly: "Gate" and "GATE" are two DVRs with
// marks of their own. Keys written where names were matched without regard to case (by hand, or
// by the program on its original platform) keep working: such a key belongs to the one DVR of the
// book it matches so, unless the DVR has a line of its exact name for that channel, and its line
// takes the DVR's exact name once the mark is written again, or before a DVR whose name would make
// the key ambiguous is added to the book.
namespace config {

// The marks of the map's section in file order, each with its DVR named as the address book
// names it. A DVR channel has one mark: its first line whose key names the DVR exactly, else the
// first line that belongs to it.
QList<CameraEntry> ReadMarks(const QString& mapName);

// Stores the mark of a DVR channel on a map: in the line the mark was read from, its key then
// naming the DVR exactly, or else in a line of its own. True when camera.ini holds it.
bool WriteMark(const QString& mapName, const QString& dvrName, int channel, int x, int y);

// Before a DVR of this name joins the address book: every key of camera.ini that belongs to a DVR
// of the book only without regard to case and that the new name would make ambiguous (it matches
// both without regard to case, neither exactly) takes its DVR's exact name in its place, in one
// write. Keys spelt exactly as the new name stay: they are the new DVR's (one deleted and added
// again gets its marks back). True when camera.ini holds them so (or has none); false, camera.ini
// as it was, when it cannot be written.
bool KeepMarksBeforeAdding(const QString& newDvrName);

} // namespace config
