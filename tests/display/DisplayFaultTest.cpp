/*
 * Checks how the display and its surfaces answer when the DisplayHardware underneath is set to
 * fail or run short. The settings cover display creation, the cooperative level, surface creation
 * by format and memory kind, display-memory accounting, lost and restored surfaces, still-drawing
 * answers and release notices. The fixture's display is built over m_hardware, and both the
 * fixture and the display keep that object, so a test changes a hardware setting on the live
 * display and sees the effect through IDisplay and IDisplaySurface calls. Cases that need a
 * setting in place before the display exists build their own hardware and display.
 */
#include "DisplayTestSupport.h"
#include "platform/DisplayHardware.h"
#include "platform/IDisplay.h"
#include "platform/SoftwareDisplay.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace platform;
using namespace displaytest;

namespace {

class DisplayFaultTest : public ::testing::Test
{
protected:
    // Asserting here means every test body starts with a non-null m_display bound to m_hardware.
    void SetUp() override { ASSERT_EQ(CreateDisplay(m_hardware, m_display), kDisplayOk); }

    // Fills a SurfaceDesc and returns CreateSurface's answer; the created surface goes back to the
    // caller only when out is given, otherwise its last reference goes away when this helper
    // returns.
    DisplayResult Create(int w, int h, std::uint32_t fourCC, SurfaceMemory memory,
                         std::shared_ptr<IDisplaySurface>* out = nullptr)
    {
        SurfaceDesc desc;
        desc.width = w;
        desc.height = h;
        desc.fourCC = fourCC;
        desc.memory = memory;
        std::shared_ptr<IDisplaySurface> surface;
        const DisplayResult result = m_display->CreateSurface(desc, surface);
        if (out)
            *out = surface;
        return result;
    }

