// Arbitrary bytes as an INI file: decoding, line model, every read, one write chosen by the input
// and the removal of a section, each checked on the bytes written and on those bytes read again.
// A write changes only what it writes: the entry's own line, or one line added in its section, or
// the section added at the end; every other line keeps its bytes and reads as it did, in every
// encoding, 8-bit files included. A write that cannot keep that is refused and the file stays as
// it was. A removal keeps exactly the lines outside the removed section.

#include "config/IniDocument.h"
#include "config/IniFile.h"
#include "config/IniLine.h"
#include "config/IniStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringConverter>
#include <QStringList>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsAscii(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// A file as its byte order mark and its lines, each with its break, split as the format reads
// them: at '\n' in code units of the marked encoding, or at '\r' when there is no '\n' at all.
struct SplitFile
{
    QByteArray mark;
    QList<QByteArray> lines;
    int unit = 1;
    bool lineFeed = false;
};

SplitFile Split(const QByteArray& bytes)
{
    SplitFile split;
    int unit = 1;
    bool bigEndian = false;
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        if (*encoding == QStringConverter::Utf16LE || *encoding == QStringConverter::Utf16BE)
            unit = 2;
        else if (*encoding == QStringConverter::Utf32LE || *encoding == QStringConverter::Utf32BE)
            unit = 4;
        bigEndian = *encoding == QStringConverter::Utf16BE || *encoding == QStringConverter::Utf32BE;
        split.mark = bytes.left(unit == 1 ? 3 : unit);
    }
    split.unit = unit;
    const auto unitAt = [&](qsizetype p) {
        std::uint32_t value = 0;
        for (int i = 0; i < unit; ++i)
            value = (value << 8) | static_cast<unsigned char>(bytes[p + (bigEndian ? i : unit - 1 - i)]);
        return value;
    };
    const qsizetype begin = split.mark.size();
    const qsizetype end = begin + (bytes.size() - begin) / unit * unit;
    for (qsizetype p = begin; p < end; p += unit)
        split.lineFeed = split.lineFeed || unitAt(p) == '\n';
    qsizetype start = begin;
    for (qsizetype p = begin; p < end; p += unit) {
        if (unitAt(p) == (split.lineFeed ? '\n' : '\r')) {
            split.lines.append(bytes.mid(start, p + unit - start));
            start = p + unit;
        }
    }
    if (start < bytes.size())
        split.lines.append(bytes.mid(start));
    return split;
}

// Where the write goes, from the lines as read: the first line of the key in the first section of
// that name, else a new line after the section's last entry (right after its header when it has
// none), else the section and the entry at the end of the file.
struct Place
{
    enum Kind
    {
        Replace,
        Insert,
        AppendSection
    };
    Kind kind = AppendSection;
    qsizetype index = 0;
};

bool KeyMatches(const QString& name, const QString& key, config::KeyMatch match)
{
    return match == config::KeyMatch::Exact ? name == key : config::IniLine::KeysMatch(name, key);
}

Place WhereTheWriteGoes(const config::IniDocument& document, const QString& section, const QString& key,
                        config::KeyMatch match)
{
    qsizetype header = 0;
    while (header < document.LineCount() &&
           !(document.LineAt(header).IsSection() && document.LineAt(header).Name() == section))
        ++header;
    if (header == document.LineCount())
        return {Place::AppendSection, document.LineCount()};
    qsizetype lastEntry = header;
    for (qsizetype i = header + 1; i < document.LineCount() && !document.LineAt(i).IsSection(); ++i) {
        const config::IniLine& line = document.LineAt(i);
        if (!line.IsEntry())
            continue;
        if (KeyMatches(line.Name(), key, match))
            return {Place::Replace, i};
        lastEntry = i;
    }
    return {Place::Insert, lastEntry + 1};
}

// Whether `after` is `before`, or `before` that gained a break when a line was added after it (and
// lost bytes short of a whole code unit, which would put the added lines out of step).
bool SameOrGainedABreak(const QByteArray& before, const QByteArray& after, int unit)
{
    if (after == before)
        return true;
    const QByteArray whole = before.left(before.size() / unit * unit);
    if (!after.startsWith(whole) || after.size() == whole.size())
        return false;
    for (const char c : after.mid(whole.size())) {
        if (c != '\r' && c != '\n' && c != '\0')
            return false;
    }
    return true;
}

