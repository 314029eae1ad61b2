/*
 * SSE2 kernels, which the AVX2 table also calls for its remainders. Each kernel takes its widest
 * step first and then narrower ones, so no load or store passes the given count. RGB24 widens
 * bytes to 16-bit lanes, applies PixelFormula's fixed-point steps with saturating arithmetic,
 * clamps back with a saturating pack and lays out B G R with shifts and masks.
 */
#include "video/PixelKernels.h"

#if defined(__x86_64__)

#include <cstring>
#include <emmintrin.h>

namespace {

__m128i Load32(const std::uint8_t* p)
{
    std::int32_t value;
    // memcpy reads 4 bytes at any alignment; they land in the low lane and the other 12 bytes are
    // zero.
    std::memcpy(&value, p, sizeof value);
    return _mm_cvtsi32_si128(value);
}

__m128i Load64(const std::uint8_t* p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

__m128i Load128(const std::uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void Store128(std::uint8_t* p, __m128i value)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), value);
}

void InterleaveUV(const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* dst, int count)
{
    int i = 0;
    // Each step turns 16 pairs into 32 bytes, followed by one 8-pair step and then single pairs.
    // For example, count 44 takes two full steps, one 8-pair step and 4 single pairs.
    for (; i + 16 <= count; i += 16) {
        const __m128i u16 = Load128(u + i);
        const __m128i v16 = Load128(v + i);
        Store128(dst + 2 * i, _mm_unpacklo_epi8(u16, v16));
        Store128(dst + 2 * i + 16, _mm_unpackhi_epi8(u16, v16));
    }
    if (i + 8 <= count) {
        Store128(dst + 2 * i, _mm_unpacklo_epi8(Load64(u + i), Load64(v + i)));
        i += 8;
    }
    for (; i < count; ++i) {
        dst[2 * i] = u[i];
        dst[2 * i + 1] = v[i];
    }
}

// lumaFirst: YUY2 (Y0 U0 Y1 V0), otherwise UYVY (U0 Y0 V0 Y1).
template <bool lumaFirst>
void Pack422(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* dst,
             int groups)
{
    int g = 0;
    for (; g + 2 <= groups; g += 2) {
        const __m128i luma = Load128(y + 8 * g);
        // Two groups per step. Byte unpacking sets each luma byte beside one byte of the U V
        // pairs, giving Y0 U0 Y1 V0, or U0 Y0 V0 Y1 with the operands swapped.
        const __m128i uv = _mm_unpacklo_epi8(Load64(u + 4 * g), Load64(v + 4 * g));
        if (lumaFirst) {
            Store128(dst + 16 * g, _mm_unpacklo_epi8(luma, uv));
            Store128(dst + 16 * g + 16, _mm_unpackhi_epi8(luma, uv));
        } else {
            Store128(dst + 16 * g, _mm_unpacklo_epi8(uv, luma));
            Store128(dst + 16 * g + 16, _mm_unpackhi_epi8(uv, luma));
        }
    }
    // An odd last group reads exactly 8 luma bytes and 4 bytes of each chroma plane, and writes 16
    // bytes.
    if (g < groups) {
        const __m128i luma = Load64(y + 8 * g);
        const __m128i uv = _mm_unpacklo_epi8(Load32(u + 4 * g), Load32(v + 4 * g));
        Store128(dst + 16 * g, lumaFirst ? _mm_unpacklo_epi8(luma, uv) : _mm_unpacklo_epi8(uv, luma));
    }
}

// Chroma terms of 8 pixels (16-bit lanes, each Cb/Cr already doubled for its two pixels).
struct ChromaTerms
{
    __m128i rv;  // 102 * Vd
    __m128i guv; // 25 * Ud + 52 * Vd
    __m128i bu;  // 129 * Ud
};

