#include "IniDocument.h"

#include "IniLine.h"

#include <QByteArrayView>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <cstring>

namespace config {

namespace {

// The original platform wrote its files in the system's code page, Korean on the systems it was
// built for. ICU knows that table as "windows-949"; its "CP949" is IBM's table, which lacks the
// extra Hangul syllables of the Windows one.
constexpr const char* kKoreanCodePage = "windows-949";
constexpr const char* kWesternCodePage = "windows-1252";

constexpr auto kLineFlags = QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

bool IsAscii(QByteArrayView bytes)
{
    unsigned char any = 0;
    for (const char c : bytes)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int UnitSize(QStringConverter::Encoding encoding)
{
    switch (encoding) {
    case QStringConverter::Utf16LE:
    case QStringConverter::Utf16BE:
        return 2;
    case QStringConverter::Utf32LE:
    case QStringConverter::Utf32BE:
        return 4;
    default:
        return 1;
    }
}

using detail::LineBreak;

QLatin1StringView BreakText(LineBreak lineBreak)
{
    switch (lineBreak) {
    case LineBreak::LineFeed:
        return QLatin1StringView("\n");
    case LineBreak::CarriageReturnLineFeed:
        return QLatin1StringView("\r\n");
    case LineBreak::CarriageReturn:
        return QLatin1StringView("\r");
    case LineBreak::None:
        break;
    }
    return QLatin1StringView();
}

// One line's place in the file: its bytes without the break, and the break.
struct RawLine
{
    qsizetype start;
    qsizetype length;
    LineBreak lineBreak;
};

// Splits the bytes after the byte order mark into lines of code units of `unit` bytes. Lines end at
// '\n' (a '\r' before it belongs to the break); only a file without any '\n' is split at '\r', as
// the original platform reads it. Bytes that do not make a whole unit stay on the last line.
QList<RawLine> SplitLines(const QByteArray& bytes, qsizetype begin, int unit, bool bigEndian)
{
    const auto at = [&](qsizetype position) {
        if (unit == 1)
            return char32_t(static_cast<unsigned char>(bytes[position]));
        char32_t value = 0;
        for (int i = 0; i < unit; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[position + (bigEndian ? i : unit - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    };
    const qsizetype end = begin + (bytes.size() - begin) / unit * unit;
    bool hasLineFeed = false;
    if (unit == 1) {
        hasLineFeed = std::memchr(bytes.constData() + begin, '\n', size_t(end - begin)) != nullptr;
    } else {
        for (qsizetype p = begin; p < end && !hasLineFeed; p += unit)
            hasLineFeed = at(p) == u'\n';
    }
    const char32_t separator = hasLineFeed ? u'\n' : u'\r';

    QList<RawLine> lines;
    lines.reserve(bytes.size() / 16 + 1);
    qsizetype start = begin;
    const char* const data = bytes.constData();
    for (qsizetype p = begin; p < end; p += unit) {
        if (unit == 1) {
            // Straight to the next separator.
            const void* next = std::memchr(data + p, int(separator), size_t(end - p));
            if (!next)
                break;
            p = static_cast<const char*>(next) - data;
        }
        if (at(p) != separator)
            continue;
        if (!hasLineFeed)
            lines.append({start, p - start, LineBreak::CarriageReturn});
        else if (p - unit >= start && at(p - unit) == u'\r')
            lines.append({start, p - unit - start, LineBreak::CarriageReturnLineFeed});
        else
            lines.append({start, p - start, LineBreak::LineFeed});
        start = p + unit;
    }
    if (start < bytes.size())
        lines.append({start, bytes.size() - start, LineBreak::None});
    return lines;
}

// Decodes lines in one encoding. Exactly() gives the text only when every byte is valid and
// encoding the text gives the same bytes back.
class LineDecoder
{
public:
    explicit LineDecoder(const char* codePage)
        : m_decoder(codePage, kLineFlags), m_encoder(codePage, kLineFlags)
    {}

    std::optional<QString> Exactly(QByteArrayView bytes)
    {
        m_decoder.resetState();
        QString text = m_decoder(bytes);
        if (m_decoder.hasError())
            return std::nullopt;
        m_encoder.resetState();
        if (QByteArray(m_encoder(text)) != bytes || m_encoder.hasError())
            return std::nullopt;
        return text;
    }

    // As far as it can be read; what cannot be becomes U+FFFD.
    QString AsFarAsItGoes(QByteArrayView bytes)
    {
        m_decoder.resetState();
        return m_decoder(bytes);
    }

private:
    QStringDecoder m_decoder;
    QStringEncoder m_encoder;
};

// Bytes that are valid in code page 949 may still be a Western file whose accented letters pair
// up: "\xe7\xe3" (çã) and "\xf6\xdf" (öß) are Hanja, "\xc5l" (Ål) and "\xb0C" (°C) are rare
// syllables whose second byte is ASCII, and an upper-case pair such as "\xc7\xc3" (ÇÃ) inside a
// Latin word is a syllable. Korean text is Hangul syllables of the common table (both bytes 0xA1
// or more, the first 0xB0 to 0xC8) almost throughout, between blanks, digits or punctuation.
struct KoreanEvidence
{
    qsizetype syllables = 0;
    qsizetype other = 0;

    // A line already found valid in the code page: every byte from 0x81 up leads a character of
    // two bytes.
    void Weigh(QByteArrayView line)
    {
        qsizetype i = 0;
        while (i < line.size()) {
            if (static_cast<unsigned char>(line[i]) < 0x80) {
                ++i;
                continue;
            }
            const qsizetype runStart = i;
            qsizetype runSyllables = 0;
            while (i + 1 < line.size() && static_cast<unsigned char>(line[i]) >= 0x80) {
                const auto lead = static_cast<unsigned char>(line[i]);
                const auto trail = static_cast<unsigned char>(line[i + 1]);
                if (lead >= 0xB0 && lead <= 0xC8 && trail >= 0xA1 && trail <= 0xFE)
                    ++runSyllables;
                else
                    ++other;
                i += 2;
            }
            if (i < line.size() && static_cast<unsigned char>(line[i]) >= 0x80)
                ++i; // a lead byte without its second one; not in a valid line
            const bool inLatinWord = runStart > 0 && IsAsciiLetter(line[runStart - 1]) && i < line.size() &&
                                     IsAsciiLetter(line[i]);
            (inLatinWord ? other : syllables) += runSyllables;
        }
    }

    bool LooksKorean() const { return syllables > 0 && syllables >= 2 * other; }
};

// Empty when a character has no place in the code page, or would not read back as itself.
std::optional<QByteArray> EncodeCodePage(const QString& text, const char* codePage)
{
    QStringEncoder encoder(codePage, QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder(text);
    if (encoder.hasError())
        return std::nullopt;
    QStringDecoder decoder(codePage, QStringConverter::Flag::Stateless);
    if (QString(decoder(bytes)) != text)
        return std::nullopt;
    return bytes;
}

// The texts of the lines of a file without a UTF-16 or UTF-32 mark, and the 8-bit code page of a
// file that is neither marked as UTF-8 nor UTF-8 throughout (null otherwise).
const char* DecodeLines(const QByteArray& bytes, const QList<RawLine>& lines, bool utf8Mark,
                        QStringList& texts)
{
    const auto view = [&](qsizetype i) {
        return QByteArrayView(bytes).sliced(lines[i].start, lines[i].length);
    };
    texts.resize(lines.size());
    QList<bool> utf8(lines.size(), true);
    bool allUtf8 = true;
    QStringDecoder utf8Decoder(QStringConverter::Utf8, kLineFlags);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArrayView line = view(i);
        if (IsAscii(line)) {
            texts[i] = QString::fromLatin1(line);
            continue;
        }
        utf8Decoder.resetState();
        texts[i] = utf8Decoder(line);
        utf8[i] = !utf8Decoder.hasError();
        allUtf8 = allUtf8 && utf8[i];
    }
    if (allUtf8)
        return nullptr;

    // The code page, from the lines that are not UTF-8.
    KoreanEvidence evidence;
    bool validKorean = true;
    std::optional<LineDecoder> decoder(std::in_place, kKoreanCodePage);
    for (qsizetype i = 0; i < lines.size() && validKorean; ++i) {
        if (utf8[i])
            continue;
        validKorean = decoder->Exactly(view(i)).has_value();
        evidence.Weigh(view(i));
    }
    const char* codePage = kKoreanCodePage;
    if (!validKorean || !evidence.LooksKorean()) {
        codePage = kWesternCodePage;
        decoder.emplace(codePage);
    }

    // Each line in what it reads in: UTF-8 before the code page in a file marked as UTF-8 (a line
    // the program writes there is UTF-8), the code page before UTF-8 in one that is not.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArrayView line = view(i);
        if (IsAscii(line) || (utf8[i] && utf8Mark))
            continue;
        if (!utf8Mark) {
            if (auto text = decoder->Exactly(line)) {
                texts[i] = std::move(*text);
                continue;
            }
            if (utf8[i])
                continue;
        }
        texts[i] = decoder->AsFarAsItGoes(line);
    }
    return utf8Mark ? nullptr : codePage;
}

} // namespace

IniDocument IniDocument::FromBytes(const QByteArray& bytes)
{
    IniDocument document;
    if (const auto marked = QStringConverter::encodingForData(bytes)) {
        document.m_encoding = *marked;
        document.m_byteOrderMark = bytes.left(*marked == QStringConverter::Utf8 ? 3 : UnitSize(*marked));
    }
    const int unit = UnitSize(document.m_encoding);
    const bool bigEndian =
        document.m_encoding == QStringConverter::Utf16BE || document.m_encoding == QStringConverter::Utf32BE;

    document.m_source = bytes;
    const QList<RawLine> raw = SplitLines(bytes, document.m_byteOrderMark.size(), unit, bigEndian);
    QStringList texts;
    if (unit == 1) {
        document.m_codePage = DecodeLines(bytes, raw, !document.m_byteOrderMark.isEmpty(), texts);
    } else {
        QStringDecoder decoder(document.m_encoding, kLineFlags);
        for (const RawLine& line : raw) {
            decoder.resetState();
            texts.append(decoder(QByteArrayView(bytes).sliced(line.start, line.length)));
        }
    }

    // Added lines get the most common break; the first one seen when two are as common.
    std::array<qsizetype, 4> counts = {};
    std::array<qsizetype, 4> firstSeen = {};
    document.m_lines.reserve(raw.size() + 8); // room for the lines a write adds
    for (qsizetype i = 0; i < raw.size(); ++i) {
        Line line;
        line.parsed = IniLine::Parse(texts[i]);
        // An 8-bit file turned into UTF-8 needs the text of its lines that are not ASCII.
        if (document.m_codePage && !IsAscii(QByteArrayView(bytes).sliced(raw[i].start, raw[i].length)))
            line.text = std::move(texts[i]);
        line.start = raw[i].start;
        line.length = raw[i].length;
        line.lineBreak = raw[i].lineBreak;
        const auto kind = static_cast<std::size_t>(line.lineBreak);
        if (counts[kind]++ == 0)
            firstSeen[kind] = i;
        document.m_lines.append(std::move(line));
    }
    std::optional<std::size_t> most;
    for (std::size_t kind = 1; kind < counts.size(); ++kind) {
        if (counts[kind] > 0 && (!most || counts[kind] > counts[*most] ||
                                 (counts[kind] == counts[*most] && firstSeen[kind] < firstSeen[*most])))
            most = kind;
    }
    if (most)
        document.m_newLineBreak = static_cast<LineBreak>(*most);
    return document;
}

std::optional<QByteArray> IniDocument::Encode(const QString& text, bool codePage) const
{
    if (codePage)
        return EncodeCodePage(text, m_codePage);
    QStringEncoder encoder(m_encoding, QStringConverter::Flag::Stateless);
    return encoder(text);
}

QByteArray IniDocument::ToBytes() const
{
    QByteArray bytes = m_byteOrderMark;
    bytes.reserve(m_source.size() + 256);
    std::array<QByteArray, 4> breaks;
    QStringEncoder encoder(m_encoding, QStringConverter::Flag::Stateless);
    for (const LineBreak kind :
         {LineBreak::LineFeed, LineBreak::CarriageReturnLineFeed, LineBreak::CarriageReturn})
        breaks[static_cast<std::size_t>(kind)] = encoder(QString(BreakText(kind)));
    for (const Line& line : m_lines) {
        if (line.changed) {
            const auto text = Encode(line.text, m_codePage != nullptr);
            if (!text) {
                // A value the code page cannot hold: UTF-8 keeps every character of every line,
                // and a file that is UTF-8 throughout reads back as such.
                QByteArray utf8;
                for (const Line& each : m_lines) {
                    if (each.changed || !each.text.isNull())
                        utf8 += each.text.toUtf8();
                    else
                        utf8 += QByteArrayView(m_source).sliced(each.start, each.length); // ASCII
                    utf8 += BreakText(each.lineBreak);
                }
                return utf8;
            }
            bytes += *text;
        } else {
            bytes += QByteArrayView(m_source).sliced(line.start, line.length);
        }
        bytes += breaks[static_cast<std::size_t>(line.lineBreak)];
    }
    return bytes;
}

bool IniDocument::CanHold(const QString& text) const
{
    return !m_codePage || EncodeCodePage(text, m_codePage).has_value();
}

int IniDocument::FindSection(const QString& section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const IniLine& line = m_lines[i].parsed;
        if (line.IsSection() && line.Name() == section)
            return i;
    }
    return -1;
}

int IniDocument::SectionEnd(int header) const
{
    int i = header + 1;
    while (i < m_lines.size() && !m_lines[i].parsed.IsSection())
        ++i;
    return i;
}

std::optional<QString> IniDocument::Value(const QString& section, const QString& key) const
{
    const int header = FindSection(section);
    if (header < 0)
        return std::nullopt;
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const IniLine& line = m_lines[i].parsed;
        if (line.IsEntry() && IniLine::KeysMatch(line.Name(), key))
            return line.Value();
    }
    return std::nullopt;
}

QStringList IniDocument::SectionNames() const
{
    QStringList names;
    QSet<QString> seen;
    for (const Line& each : m_lines) {
        const IniLine& line = each.parsed;
        if (!line.IsSection() || line.Name().isEmpty() || seen.contains(line.Name()))
            continue;
        seen.insert(line.Name());
        names.append(line.Name());
    }
    return names;
}

QStringList IniDocument::SectionEntries(const QString& section) const
{
    QStringList entries;
    const int header = FindSection(section);
    if (header < 0)
        return entries;
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const IniLine& line = m_lines[i].parsed;
        if (line.IsEntry())
            entries.append(line.EntryText());
    }
    return entries;
}

void IniDocument::ReplaceLine(int index, const QString& text)
{
    // The line keeps its own break.
    Line& line = m_lines[index];
    line.text = text;
    line.parsed = IniLine::Parse(text);
    line.changed = true;
}

void IniDocument::InsertLine(int index, const QString& text)
{
    Line line;
    line.text = text;
    line.parsed = IniLine::Parse(text);
    line.changed = true;
    line.lineBreak = m_newLineBreak;
    if (index == m_lines.size() && !m_lines.isEmpty() && m_lines.back().lineBreak == LineBreak::None) {
        // A file that ended without a break still does.
        Line& last = m_lines.back();
        last.lineBreak = m_newLineBreak;
        line.lineBreak = LineBreak::None;
        // Bytes short of a whole UTF-16 or UTF-32 code unit at the end of the file would put every
        // line after them out of step.
        const qsizetype partial = last.changed ? 0 : last.length % UnitSize(m_encoding);
        if (partial > 0) {
            last.length -= partial;
            QStringDecoder decoder(m_encoding, kLineFlags);
            last.parsed = IniLine::Parse(decoder(QByteArrayView(m_source).sliced(last.start, last.length)));
        }
    }
    m_lines.insert(index, std::move(line));
}

void IniDocument::SetValue(const QString& section, const QString& key, const QString& value, KeyMatch match)
{
    const int header = FindSection(section);
    if (header < 0) {
        InsertLine(m_lines.size(), IniLine::FormatSection(section));
        InsertLine(m_lines.size(), IniLine::FormatEntry(key, value));
        return;
    }
    const int end = SectionEnd(header);
    int lastEntry = header;
    for (int i = header + 1; i < end; ++i) {
        const IniLine& line = m_lines[i].parsed;
        if (!line.IsEntry())
            continue;
        if (match == KeyMatch::Exact ? line.Name() == key : IniLine::KeysMatch(line.Name(), key)) {
            // The key keeps the spelling it has in the file.
            ReplaceLine(i, IniLine::FormatEntry(line.Name(), value));
            return;
        }
        lastEntry = i;
    }
    // After the section's last entry, so blank lines and comments that lead into the next section
    // stay where they are.
    InsertLine(lastEntry + 1, IniLine::FormatEntry(key, value));
}

bool IniDocument::RemoveSection(const QString& section)
{
    bool removed = false;
    for (int header = FindSection(section); header >= 0; header = FindSection(section)) {
        m_lines.remove(header, SectionEnd(header) - header);
        removed = true;
    }
    return removed;
}

} // namespace config
