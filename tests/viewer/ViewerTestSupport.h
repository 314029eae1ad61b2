#pragma once

#include "sim/video/VideoLoop.h"
#include "sim/video/YuvPicture.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTime>

namespace viewertest {

// Copies the program's sample "back.bmp" into the current working directory.
bool PutBackBmp();

// One channel's coded loop of 60 frames, encoded once for the whole program; empty (and
// the reason on stderr) when it could not be encoded.
const sim::VideoLoop& SampleLoop();

// What a display should show for a picture stretched over an area: studio-range BT.601
// converted with the nearest chroma sample, then scaled smoothly.
QImage ReferenceRgb(const sim::YuvPicture& picture, QSize area);

struct ImageDiff
{
    double mean = 255;   // mean absolute difference over the channels
    double outliers = 1; // fraction of pixels with a channel off by more than 40
};

// Compares two images (same size) inside region.
ImageDiff Compare(const QImage& a, const QImage& b, const QRect& region);

// Whether a time shown to the second is that of a moment between from and to (across midnight
// too).
bool ShownTimeWithin(QTime shown, QTime from, QTime to);

// The inside of a video area: without the border the renderer draws.
inline QRect Inside(QSize area)
{
    return QRect(QPoint(0, 0), area).adjusted(4, 4, -4, -4);
}

// A caption is yellow text on black: how many pixels of the region are yellow, and whether
// every pixel is black, yellow or a blend of the two.
struct CaptionLook
{
    int yellowPixels = 0;
    QRect textBox;
    bool onlyYellowAndBlack = false;
};
CaptionLook LookAtCaption(const QImage& image, const QRect& region);

// Whether the pixels of the border (3 pixels wide along every edge) all have this colour.
bool BorderIs(const QImage& image, QRgb colour);

} // namespace viewertest
