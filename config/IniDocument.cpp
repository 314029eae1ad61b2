#include "IniDocument.h"

#include "IniLine.h"

#include <QByteArrayView>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <cctype>
#include <cstring>
#include <tuple>
#include <utility>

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
        : m_codePage(codePage), m_decoder(codePage, kLineFlags), m_encoder(codePage, kLineFlags)
    {}

    std::optional<QString> Exactly(QByteArrayView bytes)
    {
        bool valid = true;
        QString text = Decode(bytes, valid);
        if (!valid)
            return std::nullopt;
        m_encoder.resetState();
        const QByteArray back = m_encoder(text);
        if (m_encoder.hasError()) {
            m_encoder = QStringEncoder(m_codePage, kLineFlags);
            return std::nullopt;
        }
        if (back != bytes)
            return std::nullopt;
        return text;
    }

    // As far as it can be read; what cannot be becomes U+FFFD.
    QString AsFarAsItGoes(QByteArrayView bytes)
    {
        bool valid = true;
        return Decode(bytes, valid);
    }

private:
    // resetState() leaves a code page converter's error count as it was (Qt 6.4 resets only the
    // converter behind it), so after one bad line every later line would seem bad too: a
    // converter that met an error is made anew.
    QString Decode(QByteArrayView bytes, bool& valid)
    {
        m_decoder.resetState();
        QString text = m_decoder(bytes);
        if (m_decoder.hasError()) {
            valid = false;
            m_decoder = QStringDecoder(m_codePage, kLineFlags);
        }
        return text;
    }

    const char* m_codePage;
    QStringDecoder m_decoder;
    QStringEncoder m_encoder;
};

// The case of a letter as Windows-1252 reads a byte, None for anything else.
enum class LetterCase
{
    None,
    Upper,
    Lower
};

LetterCase AsciiCase(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return LetterCase::Upper;
    if (c >= 'a' && c <= 'z')
        return LetterCase::Lower;
    return LetterCase::None;
}

LetterCase WesternCase(unsigned char c)
{
    if (c < 0x80)
        return AsciiCase(c);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return LetterCase::Upper;
    if (c >= 0xDF && c != 0xF7)
        return LetterCase::Lower;
    return LetterCase::None;
}

bool IsLetter(int c)
{
    return c >= 0 && WesternCase(static_cast<unsigned char>(c)) != LetterCase::None;
}

// Whether the pair of bytes at i, one character in 949, reads in Windows-1252 as Western text:
// - two accented letters of one case inside a Latin word (Recep·çã·o, Gr·öß·e, RECEP·ÇÃ·O; the
//   lower-case pair may follow a capital, Gr·öß, F·üß·e);
// - a sign (° ± ² · ¿ …) opening a word before a letter (¿Él?, ¿Ésta …, ±é).
// Korean text takes such a shape only beside Latin capitals (A이B, ÀÌ) or at the start of a word
// of one syllable pair with a sign byte, which the rest of its Hangul outweighs.
bool WesternShape(QByteArrayView line, qsizetype i)
{
    const auto at = [&](qsizetype p) {
        return p >= 0 && p < line.size() ? int(uchar(line[p])) : -1;
    };
    const auto lead = uchar(line[i]);
    const auto trail = uchar(line[i + 1]);
    const int before = at(i - 1);
    const int after = at(i + 2);
    const auto asciiCase = [](int c) {
        return c >= 0 && c < 0x80 ? AsciiCase(uchar(c)) : LetterCase::None;
    };
    const LetterCase leadCase = WesternCase(lead);
    if (leadCase != LetterCase::None && leadCase == WesternCase(trail)) {
        if (leadCase == LetterCase::Upper)
            return asciiCase(before) == LetterCase::Upper || asciiCase(after) == LetterCase::Upper;
        return asciiCase(before) != LetterCase::None || asciiCase(after) == LetterCase::Lower;
    }
    const bool wordStart = before < 0 || (before < 0x80 && !std::isalnum(before));
    return lead >= 0xB0 && lead <= 0xBF && IsLetter(trail) && wordStart;
}

