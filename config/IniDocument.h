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

// One INI file in memory: its lines as they stand, and how they were stored (encoding, byte order
// mark, line break), so that changing one value writes the rest of the file back as it was.
//
// Sections are matched exactly (their names are DVR and map identities); keys without regard to
// ASCII case. When a file holds a section twice, the first one is read and written.
class IniDocument
{
public:
    // An empty document; it is stored as UTF-8 without a byte order mark, one "\n" per line.
    IniDocument() = default;

    // Reads UTF-8, UTF-16 and UTF-32 with a byte order mark and UTF-8 without one. Other bytes are
    // an 8-bit file of the original platform: Korean code page 949 when they are valid in it and
    // read as Korean text, otherwise Windows-1252, which takes any byte. The file is written back
    // in what it was read in.
    static IniDocument FromBytes(const QByteArray& bytes);
    QByteArray ToBytes() const;
    // Whether the text can be written without leaving the encoding the file was read in. A value
    // an 8-bit code page cannot hold turns the whole file into UTF-8 when it is written.
    bool CanHold(const QString& text) const;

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
    bool HasSection(const QString& section) const { return FindSection(section) >= 0; }
    // Removes every section of that name with its lines. False when there was none.
    bool RemoveSection(const QString& section);

private:
    int FindSection(const QString& section) const;
    int SectionEnd(int header) const;

    QStringList m_lines;
    // Each line as read, parsed once: every lookup walks them, and parsing was most of its cost.
    QList<IniLine> m_parsed;
    QString m_lineBreak = QStringLiteral("\n");
    bool m_finalBreak = true;
    QStringConverter::Encoding m_encoding = QStringConverter::Utf8;
    bool m_byteOrderMark = false;
    // The 8-bit code page the file was read in; null for a Unicode file.
    const char* m_codePage = nullptr;
};

} // namespace config
