#include "video/CDecodeThread.h"
#include "video/CH264Decoder.h"
#include "video/IPictureDrawer.h"
#include "video/MediaFrameHeader.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// A media frame with a few bytes of coded data: the decoder accepts or refuses it by its
// sequence number, then finds too little to decode, which is all these tests need.
std::vector<std::uint8_t> Frame(int sequence)
{
    std::vector<std::uint8_t> frame(MediaFrameHeader::kSize + 4, 0);
    MediaFrameHeader header;
    header.sequence = std::uint8_t(sequence);
    header.codedLength = 4;
    header.Write(frame.data());
    return frame;
}

// Records, for every picture drawn, the sequence number the decoder last accepted; can
// hold the decode thread inside its first draw.
class RecordingDrawer : public IPictureDrawer
{
public:
    explicit RecordingDrawer(CH264Decoder& decoder) : m_decoder(decoder) {}

    void DrawPicture(const _PICTURE_DATA&) override
    {
        const int sequence = m_decoder.LastSequence();
        std::unique_lock lock(m_mutex);
        m_sequences.push_back(sequence);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_holding; });
        if (m_slowDraws > 0) {
            --m_slowDraws;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    }

    // These frames never decode into a picture, so pictures never stop either.
    void SetNoVideoSince(QTime) override {}

    void HoldFirstDraw() { m_holding = true; }
    void SlowDraws(int count) { m_slowDraws = count; }
    void WaitUntilEntered()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered; });
    }
    void Let()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }
    std::vector<int> Sequences()
    {
        std::lock_guard lock(m_mutex);
        return m_sequences;
    }
    std::size_t Draws()
    {
        std::lock_guard lock(m_mutex);
        return m_sequences.size();
    }

private:
    CH264Decoder& m_decoder;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_sequences;
    bool m_holding = false;
    bool m_entered = false;
    int m_slowDraws = 0;
};

std::vector<int> Range(int from, int to) // [from, to]
{
    std::vector<int> values(std::size_t(to - from + 1));
    std::iota(values.begin(), values.end(), from);
    return values;
}

bool WaitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 5000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

class DecodeThreadTest : public ::testing::Test
{
protected:
    void SetUp() override { m_copiesBefore = CDecodeThread::LiveFrameCopies(); }
    void TearDown() override
    {
        m_thread.Stop();
        m_thread.ClearQueue();
        EXPECT_EQ(CDecodeThread::LiveFrameCopies(), m_copiesBefore);
    }

    void Start()
    {
        m_thread.SetWindowExists(true);
        m_thread.Start();
    }
    void Push(int sequence)
    {
        const auto frame = Frame(sequence);
        m_thread.PushFrame(frame.data(), std::uint32_t(frame.size()));
    }

    long m_copiesBefore = 0;
    CH264Decoder m_decoder;
    RecordingDrawer m_drawer{m_decoder};
    CDecodeThread m_thread{m_decoder, m_drawer};
};

TEST_F(DecodeThreadTest, DecodesInHandOverOrderOnce)
{
    m_drawer.SlowDraws(3);
    Start();
    for (int s = 0; s < 10; ++s)
        Push(s);
    ASSERT_TRUE(WaitUntil([&] { return m_drawer.Draws() == 10; }));
    EXPECT_EQ(m_drawer.Sequences(), Range(0, 9));
    EXPECT_EQ(m_thread.QueueSize(), 0u);
}

TEST_F(DecodeThreadTest, FramesBeforeStartAreDroppedUncopied)
{
    Push(0);
    Push(1);
    EXPECT_EQ(m_thread.QueueSize(), 0u);
    EXPECT_EQ(CDecodeThread::LiveFrameCopies(), m_copiesBefore);
    // Never started: stopping waits for nothing.
    EXPECT_TRUE(m_thread.HasExited());
    m_thread.Stop();
    EXPECT_FALSE(m_thread.HasThread());
}