// Weighs a line already found valid in code page 949, where every byte from 0x81 to 0xFE leads a
// character of two bytes and 0x80 and 0xFF stand alone. Korean text is Hangul syllables of the
// common table (both bytes 0xA1 or more, the first 0xB0 to 0xC8) almost throughout. Western
// letters that pair up by chance land elsewhere: lower-case pairs (çã, öß) among the Hanja,
// a letter or sign before an ASCII letter (Ål, °C) among the extension syllables, which Korean
// text rarely uses; only capitals and signs before a letter land on common syllables.
// - A common syllable counts as Korean, unless its pair has a Western shape (both readings fit).
// - An extension syllable (a byte below 0xA1) counts as Western.
// - A Hanja or user-defined character counts as Western when its pair has a Western shape; Korean
//   names written in Hanja stand among Hangul, not inside Latin words.
// - Symbols (※ ① →, rows 0xA1 to 0xAF) count for neither.
void WeighKorean(QByteArrayView line, CodePageEvidence& evidence)
{
    qsizetype i = 0;
    while (i + 1 < line.size()) {
        const auto lead = uchar(line[i]);
        if (lead < 0x81 || lead == 0xFF) {
            ++i;
            continue;
        }
        const auto trail = uchar(line[i + 1]);
        if (lead < 0xA1 || trail < 0xA1) {
            ++evidence.western;
        } else if (lead >= 0xB0 && lead <= 0xC8) {
            if (!WesternShape(line, i))
                ++evidence.korean;
        } else if (lead >= 0xC9 && WesternShape(line, i)) {
            ++evidence.western;
        }
        i += 2;
    }
}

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

// Which lines of a file of one-byte units are 8-bit text: those that are not valid UTF-8. The texts
// of the others go to `texts` when given.
QList<bool> EightBitLines(const QByteArray& bytes, const QList<RawLine>& lines, QStringList* texts)
{
    QList<bool> eightBit(lines.size(), false);
    if (texts)
        texts->resize(lines.size());
    QStringDecoder utf8Decoder(QStringConverter::Utf8, kLineFlags);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArrayView line = QByteArrayView(bytes).sliced(lines[i].start, lines[i].length);
        if (IsAscii(line)) {
            if (texts)
                (*texts)[i] = QString::fromLatin1(line);
            continue;
        }
        utf8Decoder.resetState();
        QString text = utf8Decoder(line);
        eightBit[i] = utf8Decoder.hasError();
        if (texts)
            (*texts)[i] = std::move(text);
    }
    return eightBit;
}

CodePageEvidence Weigh(const QByteArray& bytes, const QList<RawLine>& lines, const QList<bool>& eightBit)
{
    CodePageEvidence evidence;
    std::optional<LineDecoder> korean;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!eightBit[i])
            continue;
        ++evidence.lines;
        // One line that is not 949 decides: the rest need not be weighed.
        if (evidence.notKorean)
            continue;
        if (!korean)
            korean.emplace(kKoreanCodePage);
        const QByteArrayView line = QByteArrayView(bytes).sliced(lines[i].start, lines[i].length);
        if (!korean->Exactly(line))
            evidence.notKorean = true;
        else
            WeighKorean(line, evidence);
    }
    return evidence;
}

const char* CodePageName(CodePage codePage)
{
    return codePage == CodePage::Korean ? kKoreanCodePage : kWesternCodePage;
}

// The texts of the lines of a file without a UTF-16 or UTF-32 mark, read in the site's code page.
void DecodeLines(const QByteArray& bytes, const QList<RawLine>& lines, bool utf8Mark,
                 const QList<bool>& eightBit, CodePage site, QStringList& texts)
{
    if (!eightBit.contains(true))
        return;
    LineDecoder decoder(CodePageName(site));
    // Each line in what it reads in: UTF-8 before the code page in a file marked as UTF-8 (a line
    // the program writes there is UTF-8), the code page before UTF-8 in one that is not.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArrayView line = QByteArrayView(bytes).sliced(lines[i].start, lines[i].length);
        if (IsAscii(line) || (!eightBit[i] && utf8Mark))
            continue;
        if (!utf8Mark) {
            if (auto text = decoder.Exactly(line)) {
                texts[i] = std::move(*text);
                continue;
            }
            if (!eightBit[i])
                continue;
        }
        texts[i] = decoder.AsFarAsItGoes(line);
    }
}

