#pragma once

#include <cstdint>

// The inner loops of the pixel routines, one table per instruction set. Every table gives
// byte-identical results; the tables differ only in speed. The row loops and all addressing
// stay in PixelConverter, so a kernel sees one row (or one pair of rows) at a time.
struct PixelKernels
{
    // count chroma pairs as U0 V0 U1 V1 ... (the NV12 chroma row).
    void (*interleaveUV)(const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* dst, int count);
    // groups of 8 pixels, 16 bytes each: Y0 U0 Y1 V0 ... (YUY2) and U0 Y0 V0 Y1 ... (UYVY).
    void (*packYuy2)(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* dst,
                     int groups);
    void (*packUyvy)(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::uint8_t* dst,
                     int groups);
    // Two picture rows sharing one chroma row, groups of 8 pixels, 24 bytes of B G R per
    // group and row.
    void (*rgb24RowPair)(const std::uint8_t* y0, const std::uint8_t* y1, const std::uint8_t* u,
                         const std::uint8_t* v, std::uint8_t* dst0, std::uint8_t* dst1, int groups);
};

enum class PixelIsa
{
    Scalar,
    Sse2,
    Avx2,
};

// The table for isa, or null when this build or this processor cannot run it.
const PixelKernels* PixelKernelsFor(PixelIsa isa);

// The fastest table this processor runs.
PixelIsa BestPixelIsa();

const char* PixelIsaName(PixelIsa isa);

// The tables themselves (defined once per instruction set).
const PixelKernels& ScalarPixelKernels();
#if defined(__x86_64__)
const PixelKernels& Sse2PixelKernels();
const PixelKernels& Avx2PixelKernels();
#endif
