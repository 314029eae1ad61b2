#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>

namespace platform {

// The user-interface thread and the two ways other threads reach it.
//
// SendToUi runs a function on the UI thread and waits for it (a window message that is
// sent). PostToUi queues it for the UI thread's event loop and returns (a message that is
// posted). Whenever the UI thread waits for another thread it does so through
// UiWaitUntil, which keeps running sent functions, so the two can never wait for each
// other.

// Makes the calling thread the UI thread. Call once a QCoreApplication exists, on its
// thread. Until then (or after ReleaseUiThread) sent functions run on the caller's thread.
void BindUiThread();
void ReleaseUiThread();
bool IsUiThread();

// Runs fn on the UI thread and returns when it has run. On the UI thread it runs at once.
// An exception thrown by fn is rethrown to the caller.
void SendToUi(const std::function<void()>& fn);

// Runs fn on the UI thread (sent, or at once when already there) and returns its result.
template <typename F> auto CallOnUi(F&& fn) -> decltype(fn())
{
    using Result = decltype(fn());
    if constexpr (std::is_void_v<Result>) {
        SendToUi([&] { fn(); });
    } else {
        std::optional<Result> result;
        SendToUi([&] { result.emplace(fn()); });
        return std::move(*result);
    }
}

// Queues fn for the UI thread's event loop. Posted functions run in posting order, never
// inside UiWaitUntil, and are dropped if the UI thread is released before they run.
void PostToUi(std::function<void()> fn);

// Runs the sent functions that are waiting. UI thread only; elsewhere it does nothing.
void ServeSentCalls();

// True on the UI thread while it runs a function sent from another thread. That thread is
// waiting meanwhile, so nothing here may wait on the operator (a modal box): it is deferred.
bool InServedCall();

// Sent functions waiting for the UI thread; tests use it to know a call is queued.
std::size_t PendingSentCalls();

// Returns once done() is true. On the UI thread it keeps running sent functions while it
// waits; on other threads it sleeps between looks.
void UiWaitUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds poll = std::chrono::milliseconds(1));

} // namespace platform
