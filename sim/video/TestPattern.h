#pragma once

#include "sim/video/YuvPicture.h"

#include <QImage>

namespace sim {

// One channel's test picture: a moving scene in the channel's own colour with "CH nn" and
// the frame number drawn on it in segment digits (no fonts, so it renders the same
// everywhere and needs no GUI application).
class TestPattern
{
public:
    static constexpr int kMinWidth = 160;
    static constexpr int kMinHeight = 120;
    static constexpr int kMaxWidth = 1920;
    static constexpr int kMaxHeight = 1080;

    // channel is 1-based. The size is kept within the limits above and made even.
    explicit TestPattern(int channel, int width = 352, int height = 240);

    int Channel() const { return m_channel; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Frame frameIndex of the moving picture, as RGB and as studio-range BT.601 YUV 4:2:0.
    QImage Render(int frameIndex) const;
    YuvPicture RenderYuv(int frameIndex) const;

private:
    int m_channel;
    int m_width;
    int m_height;
};

} // namespace sim
