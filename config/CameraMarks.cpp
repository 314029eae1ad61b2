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

// A mark line with its DVR as the address book names it and as the key spells it.
struct ResolvedLine
{
    CameraEntry entry;
    QString spelt;
};

// Every mark line of the map's section, in file order, its DVR resolved.
QList<ResolvedLine> ResolvedLines(const QString& mapName, const DvrNames& dvrs)
{
    QList<ResolvedLine> lines;
    for (const QString& text : ReadSection(IniFile::Camera, mapName)) {
        std::optional<CameraEntry> entry = CameraEntry::Parse(text);
        if (!entry)
            continue;
        QString spelt = entry->dvrName;
        entry->dvrName = dvrs.Resolve(spelt);
        lines.append({std::move(*entry), std::move(spelt)});
    }
    return lines;
}

QList<ResolvedLine> ResolvedLines(const QString& mapName)
{
    return ResolvedLines(mapName, DvrNames(AllSectionNames(IniFile::Address)));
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
    for (ResolvedLine& line : ResolvedLines(mapName)) {
        CameraEntry& entry = line.entry;
        if (seen.contains({entry.dvrName, entry.channel}))
            continue;
        seen.insert({entry.dvrName, entry.channel});
        marks.append(std::move(entry));
    }
    return marks;
}

bool WriteMark(const QString& mapName, const QString& dvrName, int channel, int x, int y)
{
    const QString value = CameraEntry::Value(x, y);
    for (const ResolvedLine& line : ResolvedLines(mapName)) {
        if (line.entry.dvrName != dvrName || line.entry.channel != channel)
            continue;
        if (line.spelt == dvrName)
            return WriteText(IniFile::Camera, mapName, line.entry.key, value, KeyMatch::Exact);
        // A key that names its DVR only without regard to case would pass to a DVR added later
        // under its spelling: it takes the DVR's own name in the same write.
        return UpdateEntries(IniFile::Camera,
                             {{mapName, line.entry.key, value, line.entry.KeyNaming(dvrName)}},
                             KeyMatch::Exact);
    }
    return WriteText(IniFile::Camera, mapName, CameraEntry::Key(dvrName, channel), value, KeyMatch::Exact);
}

bool KeepMarksBeforeAdding(const QString& newDvrName)
{
    const QStringList book = AllSectionNames(IniFile::Address);
    const DvrNames now(book);
    const DvrNames then(QStringList(book) << newDvrName);
    QList<IniUpdate> renames;
    for (const QString& map : AllSectionNames(IniFile::Camera)) {
        for (const ResolvedLine& line : ResolvedLines(map, now)) {
            const QString& owner = line.entry.dvrName;
            // Exact keys, and keys of no DVR of the book, stay as they are.
            if (owner == line.spelt || then.Resolve(line.spelt) == owner)
                continue;
            renames.append({map, line.entry.key, std::nullopt, line.entry.KeyNaming(owner)});
        }
    }
    return renames.isEmpty() || UpdateEntries(IniFile::Camera, renames, KeyMatch::Exact);
}

} // namespace config
