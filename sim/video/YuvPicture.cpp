/*
 * Allocates zero-filled 4:2:0 pictures and exposes them in the renderer's picture form, using the
 * header's plane and stride accessors.
 */
#include "sim/video/YuvPicture.h"

namespace sim {

YuvPicture YuvPicture::Blank(int width, int height)
{
    YuvPicture picture;
    picture.width = width;
    picture.height = height;
    // For 352x240 this is 84480 luma bytes plus 2*176*120 chroma bytes, 126720 in all; odd sizes
    // round the chroma planes down.
    picture.data.assign(std::size_t(width) * height + 2 * std::size_t(width / 2) * (height / 2), 0);
    return picture;
}

_PICTURE_DATA YuvPicture::Describe() const
{
    _PICTURE_DATA picture;
    if (data.empty())
        return picture;
    picture.pY = Y();
    picture.pU = U();
    picture.pV = V();
    picture.nStrideY = StrideY();
    picture.nStrideUV = StrideUV();
    picture.nWidth = width;
    picture.nHeight = height;
    return picture;
}

} // namespace sim
