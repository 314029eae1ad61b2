#include "video/PixelConvert.h"

#include "video/PixelConverter.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// A 4:2:0 picture in planes that end exactly after their last sample, so an address
// sanitizer build catches any read beyond them.
struct Planes
{
    int width = 0, height = 0, strideY = 0, strideUV = 0;
    std::vector<std::uint8_t> y, u, v;

    Planes(int w, int h, int padY = 0, int padUV = 0)
        : width(w), height(h), strideY(w + padY), strideUV(w / 2 + padUV)
    {
        y.assign(std::size_t(std::max(0, strideY * (h - 1) + w)), 0);
        const int ch = h / 2;
        const std::size_t chroma = ch > 0 ? std::size_t(strideUV * (ch - 1) + w / 2) : 0;
        u.assign(chroma, 0);
        v.assign(chroma, 0);
    }

    void Randomise(std::mt19937& rng)
    {
        for (auto* plane : {&y, &u, &v})
            for (auto& b : *plane)
                b = std::uint8_t(rng());
    }

    void Fill(std::uint8_t luma, std::uint8_t cb, std::uint8_t cr)
    {
        std::fill(y.begin(), y.end(), luma);
        std::fill(u.begin(), u.end(), cb);
        std::fill(v.begin(), v.end(), cr);
    }

    std::uint8_t& U(int cx, int cy) { return u[std::size_t(cy * strideUV + cx)]; }
    std::uint8_t& V(int cx, int cy) { return v[std::size_t(cy * strideUV + cx)]; }

    _PICTURE_DATA Picture() const { return {y.data(), u.data(), v.data(), strideY, strideUV, width, height}; }
};

struct Converter
{
    PixelIsa isa;
    PixelConverter converter;
};

std::vector<Converter> AvailableConverters()
{
    std::vector<Converter> all;
    for (PixelIsa isa : {PixelIsa::Scalar, PixelIsa::Sse2, PixelIsa::Avx2})
        if (const PixelKernels* kernels = PixelKernelsFor(isa))
            all.push_back({isa, PixelConverter(*kernels)});
    return all;
}

enum class Routine
{
    Yv12,
    Nv12,
    Yuy2,
    Uyvy,
    Rgb24,
};

// Runs one routine as the renderer does: pitch in bytes for the plane copies, half of it in
// pixels for the packers, the width as the RGB row length.
void Convert(const PixelConverter& converter, Routine routine, const Planes& p, std::uint8_t* dst, int pitch)
{
    switch (routine) {
    case Routine::Yv12:
        converter.CopyToYV12(p.Picture(), dst, pitch);
        break;
    case Routine::Nv12:
        converter.CopyToNV12(p.Picture(), dst, pitch);
        break;
    case Routine::Yuy2:
        converter.PackYUY2(dst, pitch / 2, p.y.data(), p.u.data(), p.v.data(), p.strideY, p.strideUV, p.width,
                           p.height);
        break;
    case Routine::Uyvy:
        converter.PackUYVY(dst, pitch / 2, p.y.data(), p.u.data(), p.v.data(), p.strideY, p.strideUV, p.width,
                           p.height);
        break;
    case Routine::Rgb24:
        converter.ConvertToRGB24(dst, p.width, p.y.data(), p.u.data(), p.v.data(), p.strideY, p.strideUV,
                                 p.width, p.height);
        break;
    }
}

// Bytes the destination of a routine spans for a picture of height h at pitch.
std::size_t DestinationSize(Routine routine, int width, int height, int pitch)
{
    switch (routine) {
    case Routine::Yv12:
        return std::size_t(height * pitch + 2 * (height / 2) * (pitch / 2));
    case Routine::Nv12:
        return std::size_t(height * pitch + (height / 2) * pitch);
    case Routine::Yuy2:
    case Routine::Uyvy:
        return std::size_t(height * pitch);
    case Routine::Rgb24:
        return std::size_t(width * height * 3 + 1); // as the renderer sizes it
    }
    return 0;
}

const char* Name(Routine routine)
{
    static const char* names[] = {"YV12", "NV12", "YUY2", "UYVY", "RGB24"};
    return names[int(routine)];
}

constexpr std::uint8_t kUntouched = 0xCD;

