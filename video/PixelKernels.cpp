/*
 * Hands out a kernel table only when both this build and the running processor support its
 * instruction set. On x86-64, SSE2 is part of the base set and AVX2 is asked of the processor; on
 * other builds only Scalar exists.
 */
#include "video/PixelKernels.h"

#include <initializer_list>

namespace {

bool ProcessorHas(PixelIsa isa)
{
#if defined(__x86_64__)
    switch (isa) {
    case PixelIsa::Scalar:
    case PixelIsa::Sse2:
        return true;
    case PixelIsa::Avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    }
    return false;
#else
    return isa == PixelIsa::Scalar;
#endif
}

} // namespace

const PixelKernels* PixelKernelsFor(PixelIsa isa)
{
    if (!ProcessorHas(isa))
        return nullptr;
    switch (isa) {
    case PixelIsa::Scalar:
        return &ScalarPixelKernels();
#if defined(__x86_64__)
    case PixelIsa::Sse2:
        return &Sse2PixelKernels();
    case PixelIsa::Avx2:
        return &Avx2PixelKernels();
#else
    default:
        break;
#endif
    }
    return nullptr;
}

PixelIsa BestPixelIsa()
{
    // Fastest first; Scalar needs no check because every build runs it.
    for (PixelIsa isa : {PixelIsa::Avx2, PixelIsa::Sse2})
        if (PixelKernelsFor(isa))
            return isa;
    return PixelIsa::Scalar;
}

const char* PixelIsaName(PixelIsa isa)
{
    switch (isa) {
    case PixelIsa::Scalar:
        return "scalar";
    case PixelIsa::Sse2:
        return "sse2";
    case PixelIsa::Avx2:
        return "avx2";
    }
    // Reached only by values outside the enum.
    return "?";
}
