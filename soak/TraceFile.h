#pragma once

#include "platform/Trace.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace soak {

// The client's trace lines go to a file beside the soak log rather than into it; the run
// counts them.
class TraceFile : public platform::TraceSink
{
public:
    explicit TraceFile(const QString& path);
    ~TraceFile() override;
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    void Write(const QString& text) override;
    long Lines() const { return m_lines.load(); }

private:
    std::mutex m_mutex; // receive threads trace too
    std::FILE* m_file = nullptr;
    std::atomic<long> m_lines{0};
    platform::TraceSink* m_previous = nullptr;
};

} // namespace soak
