#pragma once

#include "DvrProcess.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace soak {

// Asks the DVR process for its counts every interval from a thread of its own, so that the UI
// thread never waits on the child's answer; the UI thread reads the last answer.
class DvrCountPoller
{
public:
    DvrCountPoller(DvrProcess& process, std::chrono::milliseconds interval);
    ~DvrCountPoller();
    DvrCountPoller(const DvrCountPoller&) = delete;
    DvrCountPoller& operator=(const DvrCountPoller&) = delete;

    // Joins the thread; idempotent.
    void Stop();
    DvrProcess::Counts Last() const;
    // False once a question went unanswered.
    bool Answered() const;

private:
    void Run();

    DvrProcess& m_process;
    const std::chrono::milliseconds m_interval;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;       // under m_mutex
    DvrProcess::Counts m_last; // under m_mutex
    bool m_answered = true;    // under m_mutex
    std::thread m_thread;
};

} // namespace soak
