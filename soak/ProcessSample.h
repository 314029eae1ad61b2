#pragma once

#include <QString>

namespace soak {

// What /proc/self/status says about this process now.
struct ProcessSample
{
    double rssMb = 0;
    int threads = 0;
    // What malloc has handed out and not had back (all arenas and mapped blocks): growth here
    // is memory kept, growth of rss alone is memory the allocator holds on to.
    double heapMb = 0;

    // False when the file can not be read.
    static bool Take(ProcessSample* sample);
    QString Text() const;
};

} // namespace soak
