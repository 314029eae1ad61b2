#pragma once

#include "IniDocument.h"
#include "IniFile.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// The INI operations every part of the program reads and writes its files through.
//
// Each call reads the whole file again, so a value written by one window is seen by the next reader
// at once. 8-bit text is read and written in one code page for all the files of the ini folder,
// decided from the 8-bit lines of all of them, as the original platform wrote them all in the
// machine's code page: a DVR's name reads the same in the address book and in camera.ini. What the
// other files say is taken again whenever one of them changed (its identity, size or time stamps). No call
// reports an error: a missing or unreadable file reads as empty, and a write that cannot be made (missing
// folder, read-only file, full disk, a name or value that would break the file's structure, a value the
// file's 8-bit code page cannot hold, a change that would make other lines read differently) leaves the file
// as it was. Calls may come from any thread; a write replaces the file in one step, so no reader, in this
// process or another, sees it half written.
namespace config {

// Longest text ReadText returns, in UTF-16 code units.
constexpr int kMaxTextLength = 254;
// Sizes, in UTF-16 code units, of the buffers that ListSections and ReadSection fill.
constexpr int kSectionNamesBuffer = 8192;
constexpr int kSectionBuffer = 32768;

// The value, or "" when the file, section or key is missing; cut to kMaxTextLength. With cut, also
// whether the file holds more than that: a longer value, or one whose cut would split a pair of
// UTF-16 units and so reads back shorter than the limit.
QString ReadText(IniFile file, const QString& section, const QString& key, bool* cut = nullptr);

// The value's leading decimal number (blanks and a sign may come first); defaultValue when the key
// is missing, the value has no leading digits or the number does not fit an int.
int ReadInt(IniFile file, const QString& section, const QString& key, int defaultValue);

// Creates the file, section and key as needed, or replaces the key's value. True when the file
// holds the value afterwards; callers that have no one to tell may ignore it. A file that holds it
// already is left untouched (no write to fail). A section that is there is written into whatever
// its name; a new one is not made under a name its header could not give back (a ']').
bool WriteText(IniFile file, const QString& section, const QString& key, const QString& value,
               KeyMatch match = KeyMatch::AnyCase);

// Writes several entries of one section in one replacement of the file: all of them or, when any
// cannot be written, none (false, the file as it was).
using IniEntries = QList<std::pair<QString, QString>>;
bool WriteEntries(IniFile file, const QString& section, const IniEntries& entries);

// The changes of UpdateEntries are IniUpdate (IniDocument.h).
// Makes the changes in one replacement of the file, only in sections that are there already (one
// removed behind a dialog is not brought back), keys found as `match` says. All or none: false, and
// the file as it was, when any change cannot be written. True when nothing was left to change.
bool UpdateEntries(IniFile file, const QList<IniUpdate>& updates, KeyMatch match = KeyMatch::AnyCase);

// Whether WriteText can store the text and keep the file in the encoding it is in: true for a
// missing or Unicode file; for an 8-bit file, whether its code page has every character of it and
// the site, the text added to this file, still reads every other line as before (the code page is
// decided on the 8-bit lines of all the files). A write that would change another line's reading,
// in this file or another, or make 8-bit text UTF-8, is refused whatever was asked before.
bool CanHold(IniFile file, const QString& text);

// What the store did of its own accord (an address book others could read made private) is told
// to this handler, one line per event, on the calling thread once the call's lock is released: the
// handler may call the store. The program passes its trace; without one nothing is told. Returns
// the previous one.
using NoticeHandler = void (*)(const QString& text);
NoticeHandler SetNoticeHandler(NoticeHandler handler);

// Whether WriteEntries of these entries would be written as far as the files' text decides: the
// names and values fit the line format and the file's encoding, and no other line of any file
// would read differently afterwards. Nothing is written; a write that passes can still fail on the
// disk.
bool CanWrite(IniFile file, const QString& section, const IniEntries& entries);

// Removes the section with all its keys; nothing (false) when the lines left, in this file or
// another, would read differently (the site's only Hangul goes with the section) or the file
// cannot be written. True when the section is gone afterwards.
bool DeleteSection(IniFile file, const QString& section);

// Section names in file order, as many as fit kSectionNamesBuffer.
QStringList ListSections(IniFile file);

// Every section name in file order, uncut: for the program's own lookups, such as the DVR a camera
// mark belongs to, which must not miss a DVR the listing's buffer leaves out.
QStringList AllSectionNames(IniFile file);

// The section's entries as "key=value" in file order, as many as fit kSectionBuffer.
QStringList ReadSection(IniFile file, const QString& section);

// The section's entries as "key=value" in file order, uncut: for the program's own lookups, such as
// a map's camera marks, which must not miss a mark the section buffer leaves out.
QStringList AllSectionEntries(IniFile file, const QString& section);

namespace detail {

// For tests: whether the store's lock is free at this moment (tried from another thread).
bool StoreLockIsFree();

// For tests: how long after a change a file's state is not trusted to show the next change (its
// bytes are read and compared instead); returns the previous window. Zero trusts every state.
qint64 SetRacyWindow(qint64 nanoseconds);

// For tests: how many times the other files of the site were read for their code-page evidence.
int EvidenceReads();

} // namespace detail

} // namespace config
