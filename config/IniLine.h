#pragma once

#include <QString>

namespace config {

// One line of an INI file: the only place that knows how a line is read and written.
//
// Reading follows the private-profile format of the files' original platform: blanks around the
// line, the section name, the key and the value are ignored; a line starting with ';' is a comment;
// a section header is '[' up to the last ']' on the line; an entry is split at its first '='.
// Anything else (blank lines, text without '=', an entry without a key) is kept but means nothing.
class IniLine
{
public:
    enum class Kind
    {
        Other,
        Comment,
        Section,
        Entry
    };

    static IniLine Parse(const QString& text);

    // The lines the store writes. The arguments must have passed the checks below.
    static QString FormatSection(const QString& name);
    static QString FormatEntry(const QString& key, const QString& value);

    // What may be written without creating lines, sections or entries that were not asked for.
    // Names are expected trimmed, as the store trims them before it looks them up.
    static bool IsWritableSectionName(const QString& name);
    static bool IsWritableKey(const QString& key);
    static bool IsWritableValue(const QString& value);

    // Key comparison of the format: ASCII letters without regard to case, everything else exactly.
    static bool KeysMatch(const QString& a, const QString& b);

    Kind GetKind() const { return m_kind; }
    bool IsSection() const { return m_kind == Kind::Section; }
    bool IsEntry() const { return m_kind == Kind::Entry; }

    // Section name of a header, key of an entry.
    const QString& Name() const { return m_name; }
    // The entry's value as it stands in the file, trimmed.
    const QString& RawValue() const { return m_value; }
    // The value a reader gets: without one pair of enclosing double quotes.
    QString Value() const;
    // "key=value" as the section listing gives it.
    QString EntryText() const { return m_name + QLatin1Char('=') + m_value; }

    // Two lines read alike: same kind, name and value.
    bool operator==(const IniLine&) const = default;

private:
    Kind m_kind = Kind::Other;
    QString m_name;
    QString m_value;
};

} // namespace config
