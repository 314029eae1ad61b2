#pragma once

#include "sim/SimDvr.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace soak {

// Breaks the links of some DVRs on a random schedule from a thread of its own: now one kind
// of connection hangs up, now all of them, now the DVR goes away for a while (its ports
// refuse) and comes back.
class DvrFlapper
{
public:
    DvrFlapper(std::vector<sim::SimDvr*> dvrs, unsigned seed);
    ~DvrFlapper();
    DvrFlapper(const DvrFlapper&) = delete;
    DvrFlapper& operator=(const DvrFlapper&) = delete;

    void Start();
    // Ends the schedule; every DVR accepts connections again afterwards.
    void Stop();

    // Drops that reached at least one open connection of the client.
    long Drops() const { return m_drops.load(); }
    long Outages() const { return m_outages.load(); }

private:
    void Run();
    // False when stopped meanwhile.
    bool Pause(std::chrono::milliseconds duration);
    void Drop(sim::SimDvr& dvr, sim::ConnectionKind kind);

    std::vector<sim::SimDvr*> m_dvrs;
    std::mt19937 m_random;
    std::atomic<long> m_drops{0};
    std::atomic<long> m_outages{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace soak
