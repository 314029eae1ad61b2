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
// book it matches so, and a mark is written back under the key it was read from.
namespace config {

// The DVR a key's DVR part names, among the address book's DVRs: the one of exactly that name;
// else the only one that matches it without regard to case; else the text itself (a DVR the
// book does not hold, or a key that matches several of its DVRs alike).
QString ResolveMarkDvr(const QString& keyDvr, const QStringList& dvrNames);

// The marks of the map's section in file order, each with its DVR named as the address book
// names it. A DVR channel has one mark: the first line that belongs to it.
QList<CameraEntry> ReadMarks(const QString& mapName);

// Stores the mark of a DVR channel on a map: in the line the mark was read from, under its key
// as written, or else in a line of its own. True when camera.ini holds it.
bool WriteMark(const QString& mapName, const QString& dvrName, int channel, int x, int y);

} // namespace config
