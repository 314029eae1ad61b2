#include "platform/Dib.h"

#include "platform/GdiFont.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <vector>

using namespace platform;

namespace {

// A 24-bit bitmap of width x rows whose pixel (x, memory row r) has blue = x, green = r,
// red = 200, rows padded as the format demands.
std::vector<std::uint8_t> MakeBits(int width, int rows)
{
    const int rowBytes = DibRowBytes(width, 24);
    std::vector<std::uint8_t> bits(std::size_t(rowBytes) * rows, 0xEE);
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bits.data() + r * rowBytes + x * 3;
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(r);
            p[2] = 200;
        }
    return bits;
}

QImage Canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

TEST(DibTest, RowLengthsArePaddedToFourBytes)
{
    EXPECT_EQ(DibRowBytes(1, 24), 4);
    EXPECT_EQ(DibRowBytes(4, 24), 12);
    EXPECT_EQ(DibRowBytes(5, 24), 16);
    EXPECT_EQ(DibRowBytes(350, 24), 1052);
    EXPECT_EQ(DibRowBytes(3, 32), 12);
}

// Where memory row r lands on the canvas (row y of the output shows green = r), by
// orientation and by the sign of the source height.
TEST(DibTest, OrientationAndMirroring)
{
    struct Case
    {
        const char* name;
        int height; // header height: positive bottom-up
        int ySrc;
        int srcHeight;
        std::vector<int> rowsShown; // memory row shown on output rows 0..n-1
    };
    const Case cases[] = {
        {"bottom-up", 4, 0, 4, {3, 2, 1, 0}},           {"top-down", -4, 0, 4, {0, 1, 2, 3}},
        {"bottom-up mirrored", 4, 4, -4, {0, 1, 2, 3}}, {"top-down mirrored", -4, 4, -4, {3, 2, 1, 0}},
        {"bottom-up, part", 4, 1, 2, {2, 1}},
    };
    for (const Case& c : cases) {
        const int width = 5; // rows of 15 bytes padded to 16
        auto bits = MakeBits(width, 4);
        BitmapInfoHeader info;
        info.width = width;
        info.height = c.height;
        const int shown = int(c.rowsShown.size());
        QImage canvas = Canvas(width, shown);
        QPainter painter(&canvas);
        EXPECT_EQ(
            StretchDIBits(painter, 0, 0, width, shown, 0, c.ySrc, width, c.srcHeight, bits.data(), info),
            shown)
            << c.name;
        painter.end();
        for (int y = 0; y < shown; ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb p = canvas.pixel(x, y);
                ASSERT_EQ(qGreen(p), c.rowsShown[std::size_t(y)]) << c.name << " row " << y;
                ASSERT_EQ(qBlue(p), x) << c.name;
                ASSERT_EQ(qRed(p), 200) << c.name;
            }
    }
}

TEST(DibTest, StretchesAndClipsTheSource)
{
    auto bits = MakeBits(4, 4);
    BitmapInfoHeader info;
    info.width = 4;
    info.height = -4;
    QImage canvas = Canvas(8, 8);
    QPainter painter(&canvas);
    EXPECT_EQ(StretchDIBits(painter, 0, 0, 8, 8, 0, 0, 4, 4, bits.data(), info), 4);
    // A source rectangle reaching past the bitmap draws only the part inside it.
    EXPECT_EQ(StretchDIBits(painter, 0, 0, 8, 8, 2, 2, 4, 4, bits.data(), info), 2);
    painter.end();
    EXPECT_EQ(qBlue(canvas.pixel(0, 0)), 2);
    EXPECT_EQ(qGreen(canvas.pixel(0, 0)), 2);
    EXPECT_EQ(qBlue(canvas.pixel(3, 3)), 3);
    EXPECT_EQ(qBlue(canvas.pixel(7, 7)), 3); // from the first call: pixel (3, 3) doubled
}

TEST(DibTest, BadHeadersDrawNothing)
{
    auto bits = MakeBits(4, 4);
    QImage canvas = Canvas(4, 4);
    QPainter painter(&canvas);
    BitmapInfoHeader info;
    info.width = 4;
    info.height = 4;
    BitmapInfoHeader compressed = info;
    compressed.compression = 1;
    BitmapInfoHeader eightBit = info;
    eightBit.bitCount = 8;
    EXPECT_EQ(StretchDIBits(painter, 0, 0, 4, 4, 0, 0, 4, 4, bits.data(), compressed), 0);
    EXPECT_EQ(StretchDIBits(painter, 0, 0, 4, 4, 0, 0, 4, 4, bits.data(), eightBit), 0);
    EXPECT_EQ(StretchDIBits(painter, 0, 0, 4, 4, 0, 0, 4, 4, nullptr, info), 0);
    EXPECT_EQ(StretchDIBits(painter, 0, 0, 4, 4, 0, 0, 0, 4, bits.data(), info), 0);
    EXPECT_EQ(StretchDIBits(painter, 0, 0, 4, 4, 9, 9, 4, 4, bits.data(), info), 0);
}

TEST(GdiFontTest, MatchesCellHeightAndAverageWidth)
{
    const QFont font = CreateGdiFont(24, 12, 700, QStringLiteral("Arial"));
    const QFontMetricsF metrics(font);
    EXPECT_NEAR(metrics.height(), 24.0, 1.5);
    EXPECT_NEAR(metrics.averageCharWidth(), 12.0, 1.5);
    EXPECT_TRUE(font.bold());
}

} // namespace
