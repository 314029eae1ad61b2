// Arbitrary bytes as an INI file, optionally followed by kOtherFile and a second file of the same
// site (whose 8-bit lines take part in deciding the site's code page): decoding, line model, every
// read, one write chosen by the input, a set of updates (renames, values, a section that is gone)
// and the removal of a section, each checked on the bytes written and on those bytes read again.
// A write changes only what it writes: the entry's own line, or one line added in its section, or
// the section added at the end; every other line keeps its bytes and reads as it did, in every
// encoding, 8-bit files included, and the site's code page stays. A write that cannot keep that is
// refused and the file stays as it was; one that cannot change any reading is never refused, nor
// one over a file's only 8-bit line while the other files keep the site's code page. A value
// written back as its line holds it changes no byte. A removal keeps exactly the lines outside the
// removed section.

#include "config/IniDocument.h"
#include "config/IniFile.h"
#include "config/IniLine.h"
#include "config/IniStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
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

// Where the site's second file begins in an input.
const QByteArray kOtherFile("\0OTHER\0", 7);

// Whether a line of a file of one-byte units is 8-bit text (not valid UTF-8), and whether it is
// valid in code page 949, read and written back byte for byte.
bool IsEightBit(const QByteArray& line)
{
    return !IsAscii(line) && !line.isValidUtf8();
}

bool IsValidKorean(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    QStringDecoder decoder("windows-949", QStringConverter::Flag::Stateless);
    const QString text = decoder(line);
    if (decoder.hasError())
        return false;
    QStringEncoder encoder("windows-949", QStringConverter::Flag::Stateless);
    return QByteArray(encoder(text)) == line && !encoder.hasError();
}

// The text a changed line is read as.
config::IniLine Entry(const QString& key, const QString& value)
{
    return config::IniLine::Parse(config::IniLine::FormatEntry(key, value));
}

// The lines of a document through a series of updates: each one a line of the file as read (by
// its index) or a line changed or added, and how it reads. An independent account of where
// IniDocument::Update puts its changes.
struct Slot
{
    qsizetype original = -1; // -1: added
    bool changed = false;
    config::IniLine line;
};

QList<Slot> Slots(const config::IniDocument& document)
{
    QList<Slot> lineSlots;
    for (qsizetype i = 0; i < document.LineCount(); ++i)
        lineSlots.append({i, false, document.LineAt(i)});
    return lineSlots;
}

void SetInSlots(QList<Slot>& lineSlots, qsizetype header, const QString& key, const QString& value,
                config::KeyMatch match)
{
    qsizetype lastEntry = header;
    for (qsizetype i = header + 1; i < lineSlots.size() && !lineSlots[i].line.IsSection(); ++i) {
        if (!lineSlots[i].line.IsEntry())
            continue;
        if (KeyMatches(lineSlots[i].line.Name(), key, match)) {
            lineSlots[i].changed = true;
            lineSlots[i].line = Entry(lineSlots[i].line.Name(), value);
            return;
        }
        lastEntry = i;
    }
    lineSlots.insert(lastEntry + 1, {-1, true, Entry(key, value)});
}

