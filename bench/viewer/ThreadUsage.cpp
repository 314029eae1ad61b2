/*
 * Samples this process's CPU time and context switches, for the whole process from getrusage and
 * for each thread from its /proc/self/task entry, and tags each thread with a kind. Now takes one
 * snapshot. Since pairs a later snapshot's threads with an earlier one's by thread id and sums the
 * differences per kind. Other gets the process total less every named kind. ProcessCpuSecondsOf
 * reuses the same stat reader on another process's file.
 */
#include "ThreadUsage.h"

#include "video/CDecodeThread.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The name the client gives its receive threads (set where the connection starts them).
constexpr const char* kReceiveThreadName = "dvr-receive";

double Ticks(long ticks)
{
    // Read once and kept in a static. At 100 ticks per second, 250 ticks give 2.5 seconds.
    static const double perSecond = double(sysconf(_SC_CLK_TCK));
    return double(ticks) / perSecond;
}

// Name, user and system time from a stat file; false when it can not be read.
bool ReadStat(const std::string& path, std::string* name, double* cpuSeconds)
{
    std::ifstream file(path);
    std::string text;
    if (!std::getline(file, text))
        return false;
    // The name is in parentheses and may hold anything, parentheses and spaces too.
    const std::size_t open = text.find('(');
    // The last ')' ends the name, so a name such as "a) b" still leaves only the numeric fields
    // after it.
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    if (name)
        *name = text.substr(open + 1, close - open - 1);
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    long utime = 0;
    long stime = 0;
    // Fields from the state on (field 3); utime and stime are fields 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14)
            utime = std::stol(field);
        else if (number == 15)
            stime = std::stol(field);
    }
    *cpuSeconds = Ticks(utime + stime);
    return true;
}

long ReadSwitches(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    long total = 0;
    // Both counters add into one total. A status file that cannot be opened gives 0.
    while (std::getline(file, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            total += std::stol(line.substr(line.find(':') + 1));
    return total;
}

} // namespace

const char* ThreadKindName(ThreadKind kind)
{
    switch (kind) {
    case ThreadKind::Receive:
        return "receive";
    case ThreadKind::Decode:
        return "decode";
    case ThreadKind::Ui:
        return "UI";
    case ThreadKind::Other:
        break;
    }
    return "other";
}

ThreadUsage ThreadUsage::Now()
{
    ThreadUsage usage;
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    usage.m_processCpuSeconds = double(self.ru_utime.tv_sec + self.ru_stime.tv_sec) +
                                double(self.ru_utime.tv_usec + self.ru_stime.tv_usec) * 1e-6;
    usage.m_processSwitches = self.ru_nvcsw + self.ru_nivcsw;

    const int pid = int(getpid());
    // Without the task directory the sample holds only the process totals, so Since puts all of
    // the time into Other.
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return usage;
    while (const dirent* entry = readdir(tasks)) {
        // Only numeric entries are thread ids; this skips "." and "..".
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        Thread thread;
        thread.tid = std::stoi(entry->d_name);
        std::string name;
        if (!ReadStat(dir + "/stat", &name, &thread.cpuSeconds))
            continue; // ended meanwhile
        thread.switches = ReadSwitches(dir + "/status");
        // The main thread's id equals the process id.
        if (thread.tid == pid)
            thread.kind = ThreadKind::Ui;
        else if (name == CDecodeThread::kThreadName)
            thread.kind = ThreadKind::Decode;
        else if (name == kReceiveThreadName)
            thread.kind = ThreadKind::Receive;
        usage.m_threads.push_back(thread);
    }
    closedir(tasks);
    return usage;
}

UsageByKind ThreadUsage::Since(const ThreadUsage& before) const
{
    UsageByKind byKind{};
    double namedCpu = 0;
    double namedSwitches = 0;
    for (const Thread& thread : m_threads) {
        double cpu = thread.cpuSeconds;
        long switches = thread.switches;
        // A thread that is not in the earlier sample started in between, so its whole count is
        // used.
        for (const Thread& earlier : before.m_threads) {
            if (earlier.tid == thread.tid) {
                cpu -= earlier.cpuSeconds;
                switches -= earlier.switches;
                break;
            }
        }
        KindUsage& kind = byKind[std::size_t(thread.kind)];
        ++kind.threads;
        // Other threads are counted, but their time is not summed here: Other's time is the
        // remainder worked out below.
        if (thread.kind == ThreadKind::Other)
            continue;
        kind.cpuSeconds += cpu;
        kind.switches += double(switches);
        namedCpu += cpu;
        namedSwitches += double(switches);
    }
    KindUsage& other = byKind[std::size_t(ThreadKind::Other)];
    // Clamped at zero because per-thread ticks are coarser than getrusage's microseconds. For
    // example, a process total of 1.004 s against named threads that add up to 1.01 s in ticks
    // gives 0 rather than -0.006.
    other.cpuSeconds = std::max(0.0, m_processCpuSeconds - before.m_processCpuSeconds - namedCpu);
    other.switches = std::max(0.0, double(m_processSwitches - before.m_processSwitches) - namedSwitches);
    return byKind;
}

double ProcessCpuSecondsOf(pid_t pid)
{
    double seconds = 0;
    // The thread name is not needed here, so nullptr is passed.
    return ReadStat("/proc/" + std::to_string(pid) + "/stat", nullptr, &seconds) ? seconds : 0;
}
