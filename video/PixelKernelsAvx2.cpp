#include "video/PixelKernels.h"

#if defined(__x86_64__)

#include <array>
#include <immintrin.h>

// Compiled for AVX2 function by function, so nothing here leaks into code that runs on
// processors without it; PixelKernelsFor hands this table out only when the processor has
// AVX2. Remainders shorter than one AVX2 step go to the SSE2 kernels.
#define TESKEMAP_AVX2 __attribute__((target("avx2")))

namespace {

TESKEMAP_AVX2 __m256i Load256(const std::uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

TESKEMAP_AVX2 __m128i Load128(const std::uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

TESKEMAP_AVX2 void Store128(std::uint8_t* p, __m128i value)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), value);
}

TESKEMAP_AVX2 void Store256(std::uint8_t* p, __m256i value)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), value);
}

// Two 128-bit lanes [a.lo|a.hi] and [b.lo|b.hi] unpacked lane by lane, stored in memory order.
TESKEMAP_AVX2 void StoreLanes(std::uint8_t* dst, __m256i low, __m256i high)
{
    Store256(dst, _mm256_permute2x128_si256(low, high, 0x20));
    Store256(dst + 32, _mm256_permute2x128_si256(low, high, 0x31));
}

TESKEMAP_AVX2 void InterleaveUV(const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* dst, int count)
{
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i u32 = Load256(u + i);
        const __m256i v32 = Load256(v + i);
        StoreLanes(dst + 2 * i, _mm256_unpacklo_epi8(u32, v32), _mm256_unpackhi_epi8(u32, v32));
    }
    Sse2PixelKernels().interleaveUV(u + i, v + i, dst + 2 * i, count - i);
}

template <bool lumaFirst>
TESKEMAP_AVX2 void Pack422(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                           std::uint8_t* dst, int groups)
{
    int g = 0;
    for (; g + 4 <= groups; g += 4) {
        const __m256i luma = Load256(y + 8 * g);
        const __m128i cb = Load128(u + 4 * g);
        const __m128i cr = Load128(v + 4 * g);
        // Lane 0 carries the chroma of pixels 0-15, lane 1 that of pixels 16-31, beside
        // the luma lanes they belong to.
        const __m256i uv = _mm256_setr_m128i(_mm_unpacklo_epi8(cb, cr), _mm_unpackhi_epi8(cb, cr));
        if (lumaFirst)
            StoreLanes(dst + 16 * g, _mm256_unpacklo_epi8(luma, uv), _mm256_unpackhi_epi8(luma, uv));
        else
            StoreLanes(dst + 16 * g, _mm256_unpacklo_epi8(uv, luma), _mm256_unpackhi_epi8(uv, luma));
    }
    const PixelKernels& rest = Sse2PixelKernels();
    (lumaFirst ? rest.packYuy2 : rest.packUyvy)(y + 8 * g, u + 4 * g, v + 4 * g, dst + 16 * g, groups - g);
}

struct ChromaTerms
{
    __m256i rv;  // 102 * Vd
    __m256i guv; // 25 * Ud + 52 * Vd
    __m256i bu;  // 129 * Ud
};

TESKEMAP_AVX2 ChromaTerms Chroma(__m256i cb, __m256i cr)
{
    const __m256i ud = _mm256_sub_epi16(cb, _mm256_set1_epi16(128));
    const __m256i vd = _mm256_sub_epi16(cr, _mm256_set1_epi16(128));
    return ChromaTerms{_mm256_mullo_epi16(vd, _mm256_set1_epi16(102)),
                       _mm256_adds_epi16(_mm256_mullo_epi16(ud, _mm256_set1_epi16(25)),
                                         _mm256_mullo_epi16(vd, _mm256_set1_epi16(52))),
                       _mm256_mullo_epi16(ud, _mm256_set1_epi16(129))};
}

TESKEMAP_AVX2 void Rgb16(__m256i luma, const ChromaTerms& c, __m256i& b, __m256i& g, __m256i& r)
{
    const __m256i y74 =
        _mm256_mullo_epi16(_mm256_sub_epi16(luma, _mm256_set1_epi16(16)), _mm256_set1_epi16(74));
    r = _mm256_srai_epi16(_mm256_adds_epi16(y74, c.rv), 6);
    g = _mm256_srai_epi16(_mm256_subs_epi16(y74, c.guv), 6);
    b = _mm256_srai_epi16(_mm256_adds_epi16(y74, c.bu), 6);
}

// Byte shuffles that spread 16 pixels of one channel over the 48 bytes B G R B G R ...:
// mask [part][channel] picks the bytes of that channel for output bytes 16*part .. +15.
using ShuffleMask = std::array<std::int8_t, 16>;

