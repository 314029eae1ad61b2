#pragma once

#include <QString>

namespace soak {

// What /proc/self/status says about this process now.
struct ProcessSample
{
    double rssMb = 0;
    int threads = 0;

    // False when the file can not be read.
    static bool Take(ProcessSample* sample);
    QString Text() const;
};

} // namespace soak