// The byte order mark of the bytes, if any, and the encoding it names.
std::pair<QByteArray, QStringConverter::Encoding> ByteOrderMark(const QByteArray& bytes)
{
    if (const auto marked = QStringConverter::encodingForData(bytes))
        return {bytes.left(*marked == QStringConverter::Utf8 ? 3 : UnitSize(*marked)), *marked};
    return {QByteArray(), QStringConverter::Utf8};
}

} // namespace

CodePageEvidence& CodePageEvidence::operator+=(const CodePageEvidence& other)
{
    lines += other.lines;
    notKorean = notKorean || other.notKorean;
    korean += other.korean;
    western += other.western;
    return *this;
}

// Korean when every 8-bit line is valid 949 and the Korean characters are at least twice the
// Western pairs: a real Korean site is Hangul almost throughout and wins easily, while a Western
// one rarely pairs up as a common syllable without a Western shape (±é between blanks).
CodePage DecideCodePage(const CodePageEvidence& evidence)
{
    if (evidence.lines == 0)
        return CodePage::None;
    if (evidence.notKorean)
        return CodePage::Western;
    return evidence.korean > 0 && evidence.korean >= 2 * evidence.western ? CodePage::Korean
                                                                          : CodePage::Western;
}

CodePageEvidence IniDocument::EvidenceOf(const QByteArray& bytes)
{
    const auto [mark, encoding] = ByteOrderMark(bytes);
    if (UnitSize(encoding) != 1)
        return {};
    const QList<RawLine> raw = SplitLines(bytes, mark.size(), 1, false);
    return Weigh(bytes, raw, EightBitLines(bytes, raw, nullptr));
}

IniDocument IniDocument::FromBytes(const QByteArray& bytes)
{
    return FromBytes(bytes, CodePageEvidence());
}

IniDocument IniDocument::FromBytes(const QByteArray& bytes, const CodePageEvidence& otherFiles)
{
    IniDocument document;
    std::tie(document.m_byteOrderMark, document.m_encoding) = ByteOrderMark(bytes);
    const int unit = UnitSize(document.m_encoding);
    const bool bigEndian =
        document.m_encoding == QStringConverter::Utf16BE || document.m_encoding == QStringConverter::Utf32BE;

    document.m_source = bytes;
    document.m_otherFiles = otherFiles;
    const QList<RawLine> raw = SplitLines(bytes, document.m_byteOrderMark.size(), unit, bigEndian);
    QStringList texts;
    if (unit == 1) {
        const QList<bool> eightBit = EightBitLines(bytes, raw, &texts);
        document.m_evidence = Weigh(bytes, raw, eightBit);
        CodePageEvidence site = otherFiles;
        site += document.m_evidence;
        document.m_site = DecideCodePage(site);
        const bool utf8Mark = !document.m_byteOrderMark.isEmpty();
        DecodeLines(bytes, raw, utf8Mark, eightBit, document.m_site, texts);
        if (!utf8Mark && document.m_evidence.lines > 0)
            document.m_codePage = CodePageName(document.m_site);
    } else {
        document.m_site = DecideCodePage(otherFiles);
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

std::optional<QByteArray> IniDocument::ToBytes() const
{
    if (!m_edited)
        return m_source;
    if (std::optional<QByteArray> bytes = Assemble(); bytes && ReadsAsThis(*bytes))
        return bytes;
    if (!m_codePage)
        return std::nullopt;
    // The code page could not hold the text, or its bytes read otherwise: 949's 치킨 is valid
    // UTF-8, so a file left without any other 8-bit line would read it as "ġŲ". A file whose kept
    // lines are all ASCII reads the same in UTF-8 throughout, while the site's code page stays
    // (ReadsAsThis: the other files' 8-bit lines decide it alone then).
    std::optional<QByteArray> utf8 = Utf8Throughout();
    if (!utf8 || !ReadsAsThis(*utf8))
        return std::nullopt;
    return utf8;
}

std::optional<QByteArray> IniDocument::Assemble() const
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
            if (!text)
                return std::nullopt;
            bytes += *text;
        } else {
            bytes += QByteArrayView(m_source).sliced(line.start, line.length);
        }
        bytes += breaks[static_cast<std::size_t>(line.lineBreak)];
    }
    return bytes;
}