    std::shared_ptr<DisplayHardware> m_hardware = std::make_shared<DisplayHardware>();
    std::shared_ptr<IDisplay> m_display;
};

TEST_F(DisplayFaultTest, DisplayObjectAndCooperativeLevelFailWhenSet)
{
    // A separate hardware object, so the fixture's display is untouched; when creation fails the
    // out pointer is expected to stay empty.
    auto failing = std::make_shared<DisplayHardware>();
    failing->SetCreateFails(true);
    std::shared_ptr<IDisplay> display;
    EXPECT_EQ(CreateDisplay(failing, display), kNoDisplayHardware);
    EXPECT_FALSE(display);

    // The failure switch is turned on and then off again, and the answer follows it both ways, so
    // TestCooperativeLevel reads the hardware setting on each call.
    EXPECT_EQ(m_display->TestCooperativeLevel(), kDisplayOk);
    m_hardware->SetCooperativeFails(true);
    EXPECT_EQ(m_display->TestCooperativeLevel(), kNotCooperative);
    m_hardware->SetCooperativeFails(false);
    EXPECT_EQ(m_display->TestCooperativeLevel(), kDisplayOk);
}

// What creation answers under each setting of the hardware.
TEST_F(DisplayFaultTest, CreationFollowsTheHardware)
{
    // setup changes a fresh hardware object before its display is created; placed is the memory
    // kind the created surface reports, and it is checked only on success, which is why failing
    // cases give {}.
    struct Case
    {
        const char* name;
        std::function<void(DisplayHardware&)> setup;
        std::uint32_t fourCC;
        SurfaceMemory memory;
        DisplayResult expected;
        SurfaceMemory placed;
    };
    // 64 * 64 * 4 = 16384 bytes, the display memory one 64x64 RGB surface takes (4 bytes a pixel,
    // as the in-use check below also shows); giving the hardware one byte less makes that request
    // fail.
    const std::int64_t rgbBytes = 64 * 64 * 4;
    // A FourCC surface succeeds only in display memory, with the FourCC offered, enough memory and
    // hardware present. An RGB surface in system memory succeeds even without hardware.
    // DriverChoice lands in display memory when it fits and falls back to system memory when it
    // does not, as with 10 bytes against the 16384 needed.
    const Case cases[] = {
        {"fourcc offered", [](DisplayHardware&) {}, kFourCCUYVY, SurfaceMemory::Display, kDisplayOk,
         SurfaceMemory::Display},
        {"fourcc not offered",
         [](DisplayHardware& h) { h.SetOfferedFourCCs({kFourCCNV12}); },
         kFourCCYV12,
         SurfaceMemory::Display,
         kInvalidPixelFormat,
         {}},
        {"unknown fourcc",
         [](DisplayHardware& h) { h.SetOfferedFourCCs({MakeFourCC('I', '4', '2', '0')}); },
         MakeFourCC('I', '4', '2', '0'),
         SurfaceMemory::Display,
         kInvalidPixelFormat,
         {}},
        {"fourcc in system memory",
         [](DisplayHardware&) {},
         kFourCCYV12,
         SurfaceMemory::System,
         kInvalidPixelFormat,
         {}},
        {"fourcc out of display memory",
         [](DisplayHardware& h) { h.SetDisplayMemory(1000); },
         kFourCCYUY2,
         SurfaceMemory::Display,
         kOutOfVideoMemory,
         {}},
        {"fourcc without hardware",
         [](DisplayHardware& h) { h.SetNoHardware(true); },
         kFourCCYUY2,
         SurfaceMemory::Display,
         kNoDisplayHardware,
         {}},
        {"rgb out of display memory",
         [&](DisplayHardware& h) { h.SetDisplayMemory(rgbBytes - 1); },
         0,
         SurfaceMemory::Display,
         kOutOfVideoMemory,
         {}},
        {"rgb without hardware",
         [](DisplayHardware& h) { h.SetNoHardware(true); },
         0,
         SurfaceMemory::Display,
         kNoDisplayHardware,
         {}},
        {"rgb in system memory", [](DisplayHardware& h) { h.SetNoHardware(true); }, 0, SurfaceMemory::System,
         kDisplayOk, SurfaceMemory::System},
        {"driver's choice with room", [](DisplayHardware&) {}, 0, SurfaceMemory::DriverChoice, kDisplayOk,
         SurfaceMemory::Display},
        {"driver's choice without room", [](DisplayHardware& h) { h.SetDisplayMemory(10); }, 0,
         SurfaceMemory::DriverChoice, kDisplayOk, SurfaceMemory::System},
    };
    // Each case gets its own hardware and display, so one case's settings cannot leak into the
    // next.
    for (const Case& c : cases) {
        auto hardware = std::make_shared<DisplayHardware>();
        c.setup(*hardware);
        std::shared_ptr<IDisplay> display;
        ASSERT_EQ(CreateDisplay(hardware, display), kDisplayOk);
        SurfaceDesc desc;
        desc.width = 64;
        desc.height = 64;
        desc.fourCC = c.fourCC;
        desc.memory = c.memory;
        std::shared_ptr<IDisplaySurface> surface;
        EXPECT_EQ(display->CreateSurface(desc, surface), c.expected) << c.name;
        // A surface comes back exactly when the answer is kDisplayOk.
        EXPECT_EQ(bool(surface), c.expected == kDisplayOk) << c.name;
        if (surface) {
            SurfaceDesc made;
            surface->GetSurfaceDesc(made);
            EXPECT_EQ(made.memory, c.placed) << c.name;
        }
    }
}

TEST_F(DisplayFaultTest, DisplayMemoryIsTakenAndGivenBack)
{
    // Room for one 100x100 RGB surface (40000 bytes) plus 10, so after the first surface only 10
    // bytes are left and a 10x10 surface (400 bytes) is refused.
    m_hardware->SetDisplayMemory(100 * 100 * 4 + 10);
    std::shared_ptr<IDisplaySurface> first;
    ASSERT_EQ(Create(100, 100, 0, SurfaceMemory::Display, &first), kDisplayOk);
    EXPECT_EQ(m_hardware->DisplayMemoryInUse(), 100 * 100 * 4);
    EXPECT_EQ(Create(10, 10, 0, SurfaceMemory::Display), kOutOfVideoMemory);
    // Dropping the last reference gives the memory back: the count in use returns to 0 and the
    // same 400-byte request now succeeds.
    first.reset();
    EXPECT_EQ(m_hardware->DisplayMemoryInUse(), 0);
    EXPECT_EQ(Create(10, 10, 0, SurfaceMemory::Display), kDisplayOk);
}

// A lost surface refuses every access until it is restored; display memory comes back
// black, system memory keeps its pixels.
TEST_F(DisplayFaultTest, LostSurfacesAreRestored)
{
    // Both surfaces are painted white first, so after the restore pixel (3, 3) shows the
    // difference between display memory (black) and system memory (still white).
    std::shared_ptr<IDisplaySurface> display;
    std::shared_ptr<IDisplaySurface> system;
    ASSERT_EQ(Create(16, 16, 0, SurfaceMemory::Display, &display), kDisplayOk);
    ASSERT_EQ(Create(16, 16, 0, SurfaceMemory::System, &system), kDisplayOk);
    for (auto* s : {display.get(), system.get()}) {
        QPainter* dc = nullptr;
        ASSERT_EQ(s->GetDC(dc), kDisplayOk);
        dc->fillRect(0, 0, 16, 16, Qt::white);
        s->ReleaseDC(dc);
    }

    // LoseAllSurfaces marks the system-memory surface as lost too; Lock, GetDC and a Blt between
    // the two surfaces all answer kSurfaceLost.
    m_hardware->LoseAllSurfaces();
    for (auto* s : {display.get(), system.get()}) {
        EXPECT_EQ(s->IsLost(), kSurfaceLost);
        LockedSurface locked;
        EXPECT_EQ(s->Lock(locked), kSurfaceLost);
        QPainter* dc = nullptr;
        EXPECT_EQ(s->GetDC(dc), kSurfaceLost);
    }
    EXPECT_EQ(display->Blt(QRect(0, 0, 16, 16), system.get(), QRect(0, 0, 16, 16), kBltWait), kSurfaceLost);

    EXPECT_EQ(m_display->RestoreAllSurfaces(), kDisplayOk);
    EXPECT_EQ(display->IsLost(), kDisplayOk);
    EXPECT_EQ(system->IsLost(), kDisplayOk);
    EXPECT_EQ(ReadBack(*display).pixel(3, 3), qRgb(0, 0, 0));
    EXPECT_EQ(ReadBack(*system).pixel(3, 3), qRgb(255, 255, 255));

    // One surface alone, restored on its own.
    SimulateSurfaceLoss(*system);
    EXPECT_EQ(system->IsLost(), kSurfaceLost);
    EXPECT_EQ(display->IsLost(), kDisplayOk);
    // Restore on one surface clears only that surface's lost state.
    EXPECT_EQ(system->Restore(), kDisplayOk);
    EXPECT_EQ(system->IsLost(), kDisplayOk);
}

TEST_F(DisplayFaultTest, FailingRestoresAndStillDrawingAreReported)
{
    std::shared_ptr<IDisplaySurface> a;
    std::shared_ptr<IDisplaySurface> b;
    ASSERT_EQ(Create(16, 16, 0, SurfaceMemory::Display, &a), kDisplayOk);
    ASSERT_EQ(Create(16, 16, kFourCCYV12, SurfaceMemory::Display, &b), kDisplayOk);
    // While restores fail, both the single Restore and RestoreAllSurfaces answer kWrongMode; once
    // the switch is cleared, RestoreAllSurfaces succeeds.
    m_hardware->SetRestoreFails(true);
    m_hardware->LoseAllSurfaces();
    EXPECT_EQ(a->Restore(), kWrongMode);
    EXPECT_EQ(m_display->RestoreAllSurfaces(), kWrongMode);
    m_hardware->SetRestoreFails(false);
    EXPECT_EQ(m_display->RestoreAllSurfaces(), kDisplayOk);

    // With 3 injected, the test expects Lock, GetDC and the first Blt to answer kWasStillDrawing
    // and the fourth access, the second Blt, to succeed even with kBltWait.
    m_hardware->InjectStillDrawing(3);
    LockedSurface locked;
    QPainter* dc = nullptr;
    EXPECT_EQ(b->Lock(locked), kWasStillDrawing);
    EXPECT_EQ(a->GetDC(dc), kWasStillDrawing);
    EXPECT_EQ(a->Blt(QRect(0, 0, 16, 16), b.get(), QRect(0, 0, 16, 16), kBltWait), kWasStillDrawing);
    EXPECT_EQ(a->Blt(QRect(0, 0, 16, 16), b.get(), QRect(0, 0, 16, 16), kBltWait), kDisplayOk);
}

TEST_F(DisplayFaultTest, ReleasesAreReported)
{
    // The observer records the width and FourCC of each released surface; b is reset before a, and
    // the reports are expected in that order, not in creation order.
    std::vector<std::pair<int, std::uint32_t>> released;
    m_hardware->SetReleaseObserver([&](const SurfaceDesc& d) { released.emplace_back(d.width, d.fourCC); });
    std::shared_ptr<IDisplaySurface> a;
    std::shared_ptr<IDisplaySurface> b;
    Create(10, 10, 0, SurfaceMemory::System, &a);
    Create(20, 20, kFourCCNV12, SurfaceMemory::Display, &b);
    b.reset();
    a.reset();
    const std::vector<std::pair<int, std::uint32_t>> expected{{20, kFourCCNV12}, {10, 0u}};
    EXPECT_EQ(released, expected);
}

} // namespace
