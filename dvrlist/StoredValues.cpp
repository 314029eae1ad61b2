/*
 * Read records each key whose stored value came back cut, so IsToBeWritten keeps OK from writing
 * that text back unchanged.
 */
#include "StoredValues.h"

#include "config/IniStore.h"

QString StoredValues::Read(config::IniFile file, const QString& section, const QString& key)
{
    bool cut = false;
    const QString text = config::ReadText(file, section, key, &cut);
    // Reading the key again replaces or forgets its cut entry.
    if (cut)
        m_cut.insert(key, text);
    else
        m_cut.remove(key);
    return text;
}

bool StoredValues::IsToBeWritten(const QString& key, const QString& text) const
{
    const auto read = m_cut.constFind(key);
    return read == m_cut.cend() || read.value() != text;
}