constexpr ShuffleMask MakeMask(int part, int channel)
{
    ShuffleMask mask{};
    for (int t = 0; t < 16; ++t) {
        const int at = 16 * part + t;
        mask[t] = std::int8_t(at % 3 == channel ? at / 3 : -128);
    }
    return mask;
}

constexpr std::array<std::array<ShuffleMask, 3>, 3> kMasks{{
    {MakeMask(0, 0), MakeMask(0, 1), MakeMask(0, 2)},
    {MakeMask(1, 0), MakeMask(1, 1), MakeMask(1, 2)},
    {MakeMask(2, 0), MakeMask(2, 1), MakeMask(2, 2)},
}};

struct Masks
{
    __m256i m[3][3];
};

TESKEMAP_AVX2 Masks LoadMasks()
{
    Masks masks;
    for (int part = 0; part < 3; ++part)
        for (int channel = 0; channel < 3; ++channel)
            masks.m[part][channel] = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMasks[part][channel].data())));
    return masks;
}

// 32 pixels (lane 0: pixels 0-15, lane 1: pixels 16-31 of each channel) to 96 bytes.
TESKEMAP_AVX2 void Store96(std::uint8_t* dst, __m256i b, __m256i g, __m256i r, const Masks& masks)
{
    __m256i out[3];
    for (int part = 0; part < 3; ++part)
        out[part] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, masks.m[part][0]),
                                                    _mm256_shuffle_epi8(g, masks.m[part][1])),
                                    _mm256_shuffle_epi8(r, masks.m[part][2]));
    // 16-byte stores: the rows of 3 bytes per pixel leave 32-byte stores straddling cache
    // lines half of the time.
    for (int part = 0; part < 3; ++part) {
        Store128(dst + 16 * part, _mm256_castsi256_si128(out[part]));
        Store128(dst + 48 + 16 * part, _mm256_extracti128_si256(out[part], 1));
    }
}

// 32 pixels of one row. The 16-bit lanes are arranged [0-7 | 16-23] and [8-15 | 24-31], so
// that packing them back to bytes yields pixels 0-15 in lane 0 and 16-31 in lane 1 without
// any cross-lane shuffle.
TESKEMAP_AVX2 void Rgb32(const std::uint8_t* y, const ChromaTerms& low, const ChromaTerms& high,
                         std::uint8_t* dst, const Masks& masks)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i luma = Load256(y);
    __m256i b0, g0, r0, b1, g1, r1;
    Rgb16(_mm256_unpacklo_epi8(luma, zero), low, b0, g0, r0);
    Rgb16(_mm256_unpackhi_epi8(luma, zero), high, b1, g1, r1);
    Store96(dst, _mm256_packus_epi16(b0, b1), _mm256_packus_epi16(g0, g1), _mm256_packus_epi16(r0, r1),
            masks);
}

// The 16 chroma samples of 32 pixels, doubled per pixel and widened to 16 bits in the lane
// order Rgb32 uses: low [0-7 | 16-23], high [8-15 | 24-31] (in pixels).
TESKEMAP_AVX2 void Chroma32(const std::uint8_t* samples, __m256i& low, __m256i& high)
{
    const __m256i zero = _mm256_setzero_si256();
    // Samples 0-7 to lane 0 and 8-15 to lane 1, each doubled for its two pixels.
    const __m256i spread = _mm256_permute4x64_epi64(_mm256_castsi128_si256(Load128(samples)), 0x50);
    const __m256i doubled = _mm256_unpacklo_epi8(spread, spread);
    low = _mm256_unpacklo_epi8(doubled, zero);
    high = _mm256_unpackhi_epi8(doubled, zero);
}

TESKEMAP_AVX2 void Rgb24RowPair(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u,
                                const std::uint8_t* v, std::uint8_t* dst0, std::uint8_t* dst1, int groups)
{
    const Masks masks = LoadMasks();
    int g = 0;
    for (; g + 4 <= groups; g += 4) {
        __m256i cbLow, cbHigh, crLow, crHigh;
        Chroma32(u + 4 * g, cbLow, cbHigh);
        Chroma32(v + 4 * g, crLow, crHigh);
        const ChromaTerms low = Chroma(cbLow, crLow);
        const ChromaTerms high = Chroma(cbHigh, crHigh);
        Rgb32(y0 + 8 * g, low, high, dst0 + 24 * g, masks);
        Rgb32(y1 + 8 * g, low, high, dst1 + 24 * g, masks);
    }
    Sse2PixelKernels().rgb24RowPair(y0 + 8 * g, y1 + 8 * g, u + 4 * g, v + 4 * g, dst0 + 24 * g,
                                    dst1 + 24 * g, groups - g);
}

} // namespace

const PixelKernels& Avx2PixelKernels()
{
    static const PixelKernels kernels{InterleaveUV, Pack422<true>, Pack422<false>, Rgb24RowPair};
    return kernels;
}

#endif
