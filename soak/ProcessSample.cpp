#include "ProcessSample.h"

#include <cstdio>
#include <cstring>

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
        if (std::sscanf(line, "VmRSS: %ld kB", &value) == 1) {
            sample->rssMb = value / 1024.0;
            rss = true;
        } else if (std::sscanf(line, "Threads: %ld", &value) == 1) {
            sample->threads = static_cast<int>(value);
            threads = true;
        }
    }
    std::fclose(file);
    return rss && threads;
}

QString ProcessSample::Text() const
{
    return QStringLiteral("rss %1 MB threads %2").arg(rssMb, 0, 'f', 1).arg(threads);
}

} // namespace soak
