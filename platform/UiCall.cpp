/*
 * Hands work to the UI thread through two queues guarded by one mutex. A sent call waits on the
 * caller's stack until the UI thread runs it, while a posted function is moved into a queue and
 * the caller goes on. One queued Qt call on the dispatcher object drains both queues, sent calls
 * first. Senders sleep on g_sentDone, and the UI thread inside UiWaitUntil also wakes on
 * g_sentArrived. On release, queued posts are dropped and waiting senders run their own functions.
 */
#include "UiCall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// The call lives on the sender's stack. The thread that runs it sets done under g_mutex after
// storing any error, and the sender reads error only once done is set.
struct SentCall
{
    const std::function<void()>* fn;
    bool done = false;
    std::exception_ptr error;
};

// All hand-overs go through this mutex so that every thread sees what the other wrote
// (the sanitizers see the same ordering the code relies on).
std::mutex g_mutex;
std::condition_variable g_sentArrived;
std::condition_variable g_sentDone;
std::deque<SentCall*> g_sent;
std::deque<std::function<void()>> g_posted;
bool g_wakeQueued = false;
std::thread::id g_uiThread;
QPointer<QObject> g_dispatcher;
// Depth of sent functions running on the UI thread; only the UI thread touches it.
int g_servingDepth = 0;

// Asks the event loop to serve both queues; one wake-up at a time is enough.
void QueueWakeLocked()
{
    // g_wakeQueued stays true until the queued lambda clears it, so a burst of posts costs one
    // queued call.
    if (g_wakeQueued || !g_dispatcher)
        return;
    g_wakeQueued = true;
    QObject* dispatcher = g_dispatcher.data();
    QMetaObject::invokeMethod(
        dispatcher,
        [] {
            // Posts are swapped out under the lock and run outside it, so a posted function may
            // post again without deadlock. Those new posts wait for the next wake-up.
            std::deque<std::function<void()>> posted;
            {
                std::lock_guard lock(g_mutex);
                g_wakeQueued = false;
                posted.swap(g_posted);
            }
            ServeSentCalls();
            for (auto& fn : posted)
                fn();
        },
        Qt::QueuedConnection);
}

bool IsUiThreadLocked()
{
    // An unbound thread id never counts as the UI thread.
    return g_uiThread != std::thread::id() && g_uiThread == std::this_thread::get_id();
}

} // namespace

void BindUiThread()
{
    std::lock_guard lock(g_mutex);
    g_uiThread = std::this_thread::get_id();
    // The dispatcher belongs to the calling thread, so queued invokes on it run on that thread.
    if (!g_dispatcher)
        g_dispatcher = new QObject(QCoreApplication::instance());
}

void ReleaseUiThread()
{
    // Calls already queued are served on the UI thread before it is unbound, and later arrivals
    // are run by their own senders.
    ServeSentCalls();
    QObject* dispatcher = nullptr;
    {
        std::lock_guard lock(g_mutex);
        g_uiThread = std::thread::id();
        dispatcher = g_dispatcher.data();
        g_dispatcher = nullptr;
        g_posted.clear();
        g_wakeQueued = false;
        // Callers still waiting now run their functions on their own threads.
        g_sentDone.notify_all();
    }
    // The dispatcher is deleted outside the lock, and a wake-up still queued for it is discarded
    // along with it.
    delete dispatcher;
}

bool IsUiThread()
{
    std::lock_guard lock(g_mutex);
    return IsUiThreadLocked();
}

void SendToUi(const std::function<void()>& fn)
{
    SentCall call{&fn, false, nullptr};
    {
        std::unique_lock lock(g_mutex);
        // When the thread is unbound or already the UI thread, fn runs directly. Otherwise the
        // call is queued by address and the sender waits.
        if (g_uiThread == std::thread::id() || IsUiThreadLocked()) {
            lock.unlock();
            fn();
            return;
        }
        g_sent.push_back(&call);
        QueueWakeLocked();
        g_sentArrived.notify_all();
        // The predicate also covers release: if the UI thread never popped the call, the sender
        // takes it back out of g_sent and runs it here.
        g_sentDone.wait(lock, [&] {
            // Released meanwhile: nobody will serve the queue, so run it here.
            if (!call.done && g_uiThread == std::thread::id()) {
                auto it = std::find(g_sent.begin(), g_sent.end(), &call);
                if (it != g_sent.end()) {
                    g_sent.erase(it);
                    lock.unlock();
                    try {
                        fn();
                    } catch (...) {
                        call.error = std::current_exception();
                    }
                    lock.lock();
                    call.done = true;
                }
            }
            return call.done;
        });
    }
    // An exception from fn is rethrown on the sender's thread, whichever thread ran it.
    if (call.error)
        std::rethrow_exception(call.error);
}

void PostToUi(std::function<void()> fn)
{
    std::lock_guard lock(g_mutex);
    // With no dispatcher (unbound or released), the function is dropped silently.
    if (!g_dispatcher)
        return;
    g_posted.push_back(std::move(fn));
    QueueWakeLocked();
}

void ServeSentCalls()
{
    std::unique_lock lock(g_mutex);
    if (!IsUiThreadLocked())
        return;
    // The lock is dropped while each function runs, so senders and posters can proceed and a sent
    // function may itself send or post.
    while (!g_sent.empty()) {
        SentCall* call = g_sent.front();
        g_sent.pop_front();
        lock.unlock();
        ++g_servingDepth;
        try {
            (*call->fn)();
        } catch (...) {
            call->error = std::current_exception();
        }
        --g_servingDepth;
        lock.lock();
        call->done = true;
        g_sentDone.notify_all();
    }
}

std::size_t PendingSentCalls()
{
    std::lock_guard lock(g_mutex);
    return g_sent.size();
}

bool InServedCall()
{
    // g_servingDepth is read without the lock, because only the UI thread writes it and only the
    // UI thread gets past IsUiThread.
    return IsUiThread() && g_servingDepth > 0;
}

void UiWaitUntil(const std::function<bool()>& done, std::chrono::milliseconds poll)
{
    for (;;) {
        ServeSentCalls();
        if (done())
            return;
        std::unique_lock lock(g_mutex);
        // On the UI thread the wait ends as soon as a call is sent, so it is served at once rather
        // than after a poll.
        if (IsUiThreadLocked())
            g_sentArrived.wait_for(lock, poll, [] { return !g_sent.empty(); });
        else {
            lock.unlock();
            std::this_thread::sleep_for(poll);
        }
    }
}

} // namespace platform
