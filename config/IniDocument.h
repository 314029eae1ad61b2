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

// One change of IniDocument::Update (and of the store's UpdateEntries): the entry of `key` takes
// `value`. With `newKey` the entry's line takes that key in its place, keeping its value unless one
// is given; when there is no such line a given value is written under newKey, and a rename alone
// is dropped.
struct IniUpdate
{
    QString section;
    QString key;
    std::optional<QString> value;
    QString newKey;
};

// What a file's 8-bit lines (those that are not valid UTF-8) say about the code page they were
// written in. The original platform wrote every file in the machine's one code page, so the code
// page is decided once for all the program's files together: a name reads the same in each.
struct CodePageEvidence
{
    // 8-bit lines seen, and whether any of them is not valid in code page 949.
    int lines = 0;
    bool notKorean = false;
    // Characters that read as Korean text in 949, and pairs of bytes that read as Western text
    // in Windows-1252 and only by chance as a valid 949 character.
    int korean = 0;
    int western = 0;

    CodePageEvidence& operator+=(const CodePageEvidence& other);
    bool operator==(const CodePageEvidence&) const = default;
};

// The code page 8-bit lines are read and written in.
enum class CodePage
{
    None, // no 8-bit line anywhere
    Korean,
    Western
};

// Korean 949 when every 8-bit line is valid 949 and Korean evidence clearly outweighs Western (see
// the .cpp), otherwise Windows-1252.
CodePage DecideCodePage(const CodePageEvidence& evidence);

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
    // UTF-8 when the whole of it is; otherwise it holds 8-bit text of the original platform, in the
    // one code page of the site, decided from this file's 8-bit lines and those of the site's other
    // files (otherFiles: their evidence), and each line is read in what it can be read in: UTF-8
    // first in a file marked as UTF-8, the code page first in one that is not. Without otherFiles
    // the file is the whole site.
    static IniDocument FromBytes(const QByteArray& bytes);
    static IniDocument FromBytes(const QByteArray& bytes, const CodePageEvidence& otherFiles);
    // What the 8-bit lines of a file's bytes say about the code page (FromBytes(bytes).Evidence()
    // without reading the lines' entries).
    static CodePageEvidence EvidenceOf(const QByteArray& bytes);
    // The file's bytes, or nothing when no bytes would hold what was written and read every other
    // line as it was read: a line kept byte for byte still reads differently when the write
    // changes the site's code page (which would change the other files' 8-bit lines too), and a
    // value the code page cannot hold, or whose bytes in it read otherwise, would make 8-bit lines
    // UTF-8 (a file whose kept lines are all ASCII is written in UTF-8 then). A document as read
    // gives its bytes back unchanged.
    std::optional<QByteArray> ToBytes() const;
    // The bytes the document was read from: a write whose bytes are these changes nothing.
    const QByteArray& SourceBytes() const { return m_source; }
    // Whether the text can be written, as a value or a section name, without turning the file into
    // another encoding or changing how its or the site's other lines read: the write is tried on a
    // copy.
    bool CanHold(const QString& text) const;

    // This file's evidence, as read, and the code page of the site it was read in.
    const CodePageEvidence& Evidence() const { return m_evidence; }
    CodePage SiteCodePage() const { return m_site; }

    // The lines as read and written, for checks: a line's kind, name and value.
    qsizetype LineCount() const { return m_lines.size(); }
    const IniLine& LineAt(qsizetype index) const { return m_lines[index].parsed; }

    // The entry's value as a reader gets it, or nothing when the section or key is missing.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    // Section names in file order, each once.
    QStringList SectionNames() const;
    // The section's entries as "key=value" in file order.
    QStringList SectionEntries(const QString& section) const;

    // Replaces the value of the first matching key (a line that reads so already stays as it is),
    // or adds the key at the end of the section's entries, or adds the section at the end of the
    // file. The caller checks the names and value
    // with IniLine first.
    void SetValue(const QString& section, const QString& key, const QString& value,
                  KeyMatch match = KeyMatch::AnyCase);
    // The first line of the key in the section (found as `match` says) takes newKey in its place,
    // with its line end, and keeps its value unless one is given. False when there is no such line.
    bool RenameKey(const QString& section, const QString& key, const QString& newKey,
                   const std::optional<QString>& value, KeyMatch match);
    // Makes the changes, only in sections that are there (one removed behind a dialog is not
    // brought back), keys found as `match` says. Whether any line was changed or added. The caller
    // checks the names and values with IniLine first.
    bool Update(const QList<IniUpdate>& updates, KeyMatch match);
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
    // This file's evidence, the other files' it was read with, and the site's code page from both.
    CodePageEvidence m_evidence;
    CodePageEvidence m_otherFiles;
    CodePage m_site = CodePage::None;
    // Whether any line was changed, added or removed since the file was read.
    bool m_edited = false;
};

} // namespace config

// Its strings move with their storage: a line inserted into a long file moves the rest in one go.
Q_DECLARE_TYPEINFO(config::detail::IniDocumentLine, Q_RELOCATABLE_TYPE);
