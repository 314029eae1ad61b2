#pragma once

#include "config/IniFile.h"

#include <QHash>
#include <QString>

// The values an info dialog reads into its boxes, and which of them the file holds longer than
// the store gives back (written by hand, or before the boxes had their limit). OK writes such a
// value only when the operator changed it: written back as read, it would be cut in the file.
class StoredValues
{
public:
    // The stored value of the key, for its box; remembered when the file holds more of it.
    QString Read(config::IniFile file, const QString& section, const QString& key);
    // Whether OK writes this text for the key: not when it is a cut value left as it was read.
    bool IsToBeWritten(const QString& key, const QString& text) const;

private:
    // Cut values as read, by key.
    QHash<QString, QString> m_cut;
};
