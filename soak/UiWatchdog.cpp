/*
 * A thread of the watchdog's own checks the UI thread once a second through heartbeats. Only one
 * heartbeat is in flight at a time. Run posts the next one only after served catches up with
 * m_posted; otherwise it hands the wait so far to CheckWait. CheckWait counts one hang per
 * heartbeat and aborts past the abort limit. Before aborting it signals the UI thread, so that
 * DumpOwnStack prints that thread's stack.
 */
#include "UiWatchdog.h"

#include "platform/UiCall.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>

namespace soak {
namespace {

constexpr int kDumpSignal = SIGUSR2;

// Runs on the thread the signal was sent to: the hung UI thread writes its own stack.
void DumpOwnStack(int)
{
    // Uses write rather than stdio, since stdio is not async-signal-safe and the UI thread may be
    // inside it when the signal lands.
    static const char heading[] = "soak: stack of the UI thread:\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, heading, sizeof heading - 1);
    void* frames[128];
    const int count = backtrace(frames, 128);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

} // namespace

UiWatchdog::UiWatchdog(std::chrono::seconds hangLimit, std::chrono::seconds abortLimit)
    : m_hangLimit(hangLimit), m_abortLimit(abortLimit), m_uiThread(pthread_self())
{
    // The first backtrace loads the unwinder; a signal handler must not be the one to do it.
    void* frames[4];
    backtrace(frames, 4);
    struct sigaction action = {};
    action.sa_handler = DumpOwnStack;
    sigemptyset(&action.sa_mask);
    sigaction(kDumpSignal, &action, nullptr);
    m_thread = std::thread(&UiWatchdog::Run, this);
}

UiWatchdog::~UiWatchdog()
{
    Stop();
}

void UiWatchdog::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // A Stop before destruction leaves the thread unjoinable, so the destructor's own Stop does
    // nothing.
    if (m_thread.joinable())
        m_thread.join();
}

void UiWatchdog::Run()
{
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; })) {
        const auto now = std::chrono::steady_clock::now();
        if (m_beat->served.load() == m_posted.load()) {
            m_hangCounted = false;
            m_postedAt = now;
            const std::uint64_t serial = ++m_posted;
            // The heartbeat holds its own copy of m_beat, so it can run safely after the watchdog
            // is gone.
            platform::PostToUi([beat = m_beat, serial, postedAt = now] {
                const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      std::chrono::steady_clock::now() - postedAt)
                                                      .count());
                // Only the UI thread writes it.
                if (ms > beat->longestMs.load())
                    beat->longestMs = ms;
                beat->served = serial;
            });
            continue;
        }
        CheckWait(now - m_postedAt);
    }
}

void UiWatchdog::CheckWait(std::chrono::steady_clock::duration waited)
{
    const long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
    // A heartbeat still waiting has waited at least this long.
    if (ms > m_longestMs.load())
        m_longestMs = ms;
    // Abort is checked first and never returns. With a 10 s hang limit and a 120 s abort limit, a
    // heartbeat unserved for 30 s has counted one hang and is still waiting.
    if (waited >= m_abortLimit)
        DumpAndAbort(waited);
    if (waited >= m_hangLimit && !m_hangCounted) {
        m_hangCounted = true;
        ++m_hangs;
        std::fprintf(stderr, "soak: HANG: the UI thread has not served a heartbeat for %ld s\n", ms / 1000);
        std::fflush(stderr);
    }
}

void UiWatchdog::DumpAndAbort(std::chrono::steady_clock::duration waited)
{
    std::fprintf(stderr, "soak: HANG ABORT: the UI thread has not served a heartbeat for %ld s\n",
                 static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(waited).count()));
    std::fflush(stderr);
    // The handler runs on the UI thread. The two-second sleep gives it time to write before abort
    // ends the process.
    pthread_kill(m_uiThread, kDumpSignal);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::abort();
}

} // namespace soak
