#pragma once

#include "IniDocument.h"
#include "IniFile.h"

#include <QString>
#include <QStringList>
#include <utility>

// The INI operations every part of the program reads and writes its files through.
//
// Each call reads the whole file again, so a value written by one window is seen by the next reader
// at once. No call reports an error: a missing or unreadable file reads as empty, and a write that
// cannot be made (missing folder, read-only file, full disk, a name or value that would break the
// file's structure) leaves the file as it was. Calls may come from any thread; a write replaces the
// file in one step, so no reader, in this process or another, sees it half written.
namespace config {

// Longest text ReadText returns, in UTF-16 code units.
constexpr int kMaxTextLength = 254;
// Sizes, in UTF-16 code units, of the buffers that ListSections and ReadSection fill.
constexpr int kSectionNamesBuffer = 8192;
constexpr int kSectionBuffer = 32768;

// The value, or "" when the file, section or key is missing; cut to kMaxTextLength.
QString ReadText(IniFile file, const QString& section, const QString& key);

// The value's leading decimal number (blanks and a sign may come first); defaultValue when the key
// is missing, the value has no leading digits or the number does not fit an int.
int ReadInt(IniFile file, const QString& section, const QString& key, int defaultValue);

// Creates the file, section and key as needed, or replaces the key's value. True when the file
// holds the value afterwards; callers that have no one to tell may ignore it.
bool WriteText(IniFile file, const QString& section, const QString& key, const QString& value,
               KeyMatch match = KeyMatch::AnyCase);

// Writes several entries of one section in one replacement of the file: all of them or, when any
// cannot be written, none (false, the file as it was).
using IniEntries = QList<std::pair<QString, QString>>;
bool WriteEntries(IniFile file, const QString& section, const IniEntries& entries);

// WriteText for a section that is already there: false, and nothing written, when it is not (a
// section removed behind a dialog is not brought back by the dialog's next write).
bool UpdateText(IniFile file, const QString& section, const QString& key, const QString& value);

// Whether WriteText can store the text and keep the file in the encoding it is in: true for a
// missing or Unicode file, otherwise whether the file's 8-bit code page has every character of it.
bool CanHold(IniFile file, const QString& text);

// What the store did of its own accord (an address book others could read made private) is told
// to this handler, one line per event, while the store's lock is held: the handler must not call
// the store. The program passes its trace; without one nothing is told. Returns the previous one.
using NoticeHandler = void (*)(const QString& text);
NoticeHandler SetNoticeHandler(NoticeHandler handler);

// Removes the section with all its keys.
void DeleteSection(IniFile file, const QString& section);

// Section names in file order, as many as fit kSectionNamesBuffer.
QStringList ListSections(IniFile file);

// The section's entries as "key=value" in file order, as many as fit kSectionBuffer.
QStringList ReadSection(IniFile file, const QString& section);

} // namespace config
