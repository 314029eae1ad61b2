#pragma once

#include "video/PictureData.h"

#include <QTime>

// Where the decode thread hands each decoded (or repeated) picture: the viewer's renderer.
class IPictureDrawer
{
public:
    virtual ~IPictureDrawer() = default;
    virtual void DrawPicture(const _PICTURE_DATA& picture) = 0;
    // No new picture has come for a while: the last one came at lastPicture (local time of
    // day). An invalid time says pictures come again; the next DrawPicture shows it.
    virtual void SetNoVideoSince(QTime lastPicture) = 0;
};