void UpdateSlots(QList<Slot>& lineSlots, const config::IniUpdate& update, config::KeyMatch match)
{
    qsizetype header = 0;
    while (header < lineSlots.size() &&
           !(lineSlots[header].line.IsSection() && lineSlots[header].line.Name() == update.section))
        ++header;
    if (header == lineSlots.size())
        return; // a section that is gone stays gone
    if (update.newKey.isEmpty()) {
        if (update.value)
            SetInSlots(lineSlots, header, update.key, *update.value, match);
        return;
    }
    for (qsizetype i = header + 1; i < lineSlots.size() && !lineSlots[i].line.IsSection(); ++i) {
        if (lineSlots[i].line.IsEntry() && KeyMatches(lineSlots[i].line.Name(), update.key, match)) {
            lineSlots[i].changed = true;
            lineSlots[i].line = Entry(update.newKey, update.value.value_or(lineSlots[i].line.Value()));
            return;
        }
    }
    if (update.value)
        SetInSlots(lineSlots, header, update.newKey, *update.value, match);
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

    // The input's file as settings.ini, and the site's other file (if any) as address.ini.
    static void Put(const QByteArray& bytes, const std::optional<QByteArray>& other)
    {
        QFile file(config::IniPath(config::IniFile::Settings));
        Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Require(file.write(bytes) == bytes.size());
        const QString otherPath = config::IniPath(config::IniFile::Address);
        if (!other) {
            Require(!QFile::exists(otherPath) || QFile::remove(otherPath));
            return;
        }
        QFile otherFile(otherPath);
        Require(otherFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Require(otherFile.write(*other) == other->size());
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
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf(kOtherFile);
    const QByteArray bytes = split < 0 ? input : input.left(split);
    const std::optional<QByteArray> other =
        split < 0 ? std::nullopt : std::optional<QByteArray>(input.mid(split + kOtherFile.size()));
    const config::CodePageEvidence otherEvidence =
        other ? config::IniDocument::EvidenceOf(*other) : config::CodePageEvidence();

    const config::IniDocument original = config::IniDocument::FromBytes(bytes, otherEvidence);
    Require(config::IniDocument::EvidenceOf(bytes) == original.Evidence());
    if (other) {
        // One code page for the site: the other file reads in the same one.
        const config::IniDocument second = config::IniDocument::FromBytes(*other, original.Evidence());
        Require(second.SiteCodePage() == original.SiteCodePage());
    }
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
    // No line is 8-bit text, whose code page is decided on the whole site.
    const bool unicode =
        (!before.mark.isEmpty() && before.mark.size() != 3) || bytes.mid(before.mark.size()).isValidUtf8();
    const bool utf8Mark = before.mark.size() == 3;
    const bool eightBitFile = before.unit == 1 && !unicode && !utf8Mark;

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
    enum Script
    {
        Ascii,
        Korean,
        Western,
        Emoji
    };
    const struct
    {
        QString text;
        Script script;
    } values[] = {{QStringLiteral("5000"), Ascii},
                  {QStringLiteral("\uc815\ubb38 \ub85c\ube44"), Korean},
                  {QStringLiteral("Recep\u00e7\u00e3o"), Western},
                  {QStringLiteral("\u00c5lesund 20\u00b0C"), Western},
                  {QStringLiteral("\U0001F4F7"), Emoji},
                  // Its 949 bytes are valid UTF-8 as well.
                  {QStringLiteral("\uce58\ud0a8"), Korean}};
    const QString& value = values[(choice >> 4) % 6].text;
    const Script script = values[(choice >> 4) % 6].script;
    const auto match = (choice & 0x80) ? config::KeyMatch::Exact : config::KeyMatch::AnyCase;
    // A section that is there is written into whatever its name.
    if (!config::IniLine::IsWritableKey(key))
        key = QStringLiteral("PORT");
    const Place place = WhereTheWriteGoes(original, section, key, match);

    // Writing back the value a line reads as, where the line holds it as the store writes it (a
    // value the store takes: no line break), is a write that changes nothing: no byte, and the
    // store does not refuse it (nor writes the file).
    if (place.kind == Place::Replace) {
        const config::IniLine& line = original.LineAt(place.index);
        if (config::IniLine::IsWritableValue(line.Value()) &&
            config::IniLine::Parse(config::IniLine::FormatEntry(line.Name(), line.Value())) == line) {
            config::IniDocument same = original;
            same.SetValue(section, key, line.Value(), match);
            Require(same.ToBytes() == bytes);
            const InWorkFolder folder;
            InWorkFolder::Put(bytes, other);
            Require(config::WriteText(config::IniFile::Settings, section, key, line.Value(), match));
            Require(InWorkFolder::Get() == bytes);
        }
    }

    config::IniDocument document = original;
    document.SetValue(section, key, value, match);
    if (match == config::KeyMatch::AnyCase)
        Require(document.Value(section, key) == value); // the key without regard to ASCII case
    else
        Require(document.SectionEntries(section).contains(key + QLatin1Char('=') + value));

    const std::optional<QByteArray> written = document.ToBytes();
    // A write is refused only when it could change how a line reads. Never when no reading can
    // change: in a Unicode file; ASCII into a new line or over an ASCII one (no 8-bit line changes);
    // a new UTF-8 line, or one over a UTF-8 line, in a file marked as UTF-8; Korean text into a new
    // line or over an ASCII one where the site is Korean (Hangul only adds Korean evidence);
    // Western text where a line that stays is not valid 949 (the site is Western whatever else).
    const bool newLineOrOverAscii = place.kind != Place::Replace || IsAscii(before.lines[place.index]);
    const bool newLineOrOverUtf8 = place.kind != Place::Replace || !IsEightBit(before.lines[place.index]);
    const bool newSection = place.kind == Place::AppendSection;
    const bool asciiNames = IsAscii((key + (newSection ? section : QString())).toUtf8());
    bool keptNotKorean = other && otherEvidence.notKorean;
    for (qsizetype i = 0; i < before.lines.size() && before.unit == 1 && !keptNotKorean; ++i) {
        keptNotKorean = IsEightBit(before.lines[i]) && !IsValidKorean(before.lines[i]) &&
                        !(place.kind == Place::Replace && place.index == i);
    }
    const bool koreanNames = asciiNames || (IsAscii(key.toUtf8()) && section == newSections[1]);
    // Any text over the file's only 8-bit line, every other line ASCII: UTF-8 throughout reads every
    // kept line as before, so the write is refused only when the site's code page hung on that line.
    bool othersAscii = place.kind == Place::Replace && IsEightBit(before.lines[place.index]);
    for (qsizetype i = 0; i < before.lines.size() && othersAscii; ++i)
        othersAscii = i == place.index || IsAscii(before.lines[i]);
    const bool overTheOnlyEightBitLine =
        eightBitFile && othersAscii &&
        (otherEvidence.lines == 0 || config::DecideCodePage(otherEvidence) == original.SiteCodePage());
    const bool mustWrite =
        overTheOnlyEightBitLine || unicode ||
        (before.unit == 1 && newLineOrOverAscii && asciiNames && script == Ascii) ||
        (utf8Mark && newLineOrOverUtf8) ||
        (eightBitFile && newLineOrOverAscii && koreanNames && (script == Korean || script == Ascii) &&
         original.SiteCodePage() == config::CodePage::Korean) ||
        (eightBitFile && newLineOrOverAscii && asciiNames && script == Western && keptNotKorean);
    Require(written.has_value() || !mustWrite);
    if (written) {
        const SplitFile after = Split(*written);
        Require(after.mark == before.mark);
        Require(ChangedOnlyThere(before, after, place));

        // Read again: every section as before, the written entry as written. Lines added at the
        // end drop bytes short of a whole code unit there, which read as a U+FFFD of their own.
        const qsizetype partial = (bytes.size() - before.mark.size()) % before.unit;
        const bool atTheEnd = place.kind == Place::AppendSection || place.index == original.LineCount();
        const config::IniDocument baseline =
            partial > 0 && atTheEnd
                ? config::IniDocument::FromBytes(bytes.left(bytes.size() - partial), otherEvidence)
                : original;
        const config::IniDocument again = config::IniDocument::FromBytes(*written, otherEvidence);
        // The site's code page stays while any 8-bit line is left.
        Require(again.SiteCodePage() == original.SiteCodePage() ||
                (again.Evidence().lines == 0 && otherEvidence.lines == 0));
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
        InWorkFolder::Put(bytes, other);
        Require(!config::WriteText(config::IniFile::Settings, section, key, value, match));
        Require(InWorkFolder::Get() == bytes);
    }

    // Updates, chosen by the input's last but one byte: the first section's first key renamed (with
    // a value or without), a value in the last section, and a value in a section that is not there.
    // Kept lines keep their bytes, the section that is gone stays gone, and either every change is
    // made or none (the store then leaves the file as it was).
    if (!sections.isEmpty()) {
        const unsigned more = size > 1 ? data[size - 2] : 0;
        const auto updateMatch = (more & 0x80) ? config::KeyMatch::Exact : config::KeyMatch::AnyCase;
        const QStringList firstEntries = entries.value(sections.front());
        const QStringList lastEntries = entries.value(sections.back());
        QString gone = QStringLiteral("Gone");
        while (sections.contains(gone))
            gone += QLatin1Char('+');
        QList<config::IniUpdate> updates = {
            {sections.front(),
             firstEntries.isEmpty() ? QStringLiteral("PORT") : firstEntries.front().section(u'=', 0, 0),
             (more & 1) ? std::optional<QString>(values[(more >> 1) % 6].text) : std::nullopt,
             (more & 8) ? QStringLiteral("Gate|3") : QStringLiteral("Renamed")},
            {sections.back(),
             (more & 16) || lastEntries.isEmpty() ? QStringLiteral("ENABLED")
                                                  : lastEntries.back().section(u'=', 0, 0),
             values[(more >> 5) % 4].text,
             {}},
            {gone, QStringLiteral("ENABLED"), QStringLiteral("1"), {}},
        };
        // Only what the store lets through: it refuses the whole of a list with one unwritable change.
        updates.removeIf([](const config::IniUpdate& update) {
            return !config::IniLine::IsWritableKey(update.key) ||
                   !config::IniLine::IsWritableValue(update.value.value_or(QString()));
        });
        QList<Slot> lineSlots = Slots(original);
        for (const config::IniUpdate& update : updates)
            UpdateSlots(lineSlots, update, updateMatch);
        config::IniDocument updated = original;
        const bool changed = updated.Update(updates, updateMatch);
        Require(changed ==
                std::any_of(lineSlots.cbegin(), lineSlots.cend(), [](const Slot& s) { return s.changed; }));
        const std::optional<QByteArray> updatedBytes = updated.ToBytes();
        bool asciiUpdates = true;
        for (const config::IniUpdate& update : updates)
            asciiUpdates = asciiUpdates &&
                           IsAscii((update.key + update.newKey + update.value.value_or(QString())).toUtf8());
        bool overAscii = true;
        for (const Slot& slot : lineSlots)
            overAscii =
                overAscii && (!slot.changed || slot.original < 0 || IsAscii(before.lines[slot.original]));
        Require(updatedBytes.has_value() || !(unicode || (before.unit == 1 && asciiUpdates && overAscii)));
        if (updatedBytes) {
            const SplitFile after = Split(*updatedBytes);
            Require(after.mark == before.mark);
            Require(after.lines.size() == lineSlots.size());
            const config::IniDocument again = config::IniDocument::FromBytes(*updatedBytes, otherEvidence);
            Require(again.LineCount() == lineSlots.size());
            Require(again.SectionNames() == sections); // none added, the one that is gone included
            const qsizetype partial = (bytes.size() - before.mark.size()) % before.unit;
            for (qsizetype i = 0; i < lineSlots.size(); ++i) {
                const Slot& slot = lineSlots[i];
                if (slot.changed) {
                    Require(again.LineAt(i) == slot.line);
                    continue;
                }
                // A kept line keeps its bytes; the file's last line may gain a break (and lose
                // bytes short of a whole code unit) when a line is added after it.
                const bool last = slot.original == before.lines.size() - 1;
                Require(last ? SameOrGainedABreak(before.lines[slot.original], after.lines[i], before.unit)
                             : after.lines[i] == before.lines[slot.original]);
                Require((last && partial > 0) || again.LineAt(i) == slot.line);
            }
        } else {
            InWorkFolder::Put(bytes, other);
            Require(!config::UpdateEntries(config::IniFile::Settings, updates, updateMatch));
            Require(InWorkFolder::Get() == bytes);
        }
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
        const config::IniDocument again = config::IniDocument::FromBytes(*kept, otherEvidence);
        Require(again.SiteCodePage() == original.SiteCodePage() ||
                (again.Evidence().lines == 0 && otherEvidence.lines == 0));
        QStringList names = sections;
        names.removeAll(removedName);
        Require(again.SectionNames() == names);
        for (const QString& name : names)
            Require(again.SectionEntries(name) == entries.value(name));
    }
    if (!kept) {
        InWorkFolder::Put(bytes, other);
        Require(!config::DeleteSection(config::IniFile::Settings, removedName));
        Require(InWorkFolder::Get() == bytes);
    }
    return 0;
}
