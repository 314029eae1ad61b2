#include "CameraMarks.h"

#include "IniFile.h"
#include "IniStore.h"

#include <QHash>
#include <QSet>
#include <algorithm>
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

    // Whether the key names its DVR exactly (or names a DVR the book does not hold).
    bool IsExact() const { return spelt == entry.dvrName; }
};

// Every mark line of the map's section, in file order, its DVR resolved.
QList<ResolvedLine> ResolvedLines(const QString& mapName, const DvrNames& dvrs)
{
    QList<ResolvedLine> lines;
    for (const QString& text : AllSectionEntries(IniFile::Camera, mapName)) {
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

// Which lines hold the marks, in file order: for each DVR channel its first line whose key names
// the DVR exactly, else its first line. A key that matches the DVR only without regard to case may
// be the mark of a case twin deleted from the book and to be added again: the DVR's own line wins.
QList<qsizetype> MarkLines(const QList<ResolvedLine>& lines)
{
    QHash<std::pair<QString, int>, qsizetype> chosen;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ResolvedLine& line = lines[i];
        const auto found = chosen.find({line.entry.dvrName, line.entry.channel});
        if (found == chosen.end())
            chosen.insert({line.entry.dvrName, line.entry.channel}, i);
        else if (line.IsExact() && !lines[found.value()].IsExact())
            found.value() = i;
    }
    QList<qsizetype> indexes = chosen.values();
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

} // namespace

QList<CameraEntry> ReadMarks(const QString& mapName)
{
    QList<ResolvedLine> lines = ResolvedLines(mapName);
    QList<CameraEntry> marks;
    for (const qsizetype index : MarkLines(lines))
        marks.append(std::move(lines[index].entry));
    return marks;
}

bool WriteMark(const QString& mapName, const QString& dvrName, int channel, int x, int y)
{
    const QString value = CameraEntry::Value(x, y);
    const QList<ResolvedLine> lines = ResolvedLines(mapName);
    for (const qsizetype index : MarkLines(lines)) {
        const ResolvedLine& line = lines[index];
        if (line.entry.dvrName != dvrName || line.entry.channel != channel)
            continue;
        if (line.IsExact())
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
            // Exact keys, keys of no DVR of the book, and keys that keep their DVR stay as they
            // are. So do keys spelt as the new name: the new DVR takes them, as the book compares
            // names exactly (a DVR deleted and added again gets its marks back).
            if (line.IsExact() || then.Resolve(line.spelt) == owner || line.spelt == newDvrName)
                continue;
            renames.append({map, line.entry.key, std::nullopt, line.entry.KeyNaming(owner)});
        }
    }
    return renames.isEmpty() || UpdateEntries(IniFile::Camera, renames, KeyMatch::Exact);
}

} // namespace config