ChromaTerms Chroma(__m128i cb, __m128i cr)
{
    // Ud and Vd lie in -128..127, so every product fits a 16-bit lane; the green sum saturates as
    // Saturate16 does.
    const __m128i ud = _mm_sub_epi16(cb, _mm_set1_epi16(128));
    const __m128i vd = _mm_sub_epi16(cr, _mm_set1_epi16(128));
    return ChromaTerms{
        _mm_mullo_epi16(vd, _mm_set1_epi16(102)),
        _mm_adds_epi16(_mm_mullo_epi16(ud, _mm_set1_epi16(25)), _mm_mullo_epi16(vd, _mm_set1_epi16(52))),
        _mm_mullo_epi16(ud, _mm_set1_epi16(129))};
}

// B, G and R of 8 pixels as 16-bit lanes, before the clamp.
void Rgb8(__m128i luma, const ChromaTerms& c, __m128i& b, __m128i& g, __m128i& r)
{
    // 74 * (Y - 16) spans -1184..17686, and the saturating add and subtract with srai match
    // Saturate16 and >> 6. Example: Y 235 with neutral chroma gives 16206 >> 6 = 253.
    const __m128i y74 = _mm_mullo_epi16(_mm_sub_epi16(luma, _mm_set1_epi16(16)), _mm_set1_epi16(74));
    r = _mm_srai_epi16(_mm_adds_epi16(y74, c.rv), 6);
    g = _mm_srai_epi16(_mm_subs_epi16(y74, c.guv), 6);
    b = _mm_srai_epi16(_mm_adds_epi16(y74, c.bu), 6);
}

// Four B G R 0 pixels (32-bit lanes) to their 12 bytes B G R, in the low 12 bytes.
__m128i DropFourthBytes(__m128i bgr0)
{
    const __m128i low = _mm_and_si128(bgr0, _mm_set1_epi64x(0x0000000000FFFFFF));
    // Each 64-bit half holds two pixels: low keeps bytes 0-2, and this shift moves the second
    // pixel from bytes 4-6 to 3-5. The last line joins the two 6-byte halves into bytes 0-11 and
    // leaves the top 4 bytes zero, which the callers' ORs rely on.
    const __m128i high = _mm_and_si128(_mm_srli_epi64(bgr0, 8), _mm_set1_epi64x(0x0000FFFFFF000000));
    const __m128i six = _mm_or_si128(low, high); // 6 bytes in each 64-bit half
    return _mm_or_si128(_mm_move_epi64(six), _mm_slli_si128(_mm_srli_si128(six, 8), 6));
}

