#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// CPU time and context switches of this process's threads, from the kernel's per-thread
// accounting (/proc/self/task/*/stat and status), sorted by the kind of thread the client
// runs: receive threads and decode threads by the names the client gives them, the UI
// thread as the process's main thread, everything else as other.
enum class ThreadKind
{
    Receive,
    Decode,
    Ui,
    Other,
};
constexpr std::size_t kThreadKinds = 4;
const char* ThreadKindName(ThreadKind kind);

struct KindUsage
{
    int threads = 0;       // of that kind at the end
    double cpuSeconds = 0; // user and system time
    double switches = 0;   // voluntary and involuntary context switches
};
using UsageByKind = std::array<KindUsage, kThreadKinds>;

class ThreadUsage
{
public:
    static ThreadUsage Now();

    // What each kind used between before and this sample. The kernel counts per thread in
    // clock ticks (10 ms); threads that ended meanwhile, and what the ticks round away, are in
    // Other, which is the process's total (finer grained) less the other kinds.
    UsageByKind Since(const ThreadUsage& before) const;

private:
    struct Thread
    {
        int tid = 0;
        ThreadKind kind = ThreadKind::Other;
        double cpuSeconds = 0;
        long switches = 0;
    };
    std::vector<Thread> m_threads;
    double m_processCpuSeconds = 0;
    long m_processSwitches = 0;
};

// The user and system CPU seconds of a process so far, all its threads (ended ones too); 0
// when it can not be read.
double ProcessCpuSecondsOf(pid_t pid);
