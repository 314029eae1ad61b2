// Arbitrary bytes as camera.ini: every entry of every map section as the map page reads its
// marks (config::ReadSection on the file, then the mark line), and what a parsed mark must
// satisfy.
#include "config/CameraEntry.h"
#include "config/IniDocument.h"
#include "config/IniFile.h"
#include "config/IniStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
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

// The store reads its files below the working folder; each input is written there as
// camera.ini in a folder of the fuzzer's own, and the fuzzer's own folder restored after it.
class InWorkFolder
{
public:
    InWorkFolder() : m_previous(QDir::currentPath())
    {
        static QTemporaryDir dir;
        Require(dir.isValid() && QDir::setCurrent(dir.path()));
        static const bool made = config::EnsureFolders();
        Require(made);
    }
    ~InWorkFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const InWorkFolder folder;
    {
        QFile file(config::IniPath(config::IniFile::Camera));
        Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Require(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                static_cast<qint64>(size));
    }
    // The same bytes parsed in memory, as the store parses the file.
    const config::IniDocument document = config::IniDocument::FromBytes(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    for (const QString& section : config::ListSections(config::IniFile::Camera)) {
        // Blanks around the name, as a tab's text may have them, are not part of it.
        const QStringList lines =
            config::ReadSection(config::IniFile::Camera, QLatin1Char(' ') + section + QLatin1Char('\t'));
        qsizetype length = 1;
        for (const QString& line : lines)
            length += line.size() + 1;
        Require(length <= config::kSectionBuffer);
        // The section found despite the blanks, and cut only where the next entry would not fit.
        const QStringList all = document.SectionEntries(section);
        Require(lines.size() <= all.size() && std::equal(lines.begin(), lines.end(), all.begin()));
        Require(lines.size() == all.size() || length + all[lines.size()].size() + 1 > config::kSectionBuffer);
        for (const QString& line : lines) {
            const std::optional<config::CameraEntry> entry = config::CameraEntry::Parse(line);
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            const bool wellFormed =
                equals > 0 && FieldCount(line.left(equals)) > 0 && FieldCount(line.mid(equals + 1)) >= 3;
            Require(entry.has_value() == wellFormed);
            if (!entry)
                continue;
            Require(!entry->dvrName.isEmpty() && !entry->dvrName.contains(QLatin1Char('|')));
            // Written back the way the map page writes a mark, it reads as the same mark.
            const QString again = config::CameraEntry::Key(entry->dvrName, entry->channel) +
                                  QLatin1Char('=') + config::CameraEntry::Value(entry->x, entry->y);
            const std::optional<config::CameraEntry> reread = config::CameraEntry::Parse(again);
            Require(reread && reread->dvrName == entry->dvrName && reread->channel == entry->channel &&
                    reread->x == entry->x && reread->y == entry->y);
        }
    }
    return 0;
}
