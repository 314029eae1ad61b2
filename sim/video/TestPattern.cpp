/*
 * Paints a channel's test scene with QPainter into an RGB32 QImage and converts it to YUV 4:2:0
 * with libswscale. The scene has a hue gradient, a scrolling checker band, a sweeping bar, a
 * bouncing box and seven-segment labels. Every moving element depends only on the channel and the
 * frame index, so the same index always gives the same picture. The constructor clamps the size
 * and makes it even, so the half-size chroma planes cover the picture exactly.
 */
#include "sim/video/TestPattern.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

extern "C" {
#include <libswscale/swscale.h>
}

namespace sim {

namespace {

// Segments a (top) to g (middle) as bits 0 to 6.
enum Segment : unsigned
{
    A = 1,
    B = 2,
    C = 4,
    D = 8,
    E = 16,
    F = 32,
    G = 64,
};

// Characters with no pattern, such as the space in "CH 01", light no segments but still take up a
// character's width.
unsigned SegmentsOf(char c)
{
    switch (c) {
    case '0':
        return A | B | C | D | E | F;
    case '1':
        return B | C;
    case '2':
        return A | B | G | E | D;
    case '3':
        return A | B | G | C | D;
    case '4':
        return F | G | B | C;
    case '5':
        return A | F | G | C | D;
    case '6':
        return A | F | G | E | D | C;
    case '7':
        return A | B | C;
    case '8':
        return A | B | C | D | E | F | G;
    case '9':
        return A | B | C | D | F | G;
    case 'C':
        return A | F | E | D;
    case 'H':
        return B | C | E | F | G;
    default:
        return 0;
    }
}

// Draws text in segment digits with its top left corner at (x, y); returns its width.
int DrawSegments(QPainter& painter, int x, int y, int charHeight, const QString& text, const QColor& color)
{
    // For charHeight 40: charWidth is 24, the stroke t is 5, half is 20 and each character
    // advances 34 pixels.
    const int charWidth = std::max(3, charHeight * 3 / 5);
    const int t = std::max(2, charHeight / 7);
    const int half = charHeight / 2;
    const int advance = charWidth + t * 2;
    for (QChar qc : text) {
        // A character outside Latin-1 converts to 0 and is drawn as a blank.
        const unsigned s = SegmentsOf(qc.toLatin1());
        if (s & A)
            painter.fillRect(x, y, charWidth, t, color);
        if (s & B)
            painter.fillRect(x + charWidth - t, y, t, half, color);
        if (s & C)
            painter.fillRect(x + charWidth - t, y + half, t, charHeight - half, color);
        if (s & D)
            painter.fillRect(x, y + charHeight - t, charWidth, t, color);
        if (s & E)
            painter.fillRect(x, y + half, t, charHeight - half, color);
        if (s & F)
            painter.fillRect(x, y, t, half, color);
        if (s & G)
            painter.fillRect(x, y + half - t / 2, charWidth, t, color);
        x += advance;
    }
    // The width includes the gap after the last character.
    return advance * int(text.size());
}

// Clamping and then clearing the low bit rounds down to even: 353 gives 352 and 1921 gives 1920.
// Both limits are even, so the result never falls below low.
int EvenWithin(int value, int low, int high)
{
    return std::clamp(value, low, high) & ~1;
}

} // namespace

TestPattern::TestPattern(int channel, int width, int height)
    : m_channel(channel), m_width(EvenWithin(width, kMinWidth, kMaxWidth)),
      m_height(EvenWithin(height, kMinHeight, kMaxHeight))
{}

QImage TestPattern::Render(int frameIndex) const
{
    const int w = m_width;
    const int h = m_height;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);

    // Background in the channel's hue, a gradient drifting to the right.
    const int hue = (m_channel * 47) % 360;
    // The gradient moves w/60 pixels per frame and repeats every 60 frames. At w 352 and frame 30,
    // drift is 176.
    const int drift = (frameIndex * w / 60) % w;
    QLinearGradient gradient(QPointF(drift - w, 0), QPointF(drift, h));
    gradient.setSpread(QGradient::RepeatSpread);
    gradient.setColorAt(0.0, QColor::fromHsv(hue, 200, 90));
    gradient.setColorAt(0.5, QColor::fromHsv(hue, 120, 200));
    gradient.setColorAt(1.0, QColor::fromHsv(hue, 200, 90));
    painter.fillRect(0, 0, w, h, gradient);