// Stopping with frames queued: the thread ends after at most the frame in hand, and
// clearing frees every queued copy (the fixture checks that none is left).
TEST_F(DecodeThreadTest, StoppingWithFramesQueuedFreesThem)
{
    m_drawer.HoldFirstDraw();
    Start();
    Push(0);
    m_drawer.WaitUntilEntered();
    for (int s = 1; s < 20; ++s)
        Push(s);
    EXPECT_EQ(m_thread.QueueSize(), 19u);
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        m_drawer.Let();
    });
    m_thread.Stop();
    letGo.join();
    EXPECT_TRUE(m_thread.HasExited());
    EXPECT_FALSE(m_thread.HasThread());
    EXPECT_EQ(m_drawer.Draws(), 1u);
    Push(20); // not running: dropped
    EXPECT_EQ(m_thread.QueueSize(), 19u);
    EXPECT_EQ(CDecodeThread::LiveFrameCopies(), m_copiesBefore + 19);
    m_thread.ClearQueue();
    EXPECT_EQ(m_thread.QueueSize(), 0u);
}

// When more than 50 frames wait, those before the newest frame whose sequence number is a
// multiple of 30 are dropped; the decoder resynchronises there.
TEST_F(DecodeThreadTest, FallingBehindDropsToTheNewestResyncFrame)
{
    struct Case
    {
        const char* name;
        std::vector<int> pushed; // after frame 0, which the thread holds
        std::vector<int> drawn;
    };
    auto concat = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"50 waiting: nothing dropped", Range(1, 50), Range(0, 50)},
        {"51 waiting: to 30", Range(1, 51), concat({0}, Range(30, 51))},
        {"79 waiting: to 60, not 30", Range(1, 79), concat({0}, Range(60, 79))},
        // No multiple of 30 waits: nothing to resynchronise at, nothing dropped (the
        // decoder itself refuses the frames after the gap, which draws 29 again).
        {"no resync frame waiting", concat(Range(1, 29), Range(31, 59)),
         concat(Range(0, 29), std::vector<int>(29, 29))},
    };
    for (const Case& c : cases) {
        CH264Decoder decoder;
        RecordingDrawer drawer(decoder);
        CDecodeThread thread(decoder, drawer);
        drawer.HoldFirstDraw();
        thread.SetWindowExists(true);
        thread.Start();
        const auto first = Frame(0);
        thread.PushFrame(first.data(), std::uint32_t(first.size()));
        drawer.WaitUntilEntered();
        for (int s : c.pushed) {
            const auto frame = Frame(s);
            thread.PushFrame(frame.data(), std::uint32_t(frame.size()));
        }
        drawer.Let();
        ASSERT_TRUE(WaitUntil([&] { return drawer.Draws() == c.drawn.size() && thread.QueueSize() == 0; }))
            << c.name;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(drawer.Sequences(), c.drawn) << c.name;
        thread.Stop();
    }
}

TEST_F(DecodeThreadTest, StartedThreadsAreAlwaysJoined)
{
    for (int i = 0; i < 50; ++i) {
        Start();
        m_thread.Stop(); // often before the thread has begun
        ASSERT_TRUE(m_thread.HasExited());
        ASSERT_FALSE(m_thread.HasThread());
    }
    // A second start waits for the first thread: one thread at a time.
    Start();
    Start();
    Push(0);
    ASSERT_TRUE(WaitUntil([&] { return m_drawer.Draws() == 1; }));
}

TEST_F(DecodeThreadTest, ThreadEndsWhenTheWindowGoes)
{
    Start();
    ASSERT_TRUE(WaitUntil([&] { return !m_thread.HasExited(); }));
    m_thread.SetWindowExists(false);
    ASSERT_TRUE(WaitUntil([&] { return m_thread.HasExited(); }));
    m_thread.Stop();
    EXPECT_FALSE(m_thread.HasThread());
}

} // namespace