// Whether the bytes changed only at the place of the write.
bool ChangedOnlyThere(const SplitFile& before, const SplitFile& after, const Place& place)
{
    const QList<QByteArray>& old = before.lines;
    const QList<QByteArray>& now = after.lines;
    switch (place.kind) {
    case Place::Replace:
        if (now.size() != old.size())
            return false;
        for (qsizetype i = 0; i < old.size(); ++i) {
            if (i != place.index && now[i] != old[i])
                return false;
        }
        return true;
    case Place::Insert:
    case Place::AppendSection: {
        const qsizetype added = place.kind == Place::Insert ? 1 : 2;
        if (now.size() != old.size() + added)
            return false;
        for (qsizetype i = 0; i < place.index; ++i) {
            // The line before lines added at the very end may have gained its break.
            const bool last = i == old.size() - 1 && place.index == old.size();
            if (last ? !SameOrGainedABreak(old[i], now[i], before.unit) : now[i] != old[i])
                return false;
        }
        for (qsizetype i = place.index; i < old.size(); ++i) {
            if (now[i + added] != old[i])
                return false;
        }
        return true;
    }
    }
    return false;
}

// The entries of the written section once the write is made: the key's line with the new value
// under the key's spelling in the file, or a new last entry.
QStringList EntriesAfterTheWrite(QStringList entries, const QString& key, const QString& value,
                                 config::KeyMatch match)
{
    for (QString& entry : entries) {
        const QString name = entry.section(u'=', 0, 0);
        if (KeyMatches(name, key, match)) {
            entry = config::IniLine::Parse(config::IniLine::FormatEntry(name, value)).EntryText();
            return entries;
        }
    }
    entries.append(config::IniLine::Parse(config::IniLine::FormatEntry(key, value)).EntryText());
    return entries;
}

// Every section's entries as read.
QHash<QString, QStringList> AllEntries(const config::IniDocument& document)
{
    QHash<QString, QStringList> entries;
    for (const QString& section : document.SectionNames())
        entries.insert(section, document.SectionEntries(section));
    return entries;
}

// The store reads its files below the working folder: each input is written there as
// settings.ini in a folder of the fuzzer's own, and the fuzzer's own folder restored after it.
class InWorkFolder
{
public:
    InWorkFolder() : m_previous(QDir::currentPath())
    {
        static QTemporaryDir dir;
        Require(dir.isValid() && QDir::setCurrent(dir.path()));
        static const bool made = config::EnsureFolders();
        Require(made);
    }
    ~InWorkFolder() { QDir::setCurrent(m_previous); }

    static void Put(const QByteArray& bytes)
    {
        QFile file(config::IniPath(config::IniFile::Settings));
        Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Require(file.write(bytes) == bytes.size());
    }

