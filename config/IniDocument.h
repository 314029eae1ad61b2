#pragma once

#include "IniLine.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <optional>

namespace config {

// How a written key finds its line: the format's own rule (ASCII letters without regard to case),
// or exactly, for keys that carry an identity compared exactly (camera.ini's "DVR|channel").
enum class KeyMatch
{
    AnyCase,
    Exact
};

namespace detail {

// How a line ends; None only for a last line without a break.
enum class LineBreak : quint8
{
    None,
    LineFeed,
    CarriageReturnLineFeed,
    CarriageReturn
};

// One line of an IniDocument.
struct IniDocumentLine
{
    IniLine parsed;
    // A changed line's text.
    QString text;
    // Where the bytes read lie in the document's source, without the break; written back as they
    // are while `changed` is false.
    qsizetype start = 0;
    qsizetype length = 0;
    bool changed = false;
    LineBreak lineBreak = LineBreak::None;
};

} // namespace detail

// One INI file in memory. Each line keeps the bytes it was read from, its own line break included,
// and is written back as those bytes until it is itself changed: a write changes only the line of
// its entry, or adds lines, and every other byte of the file stays as it was.
//
// Sections are matched exactly (their names are DVR and map identities); keys without regard to
// ASCII case. When a file holds a section twice, the first one is read and written.
class IniDocument
{
public:
    // An empty document; it is stored as UTF-8 without a byte order mark, one "\n" per line.
    IniDocument() = default;

    // A file with a UTF-16 or UTF-32 byte order mark is read in that encoding. Any other file is
    // UTF-8 when the whole of it is; otherwise it holds 8-bit text of the original platform, in one
    // code page for the file (Korean 949 when its 8-bit lines are valid 949 and hold any Hangul,
    // otherwise Windows-1252, see the .cpp), and each line is read in what it can be read in:
    // UTF-8 first in a file marked as UTF-8, the code page first in one that is not.
    static IniDocument FromBytes(const QByteArray& bytes);
    // The file's bytes, or nothing when no bytes would hold what was written and read every other
    // line as it was read: a line kept byte for byte still reads differently when the write
    // changes the file's code page, and a value the code page cannot hold would make 8-bit lines
    // UTF-8 (a file whose kept lines are all ASCII is written in UTF-8 then). A document as read
    // gives its bytes back unchanged.
    std::optional<QByteArray> ToBytes() const;
    // Whether the text can be written, as a value or a section name, without turning the file into
    // another encoding or changing how its other lines read: the write is tried on a copy.
    bool CanHold(const QString& text) const;

    // The lines as read and written, for checks: a line's kind, name and value.
    qsizetype LineCount() const { return m_lines.size(); }
    const IniLine& LineAt(qsizetype index) const { return m_lines[index].parsed; }

    // The entry's value as a reader gets it, or nothing when the section or key is missing.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    // Section names in file order, each once.
    QStringList SectionNames() const;
    // The section's entries as "key=value" in file order.
    QStringList SectionEntries(const QString& section) const;

    // Replaces the value of the first matching key, or adds the key at the end of the section's
    // entries, or adds the section at the end of the file. The caller checks the names and value
    // with IniLine first.
    void SetValue(const QString& section, const QString& key, const QString& value,
                  KeyMatch match = KeyMatch::AnyCase);
    // The first line of the key in the section (found as `match` says) takes newKey in its place,
    // with its line end, and keeps its value unless one is given. False when there is no such line.
    bool RenameKey(const QString& section, const QString& key, const QString& newKey,
                   const std::optional<QString>& value, KeyMatch match);
    bool HasSection(const QString& section) const { return FindSection(section) >= 0; }
    // Removes every section of that name with its lines. False when there was none.
    bool RemoveSection(const QString& section);

private:
    using Line = detail::IniDocumentLine;

    int FindSection(const QString& section) const;
    int SectionEnd(int header) const;
    void ReplaceLine(int index, const QString& text);
    void InsertLine(int index, const QString& text);
    std::optional<QByteArray> Encode(const QString& text, bool codePage) const;
    std::optional<QByteArray> Assemble() const;
    std::optional<QByteArray> Utf8Throughout() const;
    bool ReadsAsThis(const QByteArray& bytes) const;

    // The file as read.
    QByteArray m_source;
    QList<Line> m_lines;
    // The break that added lines get: the most common one of the file.
    detail::LineBreak m_newLineBreak = detail::LineBreak::LineFeed;
    QByteArray m_byteOrderMark;
    // Of the file's Unicode text and of changed lines, unless m_codePage is set.
    QStringConverter::Encoding m_encoding = QStringConverter::Utf8;
    // The 8-bit code page changed lines are written in; null for a Unicode file.
    const char* m_codePage = nullptr;
    // Whether any line was changed, added or removed since the file was read.
    bool m_edited = false;
};

} // namespace config

// Its strings move with their storage: a line inserted into a long file moves the rest in one go.
Q_DECLARE_TYPEINFO(config::detail::IniDocumentLine, Q_RELOCATABLE_TYPE);