// 16 pixels of B, G and R bytes to 48 bytes B G R B G R ...
void Store48(std::uint8_t* dst, __m128i b, __m128i g, __m128i r)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bgLow = _mm_unpacklo_epi8(b, g);
    const __m128i bgHigh = _mm_unpackhi_epi8(b, g);
    const __m128i rLow = _mm_unpacklo_epi8(r, zero);
    const __m128i rHigh = _mm_unpackhi_epi8(r, zero);
    // Unpacking R over zero gives B G R 0 per pixel; c0 to c3 hold pixels 0-3, 4-7, 8-11 and
    // 12-15, 12 bytes each.
    const __m128i c0 = DropFourthBytes(_mm_unpacklo_epi16(bgLow, rLow));
    const __m128i c1 = DropFourthBytes(_mm_unpackhi_epi16(bgLow, rLow));
    const __m128i c2 = DropFourthBytes(_mm_unpacklo_epi16(bgHigh, rHigh));
    const __m128i c3 = DropFourthBytes(_mm_unpackhi_epi16(bgHigh, rHigh));
    // The three stores join 12 + 4, 8 + 8 and 4 + 12 bytes.
    Store128(dst, _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
    Store128(dst + 16, _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
    Store128(dst + 32, _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
}

// 8 pixels (B, G and R in the low 8 bytes) to 24 bytes; nothing written beyond them.
void Store24(std::uint8_t* dst, __m128i b, __m128i g, __m128i r)
{
    const __m128i bg = _mm_unpacklo_epi8(b, g);
    const __m128i r0 = _mm_unpacklo_epi8(r, _mm_setzero_si128());
    const __m128i c0 = DropFourthBytes(_mm_unpacklo_epi16(bg, r0));
    const __m128i c1 = DropFourthBytes(_mm_unpackhi_epi16(bg, r0));
    Store128(dst, _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
    // The other 8 bytes of pixels 4-7 go out as one 8-byte store, so the row ends exactly at 24
    // bytes.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm_srli_si128(c1, 4));
}

void Rgb16(const std::uint8_t* y, const ChromaTerms& low, const ChromaTerms& high, std::uint8_t* dst)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i luma = Load128(y);
    __m128i b0, g0, r0, b1, g1, r1;
    Rgb8(_mm_unpacklo_epi8(luma, zero), low, b0, g0, r0);
    Rgb8(_mm_unpackhi_epi8(luma, zero), high, b1, g1, r1);
    // packus clamps each value to 0..255 as Clamp8 does and joins pixels 0-7 and 8-15 into one
    // register.
    Store48(dst, _mm_packus_epi16(b0, b1), _mm_packus_epi16(g0, g1), _mm_packus_epi16(r0, r1));
}

void Rgb8Row(const std::uint8_t* y, const ChromaTerms& c, std::uint8_t* dst)
{
    __m128i b, g, r;
    Rgb8(_mm_unpacklo_epi8(Load64(y), _mm_setzero_si128()), c, b, g, r);
    // Packing a value with itself puts its 8 bytes in the low half, which is the half Store24
    // reads.
    Store24(dst, _mm_packus_epi16(b, b), _mm_packus_epi16(g, g), _mm_packus_epi16(r, r));
}

void Rgb24RowPair(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u,
                  const std::uint8_t* v, std::uint8_t* dst0, std::uint8_t* dst1, int groups)
{
    const __m128i zero = _mm_setzero_si128();
    int g = 0;
    for (; g + 2 <= groups; g += 2) {
        const __m128i cb = Load64(u + 4 * g);
        const __m128i cr = Load64(v + 4 * g);
        // Doubling each of the 8 chroma bytes gives one sample per pixel for 16 pixels. Once
        // widened, the two halves cover pixels 0-7 and 8-15, and the same terms serve both rows.
        const __m128i cb2 = _mm_unpacklo_epi8(cb, cb);
        const __m128i cr2 = _mm_unpacklo_epi8(cr, cr);
        const ChromaTerms low = Chroma(_mm_unpacklo_epi8(cb2, zero), _mm_unpacklo_epi8(cr2, zero));
        const ChromaTerms high = Chroma(_mm_unpackhi_epi8(cb2, zero), _mm_unpackhi_epi8(cr2, zero));
        Rgb16(y0 + 8 * g, low, high, dst0 + 24 * g);
        Rgb16(y1 + 8 * g, low, high, dst1 + 24 * g);
    }
    if (g < groups) {
        const __m128i cb = Load32(u + 4 * g);
        const __m128i cr = Load32(v + 4 * g);
        // For the odd last group, 4 samples are doubled to cover 8 pixels.
        const ChromaTerms c = Chroma(_mm_unpacklo_epi8(_mm_unpacklo_epi8(cb, cb), zero),
                                     _mm_unpacklo_epi8(_mm_unpacklo_epi8(cr, cr), zero));
        Rgb8Row(y0 + 8 * g, c, dst0 + 24 * g);
        Rgb8Row(y1 + 8 * g, c, dst1 + 24 * g);
    }
}

} // namespace

const PixelKernels& Sse2PixelKernels()
{
    static const PixelKernels kernels{InterleaveUV, Pack422<true>, Pack422<false>, Rgb24RowPair};
    return kernels;
}

#endif