    static QByteArray Get()
    {
        QFile file(config::IniPath(config::IniFile::Settings));
        Require(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

private:
    QString m_previous;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const config::IniDocument original = config::IniDocument::FromBytes(bytes);
    Require(original.ToBytes() == bytes); // read and written back unchanged, byte for byte
    const SplitFile before = Split(bytes);
    Require(before.lines.size() == original.LineCount()); // the document's lines are the file's
    const QStringList sections = original.SectionNames();
    const QHash<QString, QStringList> entries = AllEntries(original);
    for (const QString& section : sections) {
        for (const QString& entry : entries.value(section)) {
            const QString key = entry.section(u'=', 0, 0);
            Require(original.Value(section, key).has_value()); // a listed entry can be read
        }
    }
    // No line is 8-bit text, whose code page is decided on the whole file.
    const bool unicode =
        (!before.mark.isEmpty() && before.mark.size() != 3) || bytes.mid(before.mark.size()).isValidUtf8();

    // The write, chosen by the input's last byte: a section that is there or a new one, a key that
    // is there or a new one, a value of one of the scripts the files hold, and how keys match.
    const unsigned choice = size > 0 ? data[size - 1] : 0;
    const QStringList newSections = {QStringLiteral("DVR"), QStringLiteral("\uc815\ubb38")};
    QString section = newSections[(choice >> 1) & 1];
    if (!sections.isEmpty() && (choice & 1))
        section = (choice & 2) ? sections.back() : sections.front();
    const QStringList sectionEntries = entries.value(section);
    QString key = (choice & 4) ? QStringLiteral("PORT") : QStringLiteral("Gate|3");
    if (!sectionEntries.isEmpty() && (choice & 8))
        key = sectionEntries[(choice >> 2) % sectionEntries.size()].section(u'=', 0, 0);
    const QString values[] = {QStringLiteral("5000"), QStringLiteral("\uc815\ubb38 \ub85c\ube44"),
                              QStringLiteral("Recep\u00e7\u00e3o"), QStringLiteral("\u00c5lesund 20\u00b0C"),
                              QStringLiteral("\U0001F4F7")};
    const QString& value = values[(choice >> 4) % 5];
    const auto match = (choice & 0x80) ? config::KeyMatch::Exact : config::KeyMatch::AnyCase;
    if (!config::IniLine::IsWritableSectionName(section) || !config::IniLine::IsWritableKey(key)) {
        section = QStringLiteral("DVR");
        key = QStringLiteral("PORT");
    }
    const Place place = WhereTheWriteGoes(original, section, key, match);

    config::IniDocument document = original;
    document.SetValue(section, key, value, match);
    if (match == config::KeyMatch::AnyCase)
        Require(document.Value(section, key) == value); // the key without regard to ASCII case
    else
        Require(document.SectionEntries(section).contains(key + QLatin1Char('=') + value));

    const std::optional<QByteArray> written = document.ToBytes();
    // A write is refused only when it could change how a line reads: never in a Unicode file, nor
    // when ASCII goes into a new line or over an ASCII one (the 8-bit lines stay as they are).
    const bool asciiWrite = IsAscii((section + key + value).toUtf8()) &&
                            (place.kind != Place::Replace || IsAscii(before.lines[place.index]));
    Require(written.has_value() || !(unicode || (before.unit == 1 && asciiWrite)));
    if (written) {
        const SplitFile after = Split(*written);
        Require(after.mark == before.mark);
        Require(ChangedOnlyThere(before, after, place));

        // Read again: every section as before, the written entry as written. Lines added at the
        // end drop bytes short of a whole code unit there, which read as a U+FFFD of their own.
        const qsizetype partial = (bytes.size() - before.mark.size()) % before.unit;
        const bool atTheEnd = place.kind == Place::AppendSection || place.index == original.LineCount();
        const config::IniDocument baseline =
            partial > 0 && atTheEnd ? config::IniDocument::FromBytes(bytes.left(bytes.size() - partial))
                                    : original;
        const config::IniDocument again = config::IniDocument::FromBytes(*written);
        QStringList names = baseline.SectionNames();
        if (place.kind == Place::AppendSection)
            names.append(section);
        Require(again.SectionNames() == names);
        for (const QString& name : names) {
            const QStringList expected =
                name == section ? EntriesAfterTheWrite(baseline.SectionEntries(name), key, value, match)
                                : baseline.SectionEntries(name);
            Require(again.SectionEntries(name) == expected);
        }
    }

    // A write the document refuses, the store refuses too and leaves the file as it was. (One it
    // makes is not written here: a file put in place is synced to disk, too slow for every input.)
    const InWorkFolder folder;
    if (!written) {
        InWorkFolder::Put(bytes);
        Require(!config::WriteText(config::IniFile::Settings, section, key, value, match));
        Require(InWorkFolder::Get() == bytes);
    }

    // Removing a section takes every section of that name and keeps the other lines' bytes and
    // readings; or the removal is refused.
    if (sections.isEmpty())
        return 0;
    const QString removedName = sections.front();
    config::IniDocument removed = original;
    Require(removed.RemoveSection(removedName));
    const std::optional<QByteArray> kept = removed.ToBytes();
    QList<QByteArray> outside;
    bool removedAscii = true;
    bool inRemoved = false;
    for (qsizetype i = 0; i < original.LineCount(); ++i) {
        if (original.LineAt(i).IsSection())
            inRemoved = original.LineAt(i).Name() == removedName;
        if (!inRemoved)
            outside.append(before.lines[i]);
        else
            removedAscii = removedAscii && IsAscii(before.lines[i]);
    }
    // Refused only when the lines left could read differently: a code page decided without the
    // removed 8-bit text, a file left without the break it was split at, or bytes that now begin
    // like a byte order mark.
    const QByteArray outsideBytes = before.mark + outside.join();
    const bool sameSplit = Split(outsideBytes).lineFeed == before.lineFeed || outside.isEmpty();
    const bool sameMark =
        QStringConverter::encodingForData(outsideBytes) == QStringConverter::encodingForData(bytes);
    Require(kept.has_value() || !(before.unit == 1 && removedAscii && sameSplit && sameMark));
    if (kept) {
        const SplitFile after = Split(*kept);
        Require(after.mark == before.mark);
        Require(after.lines == outside);
        const config::IniDocument again = config::IniDocument::FromBytes(*kept);
        QStringList names = sections;
        names.removeAll(removedName);
        Require(again.SectionNames() == names);
        for (const QString& name : names)
            Require(again.SectionEntries(name) == entries.value(name));
    }
    if (!kept) {
        InWorkFolder::Put(bytes);
        config::DeleteSection(config::IniFile::Settings, removedName);
        Require(InWorkFolder::Get() == bytes);
    }
    return 0;
}
