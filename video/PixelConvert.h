#pragma once

#include "video/PictureData.h"

#include <cstdint>

// The renderer's pixel routines, run with the fastest kernels of this processor. Layouts
// and limits are described in PixelConverter.h.
void CopyToYV12(const _PICTURE_DATA& picture, std::uint8_t* dst, int pitch);
void CopyToNV12(const _PICTURE_DATA& picture, std::uint8_t* dst, int pitch);
void PackYUY2(std::uint8_t* dst, int pitchPixels, const std::uint8_t* y, const std::uint8_t* u,
              const std::uint8_t* v, int strideY, int strideUV, int width, int height);
void PackUYVY(std::uint8_t* dst, int pitchPixels, const std::uint8_t* y, const std::uint8_t* u,
              const std::uint8_t* v, int strideY, int strideUV, int width, int height);
void ConvertToRGB24(std::uint8_t* dst, int rowLength, const std::uint8_t* y, const std::uint8_t* u,
                    const std::uint8_t* v, int strideY, int strideUV, int width, int height);