// BT.601 studio range to full range in 6-bit fixed point, worked out by hand.
TEST(ConvertToRGB24, EdgeValuesOfTheFormula)
{
    struct Case
    {
        int y, cb, cr, b, g, r;
    };
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},        // black
        {235, 128, 128, 253, 253, 253}, // white: 74 * 219 >> 6
        {128, 128, 128, 129, 129, 129}, // 8288 >> 6
        {255, 128, 255, 255, 173, 255}, // R: 17686 + 12954 >> 6 = 478 clamps; G: 11082 >> 6
        {16, 0, 128, 0, 50, 0},         // B: -16512 >> 6 clamps to 0; G: 3200 >> 6
        {100, 50, 200, 0, 69, 211},     // B: -3846 >> 6 clamps to 0
        {255, 255, 128, 255, 226, 255}, // B: 17686 + 16383 saturates at 32767, then clamps
        {255, 0, 0, 18, 255, 72},       // G: 17686 + 9856 >> 6 = 430 clamps
        {0, 255, 0, 237, 35, 0},        // Y below black: -1184; R: -14240 >> 6 clamps to 0
    };
    for (const Converter& c : AvailableConverters()) {
        for (const Case& k : cases) {
            SCOPED_TRACE(::testing::Message()
                         << PixelIsaName(c.isa) << " Y " << k.y << " Cb " << k.cb << " Cr " << k.cr);
            Planes p(40, 2);
            p.Fill(std::uint8_t(k.y), std::uint8_t(k.cb), std::uint8_t(k.cr));
            std::vector<std::uint8_t> out(DestinationSize(Routine::Rgb24, 40, 2, 0), kUntouched);
            Convert(c.converter, Routine::Rgb24, p, out.data(), 0);
            for (std::size_t px = 0; px < 80; ++px) {
                ASSERT_EQ(out[3 * px], k.b) << "pixel " << px;
                ASSERT_EQ(out[3 * px + 1], k.g) << "pixel " << px;
                ASSERT_EQ(out[3 * px + 2], k.r) << "pixel " << px;
            }
            EXPECT_EQ(out.back(), kUntouched);
        }
    }
}

// libswscale packs 4:2:0 into 4:2:2 with each chroma row shared by two luma rows only in
// its unscaled converters, which it picks with SWS_POINT (or SWS_FAST_BILINEAR); its
// other algorithms interpolate the chroma vertically and so compute something else.
std::vector<std::uint8_t> Swscale(const Planes& p, AVPixelFormat format, std::size_t size)
{
    SwsContext* context = sws_getContext(p.width, p.height, AV_PIX_FMT_YUV420P, p.width, p.height, format,
                                         SWS_POINT, nullptr, nullptr, nullptr);
    EXPECT_NE(context, nullptr);
    // libswscale's packers may store a little past the last row; give them room.
    std::vector<std::uint8_t> out(size + 64, 0);
    const std::uint8_t* src[4] = {p.y.data(), p.u.data(), p.v.data(), nullptr};
    const int srcStride[4] = {p.strideY, p.strideUV, p.strideUV, 0};
    const bool nv12 = format == AV_PIX_FMT_NV12;
    std::uint8_t* dst[4] = {out.data(), nv12 ? out.data() + p.width * p.height : nullptr, nullptr, nullptr};
    const int dstStride[4] = {nv12 ? p.width : 2 * p.width, nv12 ? p.width : 0, 0, 0};
    sws_scale(context, src, srcStride, 0, p.height, dst, dstStride);
    sws_freeContext(context);
    out.resize(size);
    return out;
}

TEST(PackedLayouts, EqualLibswscaleForWidthsThatAreMultiplesOf8)
{
    std::mt19937 rng(7);
    const std::pair<int, int> sizes[] = {{8, 2},     {16, 4},   {24, 6},  {40, 30},
                                         {352, 240}, {360, 10}, {1920, 8}};
    const std::pair<Routine, AVPixelFormat> formats[] = {{Routine::Yuy2, AV_PIX_FMT_YUYV422},
                                                         {Routine::Uyvy, AV_PIX_FMT_UYVY422},
                                                         {Routine::Nv12, AV_PIX_FMT_NV12}};
    for (const auto& [w, h] : sizes) {
        Planes p(w, h);
        p.Randomise(rng);
        for (const auto& [routine, format] : formats) {
            const int pitch = routine == Routine::Nv12 ? w : 2 * w;
            const std::size_t size = DestinationSize(routine, w, h, pitch);
            const std::vector<std::uint8_t> expected = Swscale(p, format, size);
            for (const Converter& c : AvailableConverters()) {
                std::vector<std::uint8_t> out(size, kUntouched);
                Convert(c.converter, routine, p, out.data(), pitch);
                EXPECT_TRUE(out == expected)
                    << Name(routine) << " " << w << "x" << h << " " << PixelIsaName(c.isa);
            }
        }
    }
}

