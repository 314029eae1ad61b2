/*
 * Free-function entry points for copying and converting pictures. Each one passes its arguments
 * unchanged to the converter returned by PixelConverter::Best(), so callers never need to hold a
 * converter themselves. Any layout rules, such as pitch units, belong to the matching converter
 * method.
 */
#include "video/PixelConvert.h"

#include "video/PixelConverter.h"

void CopyToYV12(const _PICTURE_DATA& picture, std::uint8_t* dst, int pitch)
{
    PixelConverter::Best().CopyToYV12(picture, dst, pitch);
}

void CopyToNV12(const _PICTURE_DATA& picture, std::uint8_t* dst, int pitch)
{
    PixelConverter::Best().CopyToNV12(picture, dst, pitch);
}

// The two packing functions differ only in which converter method receives the arguments.
void PackYUY2(std::uint8_t* dst, int pitchPixels, const std::uint8_t* y, const std::uint8_t* u,
              const std::uint8_t* v, int strideY, int strideUV, int width, int height)
{
    PixelConverter::Best().PackYUY2(dst, pitchPixels, y, u, v, strideY, strideUV, width, height);
}

void PackUYVY(std::uint8_t* dst, int pitchPixels, const std::uint8_t* y, const std::uint8_t* u,
              const std::uint8_t* v, int strideY, int strideUV, int width, int height)
{
    PixelConverter::Best().PackUYVY(dst, pitchPixels, y, u, v, strideY, strideUV, width, height);
}

// rowLength is passed through to the converter exactly as given.
void ConvertToRGB24(std::uint8_t* dst, int rowLength, const std::uint8_t* y, const std::uint8_t* u,
                    const std::uint8_t* v, int strideY, int strideUV, int width, int height)
{
    PixelConverter::Best().ConvertToRGB24(dst, rowLength, y, u, v, strideY, strideUV, width, height);
}
