/*
 * Checks surfaces on a working display: YUV FourCC layouts converted to RGB by Blt at 1:1 and
 * doubled, the black content of new FourCC surfaces, painting and stretching RGB surfaces, refusal
 * of bad rectangles and format pairs, and who may hold a surface locked or painted across threads.
 * Data flows from Lock on a YUV surface, through WriteBlocks filling it with a pattern of colour
 * blocks, Unlock, then Blt into an RGB surface, and ReadBack for comparison. Colours are judged
 * with ChannelDistance against the expected block colour, within a small tolerance.
 */
#include "DisplayTestSupport.h"
#include "platform/DisplayHardware.h"
#include "platform/IDisplay.h"

#include <QPainter>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using namespace displaytest;

namespace {

class DisplaySurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(CreateDisplay(m_hardware, m_display), kDisplayOk); }

    std::shared_ptr<DisplayHardware> m_hardware = std::make_shared<DisplayHardware>();
    std::shared_ptr<IDisplay> m_display;
};

struct FourCCCase
{
    const char* name;
    std::uint32_t fourCC;
};

// Runs the same test body once per FourCCCase; the case's name also names the instance.
class FourCCBlitTest : public DisplaySurfaceTest, public ::testing::WithParamInterface<FourCCCase>
{};

// Every FourCC layout converts to the colours BT.601 gives, 1:1 and stretched; pixels
// next to a block edge may mix the neighbouring chroma and are not judged.
TEST_P(FourCCBlitTest, ConvertsLikeTheFormula)
{
    const std::uint32_t fourCC = GetParam().fourCC;
    auto yuv = MakeSurface(*m_display, 64, 48, fourCC);
    ASSERT_TRUE(yuv);
    SurfaceDesc desc;
    yuv->GetSurfaceDesc(desc);
    EXPECT_EQ(desc.fourCC, fourCC);
    // YUY2 and UYVY pack 2 bytes a pixel, so 64 pixels need a pitch of at least 128; YV12 and NV12
    // luma rows need at least 64. Padding beyond that is allowed.
    EXPECT_GE(desc.pitch, fourCC == kFourCCYUY2 || fourCC == kFourCCUYVY ? 128 : 64);

    LockedSurface locked;
    ASSERT_EQ(yuv->Lock(locked), kDisplayOk);
    EXPECT_EQ(locked.fourCC, fourCC);
    // The locked pitch must equal the described pitch, so code writing rows through either value
    // agrees.
    EXPECT_EQ(locked.pitch, desc.pitch);
    WriteBlocks(locked);
    ASSERT_EQ(yuv->Unlock(), kDisplayOk);

    struct Target
    {
        QRect rect;
        int scale;
    };
    // A 1:1 target at the origin, and a doubled one at (8, 4) of 128x96 inside a 160x120 surface,
    // which leaves a black margin for the check below.
    for (const Target& t : {Target{QRect(0, 0, 64, 48), 1}, Target{QRect(8, 4, 128, 96), 2}}) {
        auto rgb = MakeSurface(*m_display, 160, 120);
        ASSERT_TRUE(rgb);
        ASSERT_EQ(rgb->Blt(t.rect, yuv.get(), QRect(0, 0, 64, 48), kBltWait), kDisplayOk);
        const QImage out = ReadBack(*rgb);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                // Skips pixels within 2 of a 16-pixel block edge; for example x = 17 gives x % 16
                // = 1 and is skipped, while x = 18 is kept.
                if (x % 16 < 2 || x % 16 > 13 || y % 16 < 2 || y % 16 > 13)
                    continue;
                // Source pixel (x, y) lands at (rect.x + x * scale, rect.y + y * scale); at scale
                // 2, (20, 20) is read at (48, 44).
                const QRgb got = out.pixel(t.rect.x() + x * t.scale, t.rect.y() + y * t.scale);
                ASSERT_LE(ChannelDistance(got, ToRgb(BlockColour(x, y))), 3)
                    << GetParam().name << " scale " << t.scale << " at " << x << "," << y;
            }
        // Outside the target nothing is drawn.
        EXPECT_EQ(out.pixel(t.rect.right() + 2, t.rect.bottom() + 2), qRgb(0, 0, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FourCCBlitTest,
                         ::testing::Values(FourCCCase{"YV12", kFourCCYV12}, FourCCCase{"YUY2", kFourCCYUY2},
                                           FourCCCase{"UYVY", kFourCCUYVY}, FourCCCase{"NV12", kFourCCNV12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplaySurfaceTest, NewFourCCSurfacesAreBlack)
{
    for (std::uint32_t fourCC : {kFourCCYV12, kFourCCYUY2, kFourCCUYVY, kFourCCNV12}) {
        // A fresh FourCC surface blitted into RGB must come out within 1 of black, checked inside
        // the surface and at its last pixel (31, 15).
        auto yuv = MakeSurface(*m_display, 32, 16, fourCC);
        auto rgb = MakeSurface(*m_display, 32, 16);
        ASSERT_EQ(rgb->Blt(QRect(0, 0, 32, 16), yuv.get(), QRect(0, 0, 32, 16), kBltWait), kDisplayOk);
        const QImage out = ReadBack(*rgb);
        EXPECT_LE(ChannelDistance(out.pixel(5, 5), QColor(0, 0, 0)), 1);
        EXPECT_LE(ChannelDistance(out.pixel(31, 15), QColor(0, 0, 0)), 1);
    }
}

// RGB surfaces: a device context paints on them, blits copy and stretch between them.
TEST_F(DisplaySurfaceTest, RgbSurfacesPaintCopyAndStretch)
{
    auto source = MakeSurface(*m_display, 20, 10);
    QPainter* dc = nullptr;
    ASSERT_EQ(source->GetDC(dc), kDisplayOk);
    // Left half red, right half blue, so each position checked below shows which source column it
    // came from.
    dc->fillRect(0, 0, 10, 10, QColor(255, 0, 0));
    dc->fillRect(10, 0, 10, 10, QColor(0, 0, 255));
    ASSERT_EQ(source->ReleaseDC(dc), kDisplayOk);

    auto target = MakeSurface(*m_display, 100, 100);
    // The 1:1 copy at (5, 5) ends at (24, 14), which is source pixel (19, 9) and blue; (25, 15) is
    // just outside and stays black. The second blit stretches 20x10 to 80x40 at (0, 50), 4 times,
    // so (10, 70) comes from source x 2 (red) and (70, 70) from x 17 (blue).
    ASSERT_EQ(target->Blt(QRect(5, 5, 20, 10), source.get(), QRect(0, 0, 20, 10), kBltWait), kDisplayOk);
    ASSERT_EQ(target->Blt(QRect(0, 50, 80, 40), source.get(), QRect(0, 0, 20, 10), kBltAsync), kDisplayOk);
    const QImage out = ReadBack(*target);
    EXPECT_EQ(out.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(24, 14), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(25, 15), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(10, 70), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(70, 70), qRgb(0, 0, 255));
    // A target running past the surface's edge is cut at the edge.
    EXPECT_EQ(target->Blt(QRect(90, 90, 20, 20), source.get(), QRect(0, 0, 20, 10), kBltWait), kDisplayOk);
}

TEST_F(DisplaySurfaceTest, BadRectanglesAndCombinationsAreRefused)
{
    auto rgb = MakeSurface(*m_display, 32, 32);
    auto yuv = MakeSurface(*m_display, 32, 32, kFourCCYV12);
    // Refused, in order: a source wider than the 32-pixel surface, a source starting at x 1 on
    // this YV12 surface, an empty target, a blit into a YUV surface, a null source, GetDC on a YUV
    // surface, and a surface of width 0.
    EXPECT_EQ(rgb->Blt(QRect(0, 0, 8, 8), yuv.get(), QRect(0, 0, 40, 8), kBltWait), kInvalidRect);
    EXPECT_EQ(rgb->Blt(QRect(0, 0, 8, 8), yuv.get(), QRect(1, 0, 8, 8), kBltWait), kInvalidRect);
    EXPECT_EQ(rgb->Blt(QRect(), yuv.get(), QRect(0, 0, 8, 8), kBltWait), kInvalidRect);
    EXPECT_EQ(yuv->Blt(QRect(0, 0, 8, 8), rgb.get(), QRect(0, 0, 8, 8), kBltWait), kUnsupported);
    EXPECT_EQ(rgb->Blt(QRect(0, 0, 8, 8), nullptr, QRect(0, 0, 8, 8), kBltWait), kInvalidParams);
    QPainter* dc = nullptr;
    EXPECT_EQ(yuv->GetDC(dc), kUnsupported);
    EXPECT_EQ(MakeSurface(*m_display, 0, 10), nullptr);
}

// A surface locked (or painted) by one thread is that thread's until it lets go: its own
// second access fails at once, another thread's access waits.
TEST_F(DisplaySurfaceTest, HeldSurfacesWaitForTheirHolder)
{
    auto yuv = MakeSurface(*m_display, 32, 32, kFourCCYUY2);
    auto rgb = MakeSurface(*m_display, 32, 32);
    LockedSurface locked;
    // The holding thread's own second Lock, and its Blt reading the locked surface, answer
    // kSurfaceBusy at once instead of blocking.
    ASSERT_EQ(yuv->Lock(locked), kDisplayOk);
    EXPECT_EQ(yuv->Lock(locked), kSurfaceBusy);
    EXPECT_EQ(rgb->Blt(QRect(0, 0, 32, 32), yuv.get(), QRect(0, 0, 32, 32), kBltWait), kSurfaceBusy);

    std::atomic<bool> unlocked{false};
    std::atomic<bool> blitSawUnlocked{false};
    // The other thread's Blt must wait. unlocked is set before Unlock, so the Blt reads true only
    // if it returned after the unlock; the 30 ms sleep gives the thread time to reach the wait.
    std::thread other([&] {
        rgb->Blt(QRect(0, 0, 32, 32), yuv.get(), QRect(0, 0, 32, 32), kBltWait);
        blitSawUnlocked = unlocked.load();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    unlocked = true;
    EXPECT_EQ(yuv->Unlock(), kDisplayOk);
    other.join();
    EXPECT_TRUE(blitSawUnlocked);
    // A second Unlock after the surface was let go answers kNotLocked.
    EXPECT_EQ(yuv->Unlock(), kNotLocked);

    QPainter* dc = nullptr;
    // GetDC holds the RGB surface the same way, so Lock on this thread is busy until ReleaseDC; a
    // null ReleaseDC is refused without letting go, since the real painter is released afterwards.
    ASSERT_EQ(rgb->GetDC(dc), kDisplayOk);
    EXPECT_EQ(rgb->Lock(locked), kSurfaceBusy);
    EXPECT_EQ(rgb->ReleaseDC(nullptr), kInvalidParams);
    EXPECT_EQ(rgb->ReleaseDC(dc), kDisplayOk);
}

// Two threads presenting over the same surfaces while a third fills the source: every
// call is whole (the sanitizer builds check the memory).
TEST_F(DisplaySurfaceTest, ConcurrentFillAndBlitsAreSafe)
{
    auto yuv = MakeSurface(*m_display, 64, 48, kFourCCNV12);
    auto back = MakeSurface(*m_display, 128, 96);
    auto out = MakeSurface(*m_display, 128, 96);
    std::atomic<bool> stop{false};
    // One present: stretch the NV12 source 2 times into back, draw a green border through a device
    // context (skipped when GetDC does not succeed), then copy back into out. The blit answers are
    // not checked.
    auto presentOnce = [&] {
        back->Blt(QRect(0, 0, 128, 96), yuv.get(), QRect(0, 0, 64, 48), kBltAsync);
        QPainter* dc = nullptr;
        if (back->GetDC(dc) == kDisplayOk) {
            dc->setPen(QPen(Qt::green, 5));
            dc->drawRect(0, 0, 127, 95);
            back->ReleaseDC(dc);
        }
        out->Blt(QRect(0, 0, 128, 96), back.get(), QRect(0, 0, 128, 96), kBltAsync);
    };
    auto present = [&] {
        while (!stop)
            presentOnce();
    };
    std::thread a(present);
    std::thread b(present);
    // Each of the 200 fills asserts that Lock succeeds from this thread while both presenters keep
    // blitting from the same source.
    for (int i = 0; i < 200; ++i) {
        LockedSurface locked;
        ASSERT_EQ(yuv->Lock(locked), kDisplayOk);
        WriteBlocks(locked);
        yuv->Unlock();
    }
    stop = true;
    a.join();
    b.join();
    // On a busy machine the presenters may not have run after the last fill.
    presentOnce();
    const QImage shown = ReadBack(*out);
    // Pixel (16, 16) of out comes from source (8, 8) under the 2 times stretch, inside a block and
    // clear of the 5-pixel green border.
    EXPECT_LE(ChannelDistance(shown.pixel(2 * 8, 2 * 8), ToRgb(BlockColour(8, 8))), 3);
}

} // namespace