// Whole groups of 8 pixels only: the rest of each row keeps what it held, every row starts
// at its pitch, and pictures narrower than 8 pixels or shorter than 2 rows are not touched.
// NV12 copies exactly the W/2 chroma pairs the planes hold.
TEST(PartialGroups, TheTailOfEachRowIsLeftUntouched)
{
    struct Case
    {
        Routine routine;
        int width, height, pitch;
        int writtenPerRow; // bytes written at the start of each destination row
    };
    const Case cases[] = {
        {Routine::Yuy2, 352, 4, 704, 704}, {Routine::Yuy2, 356, 4, 720, 704},
        {Routine::Uyvy, 356, 4, 720, 704}, {Routine::Rgb24, 352, 4, 0, 1056},
        {Routine::Rgb24, 356, 4, 0, 1056}, {Routine::Yuy2, 356, 5, 720, 704},
        {Routine::Rgb24, 356, 5, 0, 1056}, {Routine::Yuy2, 7, 4, 16, 0},
        {Routine::Uyvy, 16, 1, 32, 0},     {Routine::Rgb24, 7, 4, 0, 0},
        {Routine::Rgb24, 16, 1, 0, 0},
    };
    std::mt19937 rng(11);
    for (const Converter& c : AvailableConverters()) {
        for (const Case& k : cases) {
            SCOPED_TRACE(::testing::Message() << Name(k.routine) << " " << k.width << "x" << k.height << " "
                                              << PixelIsaName(c.isa));
            Planes p(k.width, k.height);
            p.Randomise(rng);
            std::vector<std::uint8_t> out(DestinationSize(k.routine, k.width, k.height, k.pitch), kUntouched);
            Convert(c.converter, k.routine, p, out.data(), k.pitch);
            const int rowBytes = k.routine == Routine::Rgb24 ? 3 * k.width : k.pitch;
            const int writtenRows = k.writtenPerRow > 0 ? k.height / 2 * 2 : 0;
            for (int row = 0; row < k.height; ++row) {
                const auto begin = out.begin() + std::ptrdiff_t(row) * rowBytes;
                const int written = row < writtenRows ? k.writtenPerRow : 0;
                // A packed pixel of the test picture may happen to equal the marker byte; the
                // count keeps the check honest without depending on the random values.
                EXPECT_LT(std::count(begin, begin + written, kUntouched), std::max(1, written / 32))
                    << "row " << row;
                EXPECT_EQ(std::count(begin + written, begin + rowBytes, kUntouched), rowBytes - written)
                    << "row " << row;
            }
            if (k.routine == Routine::Rgb24) {
                EXPECT_EQ(out.back(), kUntouched) << "the spare byte at the end of the buffer";
            }
        }
    }

    // NV12 with W = 356 at pitch 368: luma rows of 356, chroma rows of 178 pairs.
    for (const Converter& c : AvailableConverters()) {
        Planes p(356, 4);
        p.Randomise(rng);
        std::vector<std::uint8_t> out(DestinationSize(Routine::Nv12, 356, 4, 368), kUntouched);
        Convert(c.converter, Routine::Nv12, p, out.data(), 368);
        for (int row = 0; row < 6; ++row) {
            const auto begin = out.begin() + row * 368;
            EXPECT_EQ(std::count(begin + 356, begin + 368, kUntouched), 12)
                << PixelIsaName(c.isa) << " row " << row;
        }
        EXPECT_EQ(out[4 * 368 + 354], p.U(177, 0));
        EXPECT_EQ(out[4 * 368 + 355], p.V(177, 0));
    }
}

// Luma, then Cr, then Cb, the chroma rows at half the pitch, right after the last luma row.
TEST(CopyToYV12, PlaneOrderAndPitch)
{
    std::mt19937 rng(3);
    Planes p(20, 6, 4, 3);
    p.Randomise(rng);
    const int pitch = 32;
    std::vector<std::uint8_t> out(DestinationSize(Routine::Yv12, 20, 6, pitch), kUntouched);
    CopyToYV12(p.Picture(), out.data(), pitch);
    for (int row = 0; row < 6; ++row) {
        EXPECT_TRUE(std::equal(p.y.begin() + row * p.strideY, p.y.begin() + row * p.strideY + 20,
                               out.begin() + row * pitch));
        EXPECT_EQ(std::count(out.begin() + row * pitch + 20, out.begin() + (row + 1) * pitch, kUntouched),
                  12);
    }
    const int cr = 6 * pitch;
    const int cb = cr + 3 * (pitch / 2);
    for (int row = 0; row < 3; ++row) {
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(out[std::size_t(cr + row * 16 + x)], p.V(x, row));
            EXPECT_EQ(out[std::size_t(cb + row * 16 + x)], p.U(x, row));
        }
        EXPECT_EQ(out[std::size_t(cb + row * 16 + 10)], kUntouched);
    }
}

