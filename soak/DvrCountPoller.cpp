/*
 * From construction, a thread asks the DVR process for its counts every interval; one mutex guards
 * the stop flag and the results that Last and Answered read. Stop, which the destructor also runs,
 * wakes that thread and joins it.
 */
#include "DvrCountPoller.h"

namespace soak {

DvrCountPoller::DvrCountPoller(DvrProcess& process, std::chrono::milliseconds interval)
    : m_process(process), m_interval(interval)
{
    m_thread = std::thread(&DvrCountPoller::Run, this);
}

DvrCountPoller::~DvrCountPoller()
{
    Stop();
}

void DvrCountPoller::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the mutex so that Run, between checking its predicate and waiting,
        // cannot miss the wakeup.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

DvrProcess::Counts DvrCountPoller::Last() const
{
    std::lock_guard lock(m_mutex);
    return m_last;
}

bool DvrCountPoller::Answered() const
{
    std::lock_guard lock(m_mutex);
    return m_answered;
}

void DvrCountPoller::Run()
{
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, m_interval, [this] { return m_stop; })) {
        // The mutex is released while asking, so Last, Answered and Stop are not held up by a slow
        // reply.
        lock.unlock();
        DvrProcess::Counts counts;
        const bool answered = m_process.Query(&counts);
        lock.lock();
        // A failed query leaves the previous counts in m_last.
        if (answered)
            m_last = counts;
        else
            m_answered = false;
    }
}

} // namespace soak
