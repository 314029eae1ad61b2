// Arbitrary bytes as an INI file: decoding, line model, every read, one write chosen by the input,
// and the bytes written back, read again. A write changes only what it writes: the file's other
// lines keep their bytes, line breaks included, unless the value makes an 8-bit file UTF-8.

#include "config/IniDocument.h"
#include "config/IniLine.h"

#include <QByteArray>
#include <QStringConverter>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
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

// `like`: split at the break the file it was written from was split at; a file that lost all of
// its '\n' with a removed section has its bytes compared line for line all the same.
SplitFile Split(const QByteArray& bytes, const SplitFile* like = nullptr)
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
    bool lineFeed = false;
    for (qsizetype p = begin; p < end; p += unit)
        lineFeed = lineFeed || unitAt(p) == '\n';
    if (like)
        lineFeed = like->lineFeed;
    split.lineFeed = lineFeed;
    qsizetype start = begin;
    for (qsizetype p = begin; p < end; p += unit) {
        if (unitAt(p) == (lineFeed ? '\n' : '\r')) {
            split.lines.append(bytes.mid(start, p + unit - start));
            start = p + unit;
        }
    }
    if (start < bytes.size())
        split.lines.append(bytes.mid(start));
    return split;
}

// Whether `after` is `before` with one line replaced, one line inserted, or two lines added at the
// end.
bool ChangedOneLineOrAddedLines(const QList<QByteArray>& before, const QList<QByteArray>& after)
{
    qsizetype head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const qsizetype kept = head + tail;
    if (after.size() == before.size())
        return kept >= before.size() - 1;
    if (after.size() == before.size() + 1)
        return kept == before.size();
    return after.size() == before.size() + 2 && head == before.size();
}

// The same, where a last line without a break may have gained one when lines were added after it
// (and lost bytes short of a whole code unit, which would put the added lines out of step).
bool ChangedOnlyWhatWasWritten(const QList<QByteArray>& before, const QList<QByteArray>& after, int unit)
{
    if (ChangedOneLineOrAddedLines(before, after))
        return true;
    if (before.isEmpty() || after.size() <= before.size())
        return false;
    const QByteArray& grown = after[before.size() - 1];
    const QByteArray last = before.back().left(before.back().size() / unit * unit);
    if (!grown.startsWith(last) || grown.size() == last.size())
        return false;
    for (const char c : grown.mid(last.size())) {
        if (c != '\r' && c != '\n' && c != '\0')
            return false;
    }
    QList<QByteArray> withBreak = before;
    withBreak.back() = grown;
    return ChangedOneLineOrAddedLines(withBreak, after);
}

bool IsSubsequence(const QList<QByteArray>& part, const QList<QByteArray>& whole)
{
    qsizetype i = 0;
    for (const QByteArray& line : whole) {
        if (i < part.size() && part[i] == line)
            ++i;
    }
    return i == part.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    config::IniDocument document = config::IniDocument::FromBytes(bytes);
    Require(document.ToBytes() == bytes); // read and written back unchanged, byte for byte
    const QStringList sections = document.SectionNames();
    for (const QString& section : sections) {
        for (const QString& entry : document.SectionEntries(section)) {
            const QString key = entry.section(u'=', 0, 0);
            Require(document.Value(section, key).has_value()); // a listed entry can be read
        }
    }

    // The write, chosen by the input's last byte: a section that is there or a new one, a key that
    // is there or a new one, a value of one of the scripts the files hold, and how keys match.
    const unsigned choice = size > 0 ? data[size - 1] : 0;
    const QStringList newSections = {QStringLiteral("DVR"), QStringLiteral("\uc815\ubb38")};
    QString section = newSections[(choice >> 1) & 1];
    if (!sections.isEmpty() && (choice & 1))
        section = (choice & 2) ? sections.back() : sections.front();
    const QStringList entries = document.SectionEntries(section);
    QString key = (choice & 4) ? QStringLiteral("PORT") : QStringLiteral("Gate|3");
    if (!entries.isEmpty() && (choice & 8))
        key = entries[(choice >> 2) % entries.size()].section(u'=', 0, 0);
    const QString values[] = {QStringLiteral("5000"), QStringLiteral("\uc815\ubb38 \ub85c\ube44"),
                              QStringLiteral("Recep\u00e7\u00e3o"), QStringLiteral("\u00c5lesund 20\u00b0C"),
                              QStringLiteral("\U0001F4F7")};
    const QString& value = values[(choice >> 4) % 5];
    const auto match = (choice & 0x80) ? config::KeyMatch::Exact : config::KeyMatch::AnyCase;
    if (!config::IniLine::IsWritableSectionName(section) || !config::IniLine::IsWritableKey(key)) {
        section = QStringLiteral("DVR");
        key = QStringLiteral("PORT");
    }

    const bool keepsEncoding = document.CanHold(section) && document.CanHold(key) && document.CanHold(value);
    const bool eightBit = !document.CanHold(QStringLiteral("\U0001F4F7"));
    const SplitFile before = Split(bytes);
    // No line of the file is 8-bit text, whose code page is decided on the whole file (that the
    // write changes).
    const bool unicode =
        (!before.mark.isEmpty() && before.mark.size() != 3) || bytes.mid(before.mark.size()).isValidUtf8();
    document.SetValue(section, key, value, match);
    if (match == config::KeyMatch::AnyCase)
        Require(document.Value(section, key) == value); // the key without regard to ASCII case
    else
        Require(document.SectionEntries(section).contains(key + QLatin1Char('=') + value));

    const QByteArray written = document.ToBytes();
    const config::IniDocument again = config::IniDocument::FromBytes(written);
    if (keepsEncoding) {
        const SplitFile after = Split(written, &before);
        Require(after.mark == before.mark);
        Require(ChangedOnlyWhatWasWritten(before.lines, after.lines, before.unit));
        if (unicode)
            Require(again.SectionEntries(section) == document.SectionEntries(section));
    } else {
        // The whole file in UTF-8, every line as it was read.
        Require(eightBit && written.isValidUtf8());
        Require(again.SectionNames() == document.SectionNames());
        for (const QString& name : document.SectionNames())
            Require(again.SectionEntries(name) == document.SectionEntries(name));
    }

    // Removing a section takes its lines and leaves every other byte.
    config::IniDocument removed = config::IniDocument::FromBytes(bytes);
    if (!sections.isEmpty() && removed.RemoveSection(sections.front())) {
        const SplitFile after = Split(removed.ToBytes(), &before);
        Require(after.mark == before.mark && after.lines.size() < before.lines.size());
        Require(IsSubsequence(after.lines, before.lines));
    }
    return 0;
}
