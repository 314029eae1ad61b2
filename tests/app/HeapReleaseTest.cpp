#include "app/HeapRelease.h"

#include "tests/common/TestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

// Keeps the compiler from leaving out writes to a block that is freed unread.
void Escape(void* block)
{
    asm volatile("" : : "r"(block) : "memory");
}

long ResidentKb()
{
    std::FILE* file = std::fopen("/proc/self/status", "r");
    long kb = -1;
    char line[256];
    while (file && std::fgets(line, sizeof line, file))
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1)
            break;
    if (file)
        std::fclose(file);
    return kb;
}

// What closed viewers leave: 32 MB of buffers of a few tens of KB, written and freed on the
// thread that made them, each between small blocks still in use (made on the same thread
// meanwhile), so the freed memory can not fall back to the top of the heap.
TEST(HeapRelease, FreedMemoryBetweenLiveBlocksGoesBackToTheSystem)
{
    if (kOwnAllocator)
        GTEST_SKIP() << "the sanitizer's allocator replaces the one released here";
    constexpr int kBlocks = 512;
    constexpr std::size_t kBlockSize = 64 * 1024 - 64;
    std::vector<void*> live;
    std::thread worker([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < kBlocks; ++i) {
            blocks.push_back(std::malloc(kBlockSize));
            std::memset(blocks.back(), 1, kBlockSize);
            Escape(blocks.back());
            live.push_back(std::malloc(64));
        }
        for (void* block : blocks)
            std::free(block);
    });
    worker.join();
    const long held = ResidentKb();

    app::HeapRelease::ReleaseFreeMemory();
    const long released = ResidentKb();
    for (void* block : live)
        std::free(block);
    EXPECT_LT(released, held - 16 * 1024) << "resident " << held << " kB before, " << released << " kB after";
}

// The thread keeps releasing, interval after interval, until it is stopped; the wait is only a
// bound for a machine that is very slow.
TEST(HeapRelease, ReleasesAgainEveryIntervalUntilStopped)
{
    using namespace std::chrono_literals;
    auto release = std::make_unique<app::HeapRelease>(10ms);
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (release->Releases() < 3 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(release->Releases(), 3);
    release.reset(); // joins; a thread left running would be reported by the sanitizers
}

// Stopping wakes the thread: with a day's interval, a lost wake-up would hold the program's
// exit for that day.
TEST(HeapRelease, StoppingDoesNotWaitForTheInterval)
{
    using namespace std::chrono_literals;
    testsupport::Watchdog watchdog(30s);
    for (int i = 0; i < 5; ++i) {
        app::HeapRelease release(24h);
        std::this_thread::sleep_for(20ms); // time for the thread to begin its wait
    }
}

} // namespace