// Two picture rows share one chroma row: one chroma sample changes a 2 x 2 block of output
// pixels and nothing else.
TEST(ChromaSharing, OneSampleChangesA2x2Block)
{
    const int w = 32, h = 8, cx = 5, cy = 2; // pixels 10 and 11 of rows 4 and 5
    for (const Converter& c : AvailableConverters()) {
        for (Routine routine : {Routine::Yuy2, Routine::Uyvy, Routine::Rgb24, Routine::Nv12, Routine::Yv12}) {
            for (bool changeCb : {true, false}) {
                SCOPED_TRACE(::testing::Message()
                             << Name(routine) << (changeCb ? " Cb " : " Cr ") << PixelIsaName(c.isa));
                Planes p(w, h);
                p.Fill(120, 128, 128);
                const int pitch = routine == Routine::Yuy2 || routine == Routine::Uyvy ? 2 * w : w;
                std::vector<std::uint8_t> before(DestinationSize(routine, w, h, pitch), kUntouched);
                std::vector<std::uint8_t> after = before;
                Convert(c.converter, routine, p, before.data(), pitch);
                (changeCb ? p.U(cx, cy) : p.V(cx, cy)) = 200;
                Convert(c.converter, routine, p, after.data(), pitch);

                // Which output pixels changed; plane copies hold the chroma sample once.
                std::vector<std::pair<int, int>> changed;
                for (std::size_t i = 0; i < before.size(); ++i) {
                    if (before[i] == after[i])
                        continue;
                    if (routine == Routine::Rgb24)
                        changed.push_back({int(i / 3) % w, int(i / 3) / w});
                    else if (routine == Routine::Yuy2 || routine == Routine::Uyvy)
                        changed.push_back({int(i % std::size_t(pitch)) / 4 * 2, int(i / std::size_t(pitch))});
                    else
                        changed.push_back({-1, int(i)});
                }
                std::sort(changed.begin(), changed.end());
                changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
                if (routine == Routine::Rgb24) {
                    EXPECT_EQ(changed,
                              (std::vector<std::pair<int, int>>{{10, 4}, {10, 5}, {11, 4}, {11, 5}}));
                } else if (routine == Routine::Yuy2 || routine == Routine::Uyvy) {
                    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{10, 4}, {10, 5}}))
                        << "one pixel pair each";
                } else {
                    EXPECT_EQ(changed.size(), 1u);
                }
            }
        }
    }
}

// Every vector table computes exactly what the scalar one does, whatever the size, strides
// and pitch; destinations start out filled with the same noise and must end up identical.
TEST(Kernels, VectorVersionsEqualScalarOnRandomPictures)
{
    const std::vector<Converter> converters = AvailableConverters();
    ASSERT_GE(converters.size(), 1u);
    std::string tested;
    for (const Converter& c : converters)
        tested += std::string(PixelIsaName(c.isa)) + " ";
    RecordProperty("isa", tested);
    std::mt19937 rng(2024);
    std::vector<std::pair<int, int>> sizes = {{352, 240}, {1920, 6}, {1282, 3}, {64, 2}};
    for (int i = 0; i < 60; ++i)
        sizes.push_back({1 + int(rng() % 150), 1 + int(rng() % 9)});
    for (const auto& [w, h] : sizes) {
        Planes p(w, h, int(rng() % 40), int(rng() % 20));
        p.Randomise(rng);
        for (Routine routine : {Routine::Yuy2, Routine::Uyvy, Routine::Rgb24, Routine::Nv12, Routine::Yv12}) {
            const int minPitch = routine == Routine::Yuy2 || routine == Routine::Uyvy ? 2 * w : w;
            const int pitch = (minPitch + int(rng() % 48)) & ~1;
            std::vector<std::uint8_t> noise(DestinationSize(routine, w, h, pitch));
            for (auto& b : noise)
                b = std::uint8_t(rng());
            std::vector<std::uint8_t> expected = noise;
            Convert(converters.front().converter, routine, p, expected.data(), pitch);
            for (std::size_t k = 1; k < converters.size(); ++k) {
                std::vector<std::uint8_t> out = noise;
                Convert(converters[k].converter, routine, p, out.data(), pitch);
                EXPECT_TRUE(out == expected) << Name(routine) << " " << w << "x" << h << " pitch " << pitch
                                             << " " << PixelIsaName(converters[k].isa);
            }
        }
    }
}

TEST(Kernels, TheFastestAvailableTableIsUsed)
{
    const PixelIsa best = BestPixelIsa();
    EXPECT_NE(PixelKernelsFor(best), nullptr);
#if defined(__x86_64__)
    EXPECT_NE(best, PixelIsa::Scalar);
    EXPECT_EQ(best == PixelIsa::Avx2, __builtin_cpu_supports("avx2") != 0);
#endif
}

} // namespace
