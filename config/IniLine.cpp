#include "IniLine.h"

namespace config {

namespace {

bool IsQuoted(const QString& value)
{
    return value.size() >= 2 && value.front() == QLatin1Char('"') && value.back() == QLatin1Char('"');
}

bool HasLineBreakOrNul(const QString& text)
{
    for (QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0))
            return true;
    }
    return false;
}

char16_t AsciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

} // namespace

IniLine IniLine::Parse(const QString& text)
{
    IniLine line;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return line;
    if (trimmed.front() == QLatin1Char(';')) {
        line.m_kind = Kind::Comment;
        return line;
    }
    if (trimmed.front() == QLatin1Char('[')) {
        const qsizetype close = trimmed.lastIndexOf(QLatin1Char(']'));
        if (close > 0) {
            line.m_kind = Kind::Section;
            line.m_name = trimmed.mid(1, close - 1).trimmed();
            return line;
        }
        // No closing bracket: the platform reads the line as an ordinary one.
    }
    const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
    if (equals < 0)
        return line;
    QString key = trimmed.left(equals).trimmed();
    if (key.isEmpty())
        return line;
    line.m_kind = Kind::Entry;
    line.m_name = std::move(key);
    line.m_value = trimmed.mid(equals + 1).trimmed();
    return line;
}

QString IniLine::FormatSection(const QString& name)
{
    return QLatin1Char('[') + name + QLatin1Char(']');
}

QString IniLine::FormatEntry(const QString& key, const QString& value)
{
    // Reading trims the value and drops one pair of enclosing quotes; quoting such a value keeps it
    // as written (a password with a trailing blank, a description in quotes).
    const bool needsQuotes =
        !value.isEmpty() && (value.front().isSpace() || value.back().isSpace() || IsQuoted(value));
    if (needsQuotes)
        return key + QStringLiteral("=\"") + value + QLatin1Char('"');
    return key + QLatin1Char('=') + value;
}

bool IniLine::IsWritableSectionName(const QString& name)
{
    // A ']' would end the header early and a line break would start new lines.
    return !name.isEmpty() && !HasLineBreakOrNul(name) && !name.contains(QLatin1Char(']'));
}

bool IniLine::IsWritableKey(const QString& key)
{
    // A key starting with ';' would turn its line into a comment, one starting with '[' into a header.
    return !key.isEmpty() && !HasLineBreakOrNul(key) && !key.contains(QLatin1Char('=')) &&
           key.front() != QLatin1Char(';') && key.front() != QLatin1Char('[');
}

bool IniLine::IsWritableValue(const QString& value)
{
    return !HasLineBreakOrNul(value);
}

bool IniLine::KeysMatch(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode()))
            return false;
    }
    return true;
}

QString IniLine::Value() const
{
    if (IsQuoted(m_value))
        return m_value.mid(1, m_value.size() - 2);
    return m_value;
}

} // namespace config
