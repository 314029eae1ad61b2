#pragma once

#include "SoakSite.h"

#include <QString>
#include <cstdint>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace soak {

// The simulated DVRs in a child process of their own, so that the soak's memory samples are
// the client's alone (the simulators keep every channel's test pictures). The child serves
// the DVRs, runs the flapping schedule and answers one-line commands over a socket. The
// commands may come from any thread, one at a time.
class DvrProcess
{
public:
    struct Counts
    {
        long drops = 0;   // drops that reached at least one open connection
        long outages = 0; // times a DVR went away for a while
    };

    DvrProcess() = default;
    ~DvrProcess();
    DvrProcess(const DvrProcess&) = delete;
    DvrProcess& operator=(const DvrProcess&) = delete;

    // Forks the child, which starts the DVRs and encodes their video; returns once they listen.
    // Call before any thread or application object exists. False, with a reason, on failure.
    bool Start(const SoakSite::Options& options, unsigned seed, QString* error);
    const std::vector<std::uint16_t>& CommandPorts() const { return m_ports; }
    double VideoSeconds() const { return m_videoSeconds; }

    bool StartFlapping();
    // Ends the schedule; every DVR accepts connections again afterwards.
    bool StopFlapping(Counts* counts);
    bool Query(Counts* counts);
    // Stops the DVRs and waits for the child. False when it did not end normally.
    bool Stop(QString* error);

private:
    bool Ask(const char* command, QString* reply);
    static bool ParseCounts(const QString& reply, Counts* counts);
    [[noreturn]] static void RunChild(pid_t parent, int fd, const SoakSite::Options& options, unsigned seed);

    pid_t m_pid = -1;
    int m_fd = -1;         // the socket to the child
    std::mutex m_askMutex; // one command and its reply at a time, from any thread
    std::vector<std::uint16_t> m_ports;
    double m_videoSeconds = 0;
};

} // namespace soak
