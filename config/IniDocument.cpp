#include "IniDocument.h"

#include "IniLine.h"

#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

namespace config {

namespace {

// The original platform wrote its files in the system's code page, Korean on the systems it was
// built for. ICU knows that table as "windows-949"; its "CP949" is IBM's table, which lacks the
// extra Hangul syllables of the Windows one.
constexpr const char* kKoreanCodePage = "windows-949";
constexpr const char* kWesternCodePage = "windows-1252";

// The text, when every byte is valid in the code page and encoding the text gives the same bytes
// back, so that lines nobody changed are written back exactly as they were.
std::optional<QString> DecodeExactly(const QByteArray& bytes, const char* codePage)
{
    QStringDecoder decoder(codePage, QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    QStringEncoder encoder(codePage, QStringConverter::Flag::Stateless);
    if (encoder(text) != bytes || encoder.hasError())
        return std::nullopt;
    return text;
}

// Bytes that are valid in code page 949 may still be a Western file: an accented capital or a
// degree sign followed by an ASCII letter ("\xC5lesund", "20\xB0C") is also one of the rarer
// syllables, whose trail byte may be ASCII. Korean text is mostly the common syllables, both of
// whose bytes are 0xA1 or more, so the file is taken as Korean only when such pairs are at least
// half of its double-byte characters. The bytes were already found valid, so every lead byte
// (0x81 and up) has its trail byte.
bool LooksKorean(const QByteArray& bytes)
{
    qsizetype common = 0;
    qsizetype pairs = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80)
            continue;
        const auto trail = static_cast<unsigned char>(bytes[++i]);
        ++pairs;
        if (lead >= 0xA1 && trail >= 0xA1)
            ++common;
    }
    return common > 0 && common * 2 >= pairs;
}

QString DecodeWestern(const QByteArray& bytes)
{
    QStringDecoder decoder(kWesternCodePage);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder(bytes);
}

// Empty when a character has no place in the code page.
std::optional<QByteArray> EncodeCodePage(const QString& text, const char* codePage)
{
    QStringEncoder encoder(codePage, QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

} // namespace

IniDocument IniDocument::FromBytes(const QByteArray& bytes)
{
    IniDocument document;
    QString text;
    if (const auto marked = QStringConverter::encodingForData(bytes)) {
        document.m_encoding = *marked;
        document.m_byteOrderMark = true;
        QStringDecoder decoder(*marked); // drops the mark
        text = decoder(bytes);
    } else {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = decoder(bytes);
        if (decoder.hasError()) {
            auto korean = DecodeExactly(bytes, kKoreanCodePage);
            if (korean && LooksKorean(bytes)) {
                text = std::move(*korean);
                document.m_codePage = kKoreanCodePage;
            } else {
                text = DecodeWestern(bytes);
                document.m_codePage = kWesternCodePage;
            }
        }
    }

    if (text.isEmpty()) {
        document.m_finalBreak = true;
        return document;
    }

    // Lines end at '\n' (a '\r' before it belongs to the break); only a file without any '\n'
    // is split at '\r', as the original platform reads it.
    const bool hasLineFeed = text.contains(QLatin1Char('\n'));
    const QChar separator = hasLineFeed ? QLatin1Char('\n') : QLatin1Char('\r');
    document.m_lines = text.split(separator);
    document.m_finalBreak = document.m_lines.back().isEmpty();
    if (document.m_finalBreak)
        document.m_lines.removeLast();
    if (hasLineFeed) {
        bool crlf = false;
        bool first = true;
        for (qsizetype i = 0; i < document.m_lines.size(); ++i) {
            QString& line = document.m_lines[i];
            const bool lastWithoutBreak = i == document.m_lines.size() - 1 && !document.m_finalBreak;
            const bool endsInCr = line.endsWith(QLatin1Char('\r'));
            if (!lastWithoutBreak && first) {
                crlf = endsInCr;
                first = false;
            }
            if (endsInCr)
                line.chop(1);
        }
        document.m_lineBreak = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    } else {
        document.m_lineBreak = QStringLiteral("\r");
    }
    document.m_parsed.reserve(document.m_lines.size());
    for (const QString& line : std::as_const(document.m_lines))
        document.m_parsed.append(IniLine::Parse(line));
    return document;
}

QByteArray IniDocument::ToBytes() const
{
    QString text = m_lines.join(m_lineBreak);
    if (m_finalBreak && !m_lines.isEmpty())
        text += m_lineBreak;

    if (m_codePage) {
        if (auto bytes = EncodeCodePage(text, m_codePage))
            return *bytes;
        // A value the code page cannot hold: UTF-8 keeps every character, and is read back here.
        return text.toUtf8();
    }
    QStringEncoder encoder(m_encoding, m_byteOrderMark ? QStringConverter::Flag::WriteBom
                                                       : QStringConverter::Flag::Default);
    return encoder(text);
}

bool IniDocument::CanHold(const QString& text) const
{
    return !m_codePage || EncodeCodePage(text, m_codePage).has_value();
}

int IniDocument::FindSection(const QString& section) const
{
    for (int i = 0; i < m_parsed.size(); ++i) {
        const IniLine& line = m_parsed[i];
        if (line.IsSection() && line.Name() == section)
            return i;
    }
    return -1;
}

int IniDocument::SectionEnd(int header) const
{
    int i = header + 1;
    while (i < m_parsed.size() && !m_parsed[i].IsSection())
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
        const IniLine& line = m_parsed[i];
        if (line.IsEntry() && IniLine::KeysMatch(line.Name(), key))
            return line.Value();
    }
    return std::nullopt;
}

QStringList IniDocument::SectionNames() const
{
    QStringList names;
    QSet<QString> seen;
    for (const IniLine& line : m_parsed) {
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
        const IniLine& line = m_parsed[i];
        if (line.IsEntry())
            entries.append(line.EntryText());
    }
    return entries;
}

void IniDocument::SetValue(const QString& section, const QString& key, const QString& value, KeyMatch match)
{
    const int header = FindSection(section);
    if (header < 0) {
        m_lines.append(IniLine::FormatSection(section));
        m_lines.append(IniLine::FormatEntry(key, value));
        m_parsed.append(IniLine::Parse(m_lines[m_lines.size() - 2]));
        m_parsed.append(IniLine::Parse(m_lines.back()));
        return;
    }
    const int end = SectionEnd(header);
    int lastEntry = header;
    for (int i = header + 1; i < end; ++i) {
        const IniLine& line = m_parsed[i];
        if (!line.IsEntry())
            continue;
        if (match == KeyMatch::Exact ? line.Name() == key : IniLine::KeysMatch(line.Name(), key)) {
            // The key keeps the spelling it has in the file.
            m_lines[i] = IniLine::FormatEntry(line.Name(), value);
            m_parsed[i] = IniLine::Parse(m_lines[i]);
            return;
        }
        lastEntry = i;
    }
    // After the section's last entry, so blank lines and comments that lead into the next section
    // stay where they are.
    m_lines.insert(lastEntry + 1, IniLine::FormatEntry(key, value));
    m_parsed.insert(lastEntry + 1, IniLine::Parse(m_lines[lastEntry + 1]));
}

bool IniDocument::RemoveSection(const QString& section)
{
    bool removed = false;
    for (int header = FindSection(section); header >= 0; header = FindSection(section)) {
        const int count = SectionEnd(header) - header;
        m_lines.remove(header, count);
        m_parsed.remove(header, count);
        removed = true;
    }
    return removed;
}

} // namespace config
