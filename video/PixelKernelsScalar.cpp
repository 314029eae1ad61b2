/*
 * Plain per-byte kernels with no vector instructions. Each RGB pixel comes from
 * PixelFormula::YuvToBgr, so this table spells out the values that the header requires every table
 * to reproduce.
 */
#include "video/PixelFormula.h"
#include "video/PixelKernels.h"

namespace {

void InterleaveUV(const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* dst, int count)
{
    for (int i = 0; i < count; ++i) {
        dst[2 * i] = u[i];
        dst[2 * i + 1] = v[i];
    }
}

void PackYuy2(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* dst,
              int groups)
{
    // groups * 4 pixel pairs: each pair shares one u and one v and becomes 4 bytes, so a group of
    // 8 pixels fills 16 bytes.
    for (int pair = 0; pair < groups * 4; ++pair) {
        dst[4 * pair] = y[2 * pair];
        dst[4 * pair + 1] = u[pair];
        dst[4 * pair + 2] = y[2 * pair + 1];
        dst[4 * pair + 3] = v[pair];
    }
}

void PackUyvy(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* dst,
              int groups)
{
    for (int pair = 0; pair < groups * 4; ++pair) {
        dst[4 * pair] = u[pair];
        dst[4 * pair + 1] = y[2 * pair];
        dst[4 * pair + 2] = v[pair];
        dst[4 * pair + 3] = y[2 * pair + 1];
    }
}

void Rgb24Row(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* dst,
              int pixels)
{
    for (int x = 0; x < pixels; ++x) {
        // x / 2 gives pixels 2k and 2k+1 the same chroma sample; for example, pixels 6 and 7 both
        // read u[3] and v[3].
        const PixelFormula::Bgr bgr = PixelFormula::YuvToBgr(y[x], u[x / 2], v[x / 2]);
        dst[3 * x] = bgr.b;
        dst[3 * x + 1] = bgr.g;
        dst[3 * x + 2] = bgr.r;
    }
}

void Rgb24RowPair(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u,
                  const std::uint8_t* v, std::uint8_t* dst0, std::uint8_t* dst1, int groups)
{
    // Both rows read one chroma row, groups * 8 pixels each.
    Rgb24Row(y0, u, v, dst0, groups * 8);
    Rgb24Row(y1, u, v, dst1, groups * 8);
}

} // namespace

const PixelKernels& ScalarPixelKernels()
{
    static const PixelKernels kernels{InterleaveUV, PackYuy2, PackUyvy, Rgb24RowPair};
    return kernels;
}