    // A band of squares scrolling left: fine detail for the encoder.
    const int cell = std::max(4, h / 24);
    const int bandTop = h * 3 / 5;
    // At h 240, cell is 10 and the band repeats every 20 pixels. Odd rows are shifted by one cell,
    // which makes a checkerboard.
    const int scroll = (frameIndex * 3) % (2 * cell);
    for (int row = 0; row < 3; ++row)
        for (int x = -scroll - ((row & 1) ? cell : 0); x < w; x += 2 * cell)
            painter.fillRect(x, bandTop + row * cell, cell, cell, QColor(235, 235, 235));

    // A bar sweeping across and a box bouncing up and down.
    const int barX = (frameIndex * 4) % (w + 40) - 20;
    painter.fillRect(barX, 0, std::max(4, w / 40), h, QColor::fromHsv((hue + 180) % 360, 220, 230));
    const int box = h / 6;
    const int span = std::max(1, h - box);
    // A triangle wave: at h 240, box is 40 and span 200. Phase 0 to 399 moves the box down to 200
    // and back up.
    const int phase = (frameIndex * 5) % (2 * span);
    const int boxY = phase < span ? phase : 2 * span - phase;
    painter.fillRect(w * 3 / 4 - box / 2, boxY, box, box, QColor(250, 250, 60));

    // "CH nn" at the top left on a dark plate, the frame number at the bottom right.
    const int charHeight = std::max(12, h / 6);
    const QString label = QStringLiteral("CH %1").arg(m_channel, 2, 10, QLatin1Char('0'));
    const int margin = charHeight / 4;
    // The plate's width repeats DrawSegments' advance formula for the label's length. The two must
    // stay in step, or the plate and the digits no longer match.
    painter.fillRect(0, 0,
                     margin * 2 + (charHeight * 3 / 5 + 2 * std::max(2, charHeight / 7)) * int(label.size()),
                     charHeight + margin * 2, QColor(20, 20, 20));
    DrawSegments(painter, margin, margin, charHeight, label, Qt::white);
    // Only the last three digits of the frame index are shown, zero-padded, so frame 1234 shows
    // 234.
    const QString number = QStringLiteral("%1").arg(frameIndex % 1000, 3, 10, QLatin1Char('0'));
    const int small = std::max(8, h / 12);
    // Three characters at the smaller height, so that the number ends one margin from the right
    // edge.
    const int numberWidth = (small * 3 / 5 + 2 * std::max(2, small / 7)) * 3;
    DrawSegments(painter, w - numberWidth - margin, h - small - margin, small, number, Qt::white);
    painter.end();
    return image;
}

YuvPicture TestPattern::RenderYuv(int frameIndex) const
{
    const QImage image = Render(frameIndex);
    YuvPicture picture = YuvPicture::Blank(m_width, m_height);
    // QImage::Format_RGB32 is 0xffRRGGBB in native order, libswscale's RGB32.
    SwsContext* context = sws_getContext(m_width, m_height, AV_PIX_FMT_RGB32, m_width, m_height,
                                         AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // Without a conversion context, the blank picture from YuvPicture::Blank is returned as it is.
    if (context == nullptr)
        return picture;
    // RGB32 is a single packed plane, so only the first source entry is used.
    const std::uint8_t* src[4] = {image.constBits(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
    std::uint8_t* dst[4] = {picture.Y(), picture.U(), picture.V(), nullptr};
    const int dstStride[4] = {picture.StrideY(), picture.StrideUV(), picture.StrideUV(), 0};
    sws_scale(context, src, srcStride, 0, m_height, dst, dstStride);
    sws_freeContext(context);
    return picture;
}

} // namespace sim
