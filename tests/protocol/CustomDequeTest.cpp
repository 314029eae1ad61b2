// The record queue between threads: first in, first out, copies by value, nothing lost.

#include "protocol/CustomDeque.h"

#include "protocol/DvrEventData.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(CustomDeque, FirstInFirstOutAndEmptyPopLeavesTheRecord)
{
    CCustomDeque<_DVR_EVENT_DATA> queue;
    for (int port = 1; port <= 3; ++port) {
        _DVR_EVENT_DATA data;
        data.addressText = QStringLiteral("10.0.0.%1").arg(port);
        data.port = port;
        EXPECT_TRUE(queue.Push(data));
    }
    for (int port = 1; port <= 3; ++port) {
        _DVR_EVENT_DATA out;
        ASSERT_TRUE(queue.Pop(out));
        EXPECT_EQ(out.port, port);
        EXPECT_EQ(out.addressText, QStringLiteral("10.0.0.%1").arg(port));
    }
    _DVR_EVENT_DATA untouched;
    untouched.port = 77;
    untouched.code = 5;
    // An empty pop returns false and writes nothing, so port 77 and code 5 survive.
    EXPECT_FALSE(queue.Pop(untouched));
    EXPECT_EQ(untouched.port, 77);
    EXPECT_EQ(untouched.code, 5);

    _DVR_EVENT_DATA again;
    queue.Push(again);
    // Clear empties the queue, so the record just pushed is gone.
    queue.Clear();
    EXPECT_FALSE(queue.Pop(again));
}

// Three producer threads push 5000 distinct values each while this thread consumes.
TEST(CustomDeque, ProducersAndConsumerOnThreadsLoseNothing)
{
    CCustomDeque<int> queue;
    constexpr int kPerProducer = 5000;
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p)
        producers.emplace_back([&queue, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                int value = p * kPerProducer + i;
                queue.Push(value);
            }
        });
    std::vector<int> lastOf(3, -1);
    int taken = 0;
    while (taken < 3 * kPerProducer) {
        int value = 0;
        if (!queue.Pop(value)) {
            // An empty pop only means the producers are behind, so the loop yields and retries
            // until all 15000 values have arrived.
            std::this_thread::yield();
            continue;
        }
        // Each value encodes its producer: producer 2's push with i = 10 is 2 * 5000 + 10 = 10010,
        // and 10010 / 5000 gives 2 back.
        const int producer = value / kPerProducer;
        EXPECT_GT(value, lastOf[static_cast<std::size_t>(producer)]) << "each producer's order is kept";
        lastOf[static_cast<std::size_t>(producer)] = value;
        ++taken;
    }
    for (auto& producer : producers)
        producer.join();
    int rest = 0;
    // With every producer joined and all 15000 values taken, nothing may remain in the queue.
    EXPECT_FALSE(queue.Pop(rest));
}
