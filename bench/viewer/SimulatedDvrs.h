#pragma once

#include "sim/SimDvrConfig.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sim {
class SimDvr;
}

// The simulated DVRs the benchmark's viewers watch. By default they run in a child process of
// their own, so that the CPU time and memory the benchmark reads for its process are the
// client's alone; in this process they are what the benchmark measured before.
class SimulatedDvrs
{
public:
    SimulatedDvrs() = default;
    // Stops the DVRs; a child that does not end within a few seconds is killed.
    ~SimulatedDvrs();
    SimulatedDvrs(const SimulatedDvrs&) = delete;
    SimulatedDvrs& operator=(const SimulatedDvrs&) = delete;

    // Forks a child that starts one DVR per config, encodes every channel's video and serves
    // until Stop or until this process ends (it is killed with it, however that ends).
    // Returns once they listen. Call before this process has any thread or application object.
    bool StartInChild(const std::vector<sim::SimDvrConfig>& configs, std::string* error);
    // Starts the DVRs in this process and encodes their video (after the application object
    // exists: the test pictures are drawn with fonts).
    bool StartHere(const std::vector<sim::SimDvrConfig>& configs, std::string* error);
    void Stop();

    // The command port of the DVR of that config; 0 when not started.
    std::uint16_t CommandPort(std::size_t index) const;
    // The child's process id; -1 when the DVRs run here.
    pid_t ChildPid() const { return m_pid; }
    // CPU seconds the child has used so far (all its threads); 0 without a child.
    double ChildCpuSeconds() const;

private:
    [[noreturn]] static void RunChild(pid_t parent, int fd, const std::vector<sim::SimDvrConfig>& configs);

    pid_t m_pid = -1;
    int m_fd = -1; // the child's end of the line closes when this one does
    std::vector<std::uint16_t> m_ports;
    std::vector<std::unique_ptr<sim::SimDvr>> m_here;
};
