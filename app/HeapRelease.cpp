#include "HeapRelease.h"

#include <cstdlib> // defines __GLIBC__ on the C library that has malloc_trim
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace app {

HeapRelease::HeapRelease(std::chrono::milliseconds interval) : m_interval(interval)
{
    try {
        m_thread = std::thread(&HeapRelease::Run, this);
    } catch (const std::system_error&) {
        // No thread to spare: the program runs on without releases rather than ending.
    }
}

HeapRelease::~HeapRelease()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void HeapRelease::ReleaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void HeapRelease::Run()
{
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, m_interval, [this] { return m_stop; })) {
        // Not under the lock: stopping need not wait for a release in progress to begin.
        lock.unlock();
        ReleaseFreeMemory();
        ++m_releases;
        lock.lock();
    }
}

} // namespace app
