#pragma once

#include "video/PictureData.h"

// Where the decode thread hands each decoded (or repeated) picture: the viewer's renderer.
class IPictureDrawer
{
public:
    virtual ~IPictureDrawer() = default;
    virtual void DrawPicture(const _PICTURE_DATA& picture) = 0;
};
