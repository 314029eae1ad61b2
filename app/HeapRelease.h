#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace app {

// Gives the pages of freed heap memory back to the system every interval, from a thread of its
// own. Viewers and connections come and go for as long as the program runs, each with buffers
// allocated on its own threads; the allocator keeps what they freed in those threads' heaps,
// resident, wherever a block still in use sits above it, so without this a client that opens
// and closes viewers for hours only grows. One release walks every heap and takes up to tens of
// milliseconds, too long for the UI thread.
class HeapRelease
{
public:
    explicit HeapRelease(std::chrono::milliseconds interval);
    // Stops and joins the thread.
    ~HeapRelease();
    HeapRelease(const HeapRelease&) = delete;
    HeapRelease& operator=(const HeapRelease&) = delete;

    // One release, now, on the calling thread.
    static void ReleaseFreeMemory();
    // Releases the thread has made so far.
    long Releases() const { return m_releases.load(); }

private:
    void Run();

    const std::chrono::milliseconds m_interval;
    std::atomic<long> m_releases{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false; // under m_mutex
    std::thread m_thread;
};

} // namespace app
