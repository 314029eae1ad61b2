/*
 * Gtest helpers for decoded pictures. Shows compares a _PICTURE_DATA with a packed sim::YuvPicture
 * of 4:2:0 planes, row by row, and reports the first plane and row that differ. IsEmpty tells
 * whether a _PICTURE_DATA has only null planes and zero sizes.
 */
#pragma once

#include "sim/video/YuvPicture.h"
#include "video/PictureData.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

namespace videotest {

// Whether the picture a _PICTURE_DATA describes equals a packed one, plane by plane.
inline ::testing::AssertionResult Shows(const _PICTURE_DATA& shown, const sim::YuvPicture& expected)
{
    // The size is checked first, so the plane loop can rely on both pictures having w x h luma and
    // w/2 x h/2 chroma.
    if (shown.nWidth != expected.width || shown.nHeight != expected.height)
        return ::testing::AssertionFailure() << "size " << shown.nWidth << "x" << shown.nHeight
                                             << ", expected " << expected.width << "x" << expected.height;
    if (!shown.pY || !shown.pU || !shown.pV)
        return ::testing::AssertionFailure() << "no planes";
    const int w = expected.width;
    const int h = expected.height;
    struct Plane
    {
        const char* name;
        const std::uint8_t* got;
        int gotStride;
        const std::uint8_t* want;
        int wantStride;
        int width, height;
    };
    const Plane planes[] = {
        {"Y", shown.pY, shown.nStrideY, expected.Y(), expected.StrideY(), w, h},
        {"Cb", shown.pU, shown.nStrideUV, expected.U(), expected.StrideUV(), w / 2, h / 2},
        {"Cr", shown.pV, shown.nStrideUV, expected.V(), expected.StrideUV(), w / 2, h / 2}};
    // Only the first width bytes of each row are compared, so padding beyond them under either
    // stride may differ; for 352 x 240, Cb and Cr each compare 120 rows of 176 bytes.
    for (const Plane& p : planes)
        for (int row = 0; row < p.height; ++row)
            if (std::memcmp(p.got + row * p.gotStride, p.want + row * p.wantStride, std::size_t(p.width)) !=
                0)
                return ::testing::AssertionFailure() << p.name << " plane differs in row " << row;
    return ::testing::AssertionSuccess();
}

inline bool IsEmpty(const _PICTURE_DATA& picture)
{
    return !picture.pY && !picture.pU && !picture.pV && picture.nWidth == 0 && picture.nHeight == 0 &&
           picture.nStrideY == 0 && picture.nStrideUV == 0;
}

} // namespace videotest
