/*
 * Builds the soak's simulated DVR settings and writes the client's working folder for them.
 * DvrConfigs derives each DVR only from its index and the options, so repeated calls agree. Create
 * takes those configs with one command port each, makes dir the current folder, writes three maps
 * and their marks through WriteMaps, copies back.bmp and writes one address section per DVR. The
 * names, channel total and mark total that the getters report build up during these writes.
 */
#include "SoakSite.h"

#include "config/CameraEntry.h"
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "sim/DemoSite.h"

#include <QDir>
#include <QFile>

namespace soak {
namespace {

struct MapSpec
{
    const char* name;
    const char* image;
    int plan; // which floor plan is drawn for it
};

// WriteMaps uses these by index: 0 and 1 for even and odd channels, 2 for each DVR's first
// channel, so their order matters.
constexpr MapSpec kMaps[] = {
    {"Even Channels", "even.bmp", 0},
    {"Odd Channels", "odd.bmp", 1},
    {"Entrances", "entrances.bmp", 0},
};

// Marks sit on a grid wider apart than a mark's diameter at the page sizes the soak uses, so a
// right click hits one mark.
constexpr int kGridColumns = 12;
constexpr int kGridRows = 8;

// Slots fill row by row: slot 13 is column 1, row 1, at (132, 178). Valid slots run from 0 to 95.
QPoint GridPoint(int slot)
{
    return QPoint(50 + (slot % kGridColumns) * 82, 60 + (slot / kGridColumns) * 118);
}

} // namespace

std::vector<sim::SimDvrConfig> SoakSite::DvrConfigs(const Options& options)
{
    std::vector<sim::SimDvrConfig> dvrs;
    for (int i = 0; i < options.dvrs; ++i) {
        sim::SimDvrConfig config;
        // Numbered from 1 and padded to two digits: index 0 is named Soak DVR 01, and index 11 is
        // named Soak DVR 12.
        config.name = QStringLiteral("Soak DVR %1").arg(i + 1, 2, 10, QLatin1Char('0'));
        // Between 4 and 16 channels, differing from DVR to DVR.
        config.channelCount = 4 + (i * 5) % 13;
        config.frameRate = options.frameRate;
        config.loopFrames = 30;
        config.keepaliveMs = 5000;
        config.randomEventMs = options.eventMs;
        config.userPassword = QByteArray("pw") + QByteArray::number(i);
        config.linkKey = 0x50A40000u + static_cast<std::uint32_t>(i);
        dvrs.push_back(config);
    }
    return dvrs;
}

bool SoakSite::Create(const QString& dir, const std::vector<sim::SimDvrConfig>& dvrs,
                      const std::vector<std::uint16_t>& commandPorts, QString* error)
{
    // Ports pair with DVRs by index. Every failure writes its reason through error, so error must
    // not be null.
    if (commandPorts.size() != dvrs.size()) {
        *error = QStringLiteral("%1 ports for %2 DVRs").arg(commandPorts.size()).arg(dvrs.size());
        return false;
    }
    // dir becomes the current folder before anything is written, so the relative back.bmp below
    // lands in it.
    if (!QDir().mkpath(dir) || !QDir::setCurrent(dir) || !config::EnsureFolders()) {
        *error = QStringLiteral("can not use the folder %1").arg(dir);
        return false;
    }
    if (!WriteMaps(dvrs, error))
        return false;
    // QFile::copy does not overwrite, so a back.bmp already in dir makes Create fail here.
    if (!QFile::copy(QStringLiteral(":/res/back.bmp"), QStringLiteral("back.bmp"))) {
        *error = QStringLiteral("can not write back.bmp");
        return false;
    }
    for (std::size_t i = 0; i < dvrs.size(); ++i) {
        const sim::SimDvrConfig& config = dvrs[i];
        using config::IniFile;
        config::WriteText(IniFile::Address, config.name, QStringLiteral("ENABLED"), QStringLiteral("1"));
        config::WriteText(IniFile::Address, config.name, QStringLiteral("IP"),
                          QString::fromLatin1(config.bindAddress));
        config::WriteText(IniFile::Address, config.name, QStringLiteral("PORT"),
                          QString::number(commandPorts[i]));
        config::WriteText(IniFile::Address, config.name, QStringLiteral("DESCRIPTION"),
                          QStringLiteral("%1 channels").arg(config.channelCount));
        config::WriteText(IniFile::Address, config.name, QStringLiteral("ACCOUNT"),
                          QString::fromLatin1(config.userAccount));
        config::WriteText(IniFile::Address, config.name, QStringLiteral("PASSWORD"),
                          QString::fromLatin1(config.userPassword));
        // Appended rather than replaced: the names and the channel total add up over every Create
        // on this object.
        m_names << config.name;
        m_channels += config.channelCount;
    }
    return true;
}

bool SoakSite::WriteMaps(const std::vector<sim::SimDvrConfig>& dvrs, QString* error)
{
    using config::IniFile;
    for (const MapSpec& map : kMaps) {
        const QString image = QDir(config::MapsFolder()).filePath(QString::fromLatin1(map.image));
        // A failed save returns before that map's settings are written.
        if (!sim::DemoSite::DrawFloorPlan(map.plan).save(image, "BMP")) {
            *error = QStringLiteral("can not write %1").arg(image);
            return false;
        }
        const QString name = QString::fromLatin1(map.name);
        config::WriteText(IniFile::Map, name, QStringLiteral("ENABLED"), QStringLiteral("1"));
        config::WriteText(IniFile::Map, name, QStringLiteral("IMAGE"), QString::fromLatin1(map.image));
        config::WriteText(IniFile::Map, name, QStringLiteral("DESCRIPTION"), QStringLiteral("soak"));
    }
    // Even channels on the first map, odd ones on the second, every DVR's first channel on the
    // third: events of every DVR pop viewers up whichever of the first two is shown.
    int used[3] = {0, 0, 0};
    // Places one mark at the map's next free slot. Past 96 marks a map takes no more; those marks
    // are dropped and not counted in m_marks.
    const auto mark = [&](int map, const QString& dvr, int channel) {
        if (used[map] >= kGridColumns * kGridRows)
            return;
        const QPoint at = GridPoint(used[map]++);
        config::WriteText(IniFile::Camera, QString::fromLatin1(kMaps[map].name),
                          config::CameraEntry::Key(dvr, channel), config::CameraEntry::Value(at.x(), at.y()),
                          config::KeyMatch::Exact);
        ++m_marks;
    };
    for (const sim::SimDvrConfig& config : dvrs) {
        // A 9-channel DVR puts channels 0, 2, 4, 6 and 8 on the first map and 1, 3, 5 and 7 on the
        // second.
        for (int channel = 0; channel < config.channelCount; ++channel)
            mark(channel % 2, config.name, channel);
        mark(2, config.name, 0);
    }
    return true;
}

QStringList SoakSite::MapNames() const
{
    QStringList names;
    for (const MapSpec& map : kMaps)
        names << QString::fromLatin1(map.name);
    return names;
}

} // namespace soak
