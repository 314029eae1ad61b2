/*
 * TraceCapture gathers the lines passed to Trace while it lives. The newest capture receives them,
 * and once it is destroyed, collection returns to the capture it replaced.
 */
#include "platform/Trace.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(Trace, CaptureCollectsLinesAsWrittenAndRestoresThePreviousSink)
{
    platform::TraceCapture outer;
    {
        platform::TraceCapture inner;
        platform::Trace(QStringLiteral("CommandLoginSuccess...\r\n"));
        EXPECT_EQ(inner.Lines(), QStringList{QStringLiteral("CommandLoginSuccess...\r\n")});
    }
    // Only this line reaches the outer capture, because the earlier line went to the inner capture
    // alone.
    platform::Trace(QStringLiteral("after\r\n"));
    EXPECT_EQ(outer.Lines(), QStringList{QStringLiteral("after\r\n")});
}

TEST(Trace, LinesFromManyThreadsAreAllKept)
{
    platform::TraceCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 250; ++i)
                platform::Trace(QStringLiteral("line\r\n"));
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(capture.Count(QStringLiteral("line\r\n")), 1000);
}

} // namespace
