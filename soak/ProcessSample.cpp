/*
 * Reads this process's resident size and thread count from /proc/self/status and its malloc heap
 * use from glibc's mallinfo2, and formats them as one line.
 */
#include "ProcessSample.h"

#include <cstdio>
#include <cstring>
#include <malloc.h>

namespace soak {

bool ProcessSample::Take(ProcessSample* sample)
{
    std::FILE* file = std::fopen("/proc/self/status", "r");
    if (!file)
        return false;
    char line[256];
    bool rss = false;
    bool threads = false;
    while (std::fgets(line, sizeof line, file)) {
        long value = 0;
        // A line looks like "VmRSS:   123456 kB"; the space in the format skips any run of blanks,
        // and 123456 kB becomes about 120.6 MB.
        if (std::sscanf(line, "VmRSS: %ld kB", &value) == 1) {
            sample->rssMb = value / 1024.0;
            rss = true;
        } else if (std::sscanf(line, "Threads: %ld", &value) == 1) {
            sample->threads = static_cast<int>(value);
            threads = true;
        }
    }
    std::fclose(file);
    const struct mallinfo2 heap = mallinfo2();
    sample->heapMb = static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
    // The heap figure is always filled in, but the result is true only when both status lines were
    // found.
    return rss && threads;
}

QString ProcessSample::Text() const
{
    return QStringLiteral("rss %1 MB threads %2 heap %3 MB")
        .arg(rssMb, 0, 'f', 1)
        .arg(threads)
        .arg(heapMb, 0, 'f', 1);
}

} // namespace soak
