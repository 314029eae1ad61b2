/*
 * These tests cover the bridge between worker threads and the UI thread, which is the thread the
 * tests themselves run on. SendToUi runs a callable on the UI thread and blocks the caller until
 * it finishes, passing any exception back to the caller. Called on the UI thread itself, SendToUi
 * runs the callable at once. PostToUi only queues the callable, and queued calls run in posting
 * order from the event loop. UiWaitUntil on the UI thread serves sent calls while it waits but not
 * posted ones; on another thread it just polls its predicate at the given interval.
 */
#include "platform/UiCall.h"

#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

TEST(UiCall, SendRunsOnTheUiThreadAndWaits)
{
    std::atomic<bool> ranOnUi{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        platform::SendToUi([&] { ranOnUi = platform::IsUiThread(); });
        returned = true;
    });
    // Joining at once would deadlock: the worker blocks in SendToUi until the UI thread runs its
    // call, and the UI thread does so while waiting here.
    ASSERT_TRUE(testsupport::WaitFor([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnUi);
}

TEST(UiCall, SendOnTheUiThreadRunsAtOnce)
{
    bool ran = false;
    platform::SendToUi([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// The UI thread waits for a worker that itself waits for the UI thread: the wait serves
// the sent call, so neither waits forever.
TEST(UiCall, UiWaitServesSentCalls)
{
    std::atomic<bool> finished{false};
    int value = 0;
    std::thread worker([&] {
        platform::SendToUi([&] { value = 42; });
        finished = true;
    });
    platform::UiWaitUntil([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(value, 42);
}

TEST(UiCall, ExceptionsReachTheSender)
{
    std::atomic<bool> caught{false};
    std::thread worker([&] {
        try {
            platform::SendToUi([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    platform::UiWaitUntil([&] { return caught.load(); });
    worker.join();
    EXPECT_TRUE(caught);
}

TEST(UiCall, PostedCallsRunInOrderInTheEventLoopOnly)
{
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            platform::PostToUi([&order, i] { order.push_back(i); });
    });
    worker.join();
    // A wait that serves sent calls does not run posted ones.
    platform::UiWaitUntil([] { return true; });
    // After a served wait the posted calls are still queued; they run only once control reaches
    // the event loop, which happens while WaitFor waits.
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(testsupport::WaitFor([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(UiCall, ManyThreadsSendingWhileTheUiWaits)
{
    constexpr int kThreads = 8;
    constexpr int kCalls = 200;
    int counter = 0; // only touched on the UI thread
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kCalls; ++i)
                platform::SendToUi([&] { ++counter; });
            ++finished;
        });
    platform::UiWaitUntil([&] { return finished.load() == kThreads; });
    for (auto& t : threads)
        t.join();
    // Eight threads times 200 sends must come to exactly 1600 increments.
    EXPECT_EQ(counter, kThreads * kCalls);
}

TEST(UiCall, WaitOnOtherThreadsPollsWithoutServing)
{
    std::atomic<bool> flag{false};
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        platform::UiWaitUntil([&] { return flag.load(); }, 2ms);
        done = true;
    });
    std::this_thread::sleep_for(10ms);
    // With the flag still false, ten milliseconds of 2 ms polls leave the waiter blocked.
    EXPECT_FALSE(done);
    flag = true;
    waiter.join();
    EXPECT_TRUE(done);
}

} // namespace
