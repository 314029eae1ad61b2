#pragma once

#include "config/IniFile.h"
#include "config/IniStore.h"

#include <QList>
#include <QString>

// What OK of an info dialog writes, field by field in the order it writes them, so that entries the
// file refuses for their text name their field.
class FieldEntries
{
public:
    // The field's entries, after those added before. A field OK leaves as it is adds none; entries
    // that are no field's text (ENABLED of an entry being edited) come with a null label.
    void Add(const char* label, const config::IniEntries& entries);

    // Every entry added, in the order given: what OK writes.
    config::IniEntries All() const;

    // The label of the first field whose entries the file would refuse, written with those before
    // it, as config::CanWrite decides (the file's encoding, how its other lines read); nullptr when
    // the file takes them all. Also nullptr when the file refuses any write whatever the text (it
    // cannot be read), or the first refused entries are no field's: that is for the write to tell.
    const char* Refused(config::IniFile file, const QString& section) const;

    // The message for a field whose text the file cannot store.
    static QString CannotStore(const char* label, const QString& fileName);

private:
    struct Field
    {
        const char* label;
        config::IniEntries entries;
    };
    QList<Field> m_fields;
};
