#pragma once

#include "sim/SimDvr.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace soak {

// The soak's site: simulated DVRs on loopback and the working folder the client runs in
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

    SoakSite() = default;
    ~SoakSite();
    SoakSite(const SoakSite&) = delete;
    SoakSite& operator=(const SoakSite&) = delete;

    // Starts the DVRs and writes the site into dir, which becomes the working folder. False,
    // with a reason, when a DVR can not listen or a file can not be written.
    bool Create(const QString& dir, const Options& options, QString* error);
    // Encodes every channel's video loop now, so the simulators' memory does not grow later
    // in the same process as the client's.
    void PrepareVideo();
    void Stop();

    int DvrCount() const { return static_cast<int>(m_dvrs.size()); }
    sim::SimDvr& Dvr(int index) { return *m_dvrs[static_cast<std::size_t>(index)]; }
    const QStringList& Names() const { return m_names; }
    QStringList MapNames() const;
    int MarkCount() const { return m_marks; }
    int ChannelCount() const;

private:
    bool WriteMaps(QString* error);

    std::vector<std::unique_ptr<sim::SimDvr>> m_dvrs;
    QStringList m_names;
    int m_marks = 0;
};

} // namespace soak
