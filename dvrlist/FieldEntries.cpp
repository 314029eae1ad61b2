#include "FieldEntries.h"

void FieldEntries::Add(const char* label, const config::IniEntries& entries)
{
    m_fields.append({label, entries});
}

config::IniEntries FieldEntries::All() const
{
    config::IniEntries all;
    for (const Field& field : m_fields)
        all.append(field.entries);
    return all;
}

const char* FieldEntries::Refused(config::IniFile file, const QString& section) const
{
    if (config::CanWrite(file, section, All()) || !config::CanWrite(file, section, {}))
        return nullptr;
    // Field by field, each with the ones before it: a change may be refused only beside another
    // (two lines that take the file's last Hangul with them).
    config::IniEntries written;
    for (const Field& field : m_fields) {
        written.append(field.entries);
        if (!config::CanWrite(file, section, written))
            return field.label;
    }
    return nullptr; // the file changed meanwhile
}

QString FieldEntries::CannotStore(const char* label, const QString& fileName)
{
    return QString::fromLatin1(label) + QStringLiteral(" text has characters ") + fileName +
           QStringLiteral(" cannot store. Change it, please.");
}