std::optional<QByteArray> IniDocument::Utf8Throughout() const
{
    // Lines kept as they are read the same in UTF-8 only when they are ASCII; 8-bit text would
    // have to be rewritten in UTF-8, and the file would no longer be the original platform's.
    QByteArray utf8;
    for (const Line& line : m_lines) {
        if (line.changed) {
            utf8 += line.text.toUtf8();
        } else {
            const QByteArrayView kept = QByteArrayView(m_source).sliced(line.start, line.length);
            if (!IsAscii(kept))
                return std::nullopt;
            utf8 += kept;
        }
        utf8 += BreakText(line.lineBreak);
    }
    return utf8;
}

bool IniDocument::ReadsAsThis(const QByteArray& bytes) const
{
    // Bytes kept as they were may still read differently: the 8-bit code page is decided on the
    // whole file, and a removed line may have held the only break of its kind.
    const IniDocument again = FromBytes(bytes, m_otherFiles);
    if (again.m_encoding != m_encoding || again.m_byteOrderMark != m_byteOrderMark ||
        again.m_lines.size() != m_lines.size())
        return false;
    // The site's code page is the other files' too: while any 8-bit line is left, in this file or
    // another, it must stay.
    if (again.m_site != m_site && (again.m_evidence.lines > 0 || m_otherFiles.lines > 0))
        return false;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (!(again.m_lines[i].parsed == m_lines[i].parsed))
            return false;
    }
    return true;
}

bool IniDocument::CanHold(const QString& text) const
{
    // Written as a value at the end of the file: every write puts its text between a '=' or '['
    // and the line's end. Line breaks, which no write lets through, count as blanks.
    QString value = text;
    for (QChar& c : value) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0))
            c = QLatin1Char(' ');
    }
    IniDocument written = *this;
    written.InsertLine(written.m_lines.size(), IniLine::FormatEntry(QStringLiteral("K"), value));
    return written.ToBytes().has_value();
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
    m_edited = true;
}

void IniDocument::InsertLine(int index, const QString& text)
{
    Line line;
    line.text = text;
    line.parsed = IniLine::Parse(text);
    line.changed = true;
    line.lineBreak = m_newLineBreak;
    m_edited = true;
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
            // The key keeps the spelling it has in the file. A line that already reads so stays as
            // it is: a write that changes nothing changes no byte.
            const QString text = IniLine::FormatEntry(line.Name(), value);
            if (!(IniLine::Parse(text) == line))
                ReplaceLine(i, text);
            return;
        }
        lastEntry = i;
    }
    // After the section's last entry, so blank lines and comments that lead into the next section
    // stay where they are.
    InsertLine(lastEntry + 1, IniLine::FormatEntry(key, value));
}

bool IniDocument::RenameKey(const QString& section, const QString& key, const QString& newKey,
                            const std::optional<QString>& value, KeyMatch match)
{
    const int header = FindSection(section);
    if (header < 0)
        return false;
    const int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const IniLine& line = m_lines[i].parsed;
        if (line.IsEntry() &&
            (match == KeyMatch::Exact ? line.Name() == key : IniLine::KeysMatch(line.Name(), key))) {
            const QString text = IniLine::FormatEntry(newKey, value.value_or(line.Value()));
            ReplaceLine(i, text);
            return true;
        }
    }
    return false;
}

bool IniDocument::Update(const QList<IniUpdate>& updates, KeyMatch match)
{
    bool changed = false;
    for (const IniUpdate& update : updates) {
        const QString section = update.section.trimmed();
        if (!HasSection(section))
            continue;
        const QString key = update.key.trimmed();
        if (update.newKey.isEmpty()) {
            if (update.value) {
                SetValue(section, key, *update.value, match);
                changed = true;
            }
        } else if (RenameKey(section, key, update.newKey.trimmed(), update.value, match)) {
            changed = true;
        } else if (update.value) {
            SetValue(section, update.newKey.trimmed(), *update.value, match);
            changed = true;
        }
    }
    return changed;
}

bool IniDocument::RemoveSection(const QString& section)
{
    bool removed = false;
    for (int header = FindSection(section); header >= 0; header = FindSection(section)) {
        m_lines.remove(header, SectionEnd(header) - header);
        removed = true;
        m_edited = true;
    }
    return removed;
}

} // namespace config
