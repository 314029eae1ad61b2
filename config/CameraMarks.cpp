#include "CameraMarks.h"

#include "IniFile.h"
#include "IniStore.h"

#include <QHash>
#include <QSet>
#include <utility>

namespace config {

namespace {

// The address book's DVR names, looked up exactly and without regard to case.
class DvrNames
{
public:
    explicit DvrNames(const QStringList& names)
    {
        for (const QString& name : names) {
            m_exact.insert(name);
            const QString folded = name.toCaseFolded();
            // A folded form shared by several names names none of them.
            auto it = m_folded.find(folded);
            if (it == m_folded.end())
                m_folded.insert(folded, name);
            else
                it.value().clear();
        }
    }

    QString Resolve(const QString& keyDvr) const
    {
        if (m_exact.contains(keyDvr))
            return keyDvr;
        const QString found = m_folded.value(keyDvr.toCaseFolded());
        return found.isEmpty() ? keyDvr : found;
    }

private:
    QSet<QString> m_exact;
    QHash<QString, QString> m_folded;
};

// Every mark line of the map's section, in file order, its DVR resolved.
QList<CameraEntry> ResolvedEntries(const QString& mapName)
{
    const DvrNames dvrs(ListSections(IniFile::Address));
    QList<CameraEntry> entries;
    for (const QString& line : ReadSection(IniFile::Camera, mapName)) {
        std::optional<CameraEntry> entry = CameraEntry::Parse(line);
        if (!entry)
            continue;
        entry->dvrName = dvrs.Resolve(entry->dvrName);
        entries.append(std::move(*entry));
    }
    return entries;
}

} // namespace

QString ResolveMarkDvr(const QString& keyDvr, const QStringList& dvrNames)
{
    return DvrNames(dvrNames).Resolve(keyDvr);
}

QList<CameraEntry> ReadMarks(const QString& mapName)
{
    QList<CameraEntry> marks;
    QSet<std::pair<QString, int>> seen;
    for (CameraEntry& entry : ResolvedEntries(mapName)) {
        if (seen.contains({entry.dvrName, entry.channel}))
            continue;
        seen.insert({entry.dvrName, entry.channel});
        marks.append(std::move(entry));
    }
    return marks;
}

bool WriteMark(const QString& mapName, const QString& dvrName, int channel, int x, int y)
{
    QString key = CameraEntry::Key(dvrName, channel);
    for (const CameraEntry& entry : ResolvedEntries(mapName)) {
        if (entry.dvrName == dvrName && entry.channel == channel) {
            key = entry.key;
            break;
        }
    }
    return WriteText(IniFile::Camera, mapName, key, CameraEntry::Value(x, y), KeyMatch::Exact);
}

} // namespace config
