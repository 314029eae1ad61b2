#pragma once

#include "sim/SimDvrConfig.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace soak {

// The soak's site: the simulated DVRs it has and the working folder the client runs in
// (address book, three maps with marks for the DVRs' channels, back.bmp).
class SoakSite
{
public:
    struct Options
    {
        int dvrs = 17;
        int frameRate = 5;
        int eventMs = 3000; // a random event per DVR this often
    };

    // The DVRs, the same on every call: names, accounts, 4 to 16 channels, video and events.
    static std::vector<sim::SimDvrConfig> DvrConfigs(const Options& options);
    // The DVRs that drop their links on the soak's schedule (every third).
    static bool Flaps(int index) { return index % 3 == 0; }

    // Writes the site for the DVRs, listening on these command ports, into dir, which becomes
    // the working folder. False, with a reason, when a file can not be written.
    bool Create(const QString& dir, const std::vector<sim::SimDvrConfig>& dvrs,
                const std::vector<std::uint16_t>& commandPorts, QString* error);

    const QStringList& Names() const { return m_names; }
    QStringList MapNames() const;
    int MarkCount() const { return m_marks; }
    int ChannelCount() const { return m_channels; }

private:
    bool WriteMaps(const std::vector<sim::SimDvrConfig>& dvrs, QString* error);

    QStringList m_names;
    int m_marks = 0;
    int m_channels = 0;
};

} // namespace soak
