// Arbitrary bytes as camera.ini: every entry of every map section as the map page reads its
// marks (the INI line model, then the mark line), and what a parsed mark must satisfy.

#include "config/IniDocument.h"
#include "emap/CameraEntry.h"

#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Fields as the line format defines them: runs between bars, empty runs not counted.
qsizetype FieldCount(const QString& text)
{
    return text.split(QLatin1Char('|'), Qt::SkipEmptyParts).size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const config::IniDocument document = config::IniDocument::FromBytes(bytes);
    for (const QString& section : document.SectionNames()) {
        for (const QString& line : document.SectionEntries(section)) {
            const std::optional<CameraEntry> entry = CameraEntry::Parse(line);
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            const bool wellFormed =
                equals > 0 && FieldCount(line.left(equals)) > 0 && FieldCount(line.mid(equals + 1)) >= 3;
            Require(entry.has_value() == wellFormed);
            if (!entry)
                continue;
            Require(!entry->dvrName.isEmpty() && !entry->dvrName.contains(QLatin1Char('|')));
            // Written back the way the map page writes a mark, it reads as the same mark.
            const QString again = entry->dvrName + QLatin1Char('|') + QString::number(entry->channel) +
                                  QLatin1Char('=') + QString::number(entry->x) + QLatin1Char('|') +
                                  QString::number(entry->y) + QStringLiteral("|-1|-1");
            const std::optional<CameraEntry> reread = CameraEntry::Parse(again);
            Require(reread && reread->dvrName == entry->dvrName && reread->channel == entry->channel &&
                    reread->x == entry->x && reread->y == entry->y);
        }
    }
    return 0;
}
