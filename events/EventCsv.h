#pragma once

#include "EventRow.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace events {

// The CSV log's format, read and written here only. RFC 4180: fields separated by commas, a
// field holding a comma, a quote or a line break is quoted and its quotes doubled, lines end in
// CRLF. Times are ISO 8601 local times with their offset from UTC, to the second.
//
// Columns: time, kind, DVR, channel (from 1, empty for none), title, event, change (set,
// cleared), state, acknowledges (empty but in acknowledgements). An acknowledgement is a row of
// its own: its time is when it was given, its kind "acknowledged", and it repeats the
// acknowledged row's fields with that row's time in the last column.
namespace csv {

QStringList Header();
QString Line(const QStringList& fields); // CRLF included
// Splits one line (its CRLF, if any, dropped); nullopt-like: false when a quote is left open.
bool ParseLine(const QString& line, QStringList* fields);
QString Time(const QDateTime& time);
QStringList RowFields(const EventRow& row);
QStringList AcknowledgementFields(const EventRow& row);
// events/2026-12-13.csv for the day, below the folder.
QString DayFileName(const QDate& day);

} // namespace csv
} // namespace events
