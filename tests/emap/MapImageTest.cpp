#include "emap/MapImage.h"

#include "MapTestSupport.h"
#include "config/IniFile.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class MapImageTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(config::EnsureFolders()); }

    static QString MapsPath(const QString& name) { return QDir(config::MapsFolder()).filePath(name); }

    static QByteArray BmpBytes(const QImage& image)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        return bytes;
    }

    static void WriteFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(MapsPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A 4 × 2 run-length bitmap of 8 or 4 bits with a black and a white palette entry, holding
    // the given run codes.
    static QByteArray RunLengthBmp(int bits, const QByteArray& runs)
    {
        QByteArray bytes(14 + 40 + 2 * 4, '\0');
        uchar* b = reinterpret_cast<uchar*>(bytes.data());
        b[0] = 'B';
        b[1] = 'M';
        qToLittleEndian<quint32>(quint32(bytes.size() + runs.size()), b + 2);
        qToLittleEndian<quint32>(quint32(bytes.size()), b + 10);
        qToLittleEndian<quint32>(40, b + 14);
        qToLittleEndian<qint32>(4, b + 18);
        qToLittleEndian<qint32>(2, b + 22);
        qToLittleEndian<quint16>(1, b + 26);
        qToLittleEndian<quint16>(quint16(bits), b + 28);
        qToLittleEndian<quint32>(bits == 8 ? 1 : 2, b + 30);
        qToLittleEndian<quint32>(quint32(runs.size()), b + 34);
        qToLittleEndian<quint32>(2, b + 46);
        b[58] = b[59] = b[60] = 255; // entry 1 white
        return bytes + runs;
    }

    testsupport::ScopedWorkDir m_workDir;
};

TEST_F(MapImageTest, ABitmapIsReadAtItsOwnSize)
{
    const QImage plan = maptest::PlanImage(64, 48);
    WriteFile(QStringLiteral("hall.bmp"), BmpBytes(plan));
    const QImage image = emap::LoadMapImage(QStringLiteral("hall.bmp"));
    ASSERT_EQ(image.size(), QSize(64, 48));
    EXPECT_EQ(image.pixel(10, 10), plan.pixel(10, 10));
}

TEST_F(MapImageTest, ANameThatDiffersOnlyInLetterCaseIsFound)
{
    WriteFile(QStringLiteral("Floor1.BMP"), BmpBytes(maptest::PlanImage(30, 20)));
    EXPECT_EQ(emap::FindMapFile(config::MapsFolder(), QStringLiteral("floor1.bmp")),
              MapsPath(QStringLiteral("Floor1.BMP")));
    EXPECT_EQ(emap::LoadMapImage(QStringLiteral("floor1.bmp")).size(), QSize(30, 20));
    // The exact name wins over a loose one.
    WriteFile(QStringLiteral("floor1.bmp"), BmpBytes(maptest::PlanImage(10, 10)));
    EXPECT_EQ(emap::LoadMapImage(QStringLiteral("floor1.bmp")).size(), QSize(10, 10));
    EXPECT_EQ(emap::FindMapFile(config::MapsFolder(), QStringLiteral("floor2.bmp")), QString());
}

TEST_F(MapImageTest, WhatIsNoReadableBitmapGivesNone)
{
    const QByteArray good = BmpBytes(maptest::PlanImage(200, 100));
    // A header claiming a bitmap far too large to hold: refused before any allocation.
    QByteArray huge = good;
    qToLittleEndian<qint32>(60000, huge.data() + 18);
    qToLittleEndian<qint32>(60000, huge.data() + 22);
    QByteArray wide = good;
    qToLittleEndian<qint32>(emap::kMaxMapSide + 1, wide.data() + 18);
    WriteFile(QStringLiteral("garbage.bmp"),
              QByteArray("this is not a bitmap at all, only text\n").repeated(20));
    WriteFile(QStringLiteral("empty.bmp"), QByteArray());
    WriteFile(QStringLiteral("truncated.bmp"), good.left(good.size() / 2));
    WriteFile(QStringLiteral("header-only.bmp"), good.left(54));
    WriteFile(QStringLiteral("huge.bmp"), huge);
    WriteFile(QStringLiteral("wide.bmp"), wide);
    WriteFile(QStringLiteral("plan.png.bmp"), [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        maptest::PlanImage(20, 20).save(&buffer, "PNG");
        return bytes;
    }());
    // Run-length data is small whatever the size it claims: the claim alone is refused.
    WriteFile(QStringLiteral("rle-huge.bmp"), [] {
        QByteArray bytes(14 + 40 + 256 * 4, '\0');
        uchar* b = reinterpret_cast<uchar*>(bytes.data());
        b[0] = 'B';
        b[1] = 'M';
        qToLittleEndian<quint32>(quint32(bytes.size() + 2), b + 2);
        qToLittleEndian<quint32>(quint32(bytes.size()), b + 10);
        qToLittleEndian<quint32>(40, b + 14);
        qToLittleEndian<qint32>(7000, b + 18);
        qToLittleEndian<qint32>(7000, b + 22);
        qToLittleEndian<quint16>(1, b + 26);
        qToLittleEndian<quint16>(8, b + 28);
        qToLittleEndian<quint32>(1, b + 30); // 8-bit run-length
        qToLittleEndian<quint32>(256, b + 46);
        bytes.append(QByteArray("\x00\x01", 2)); // end of bitmap
        return bytes;
    }());
    // A header of an unusual size, which the reader sizes as a small bitmap while its fields
    // read as the common header give a row size times height beyond any integer.
    WriteFile(
        QStringLiteral("odd-header.bmp"),
        QByteArray::fromBase64(
            "Qk0iAAAAAAAAABoAAAAAAAAAGgABPQEAGAACAgG2AwAAAAAIAQABPz9CTVEAAAAAAAAARgAAACgAAAAEAAAAAgAA"));
    // A header size the reader takes for the short layout (16-bit fields, no compression):
    // 4 × 100 at 24 bits, cut off after a few bytes whose long-layout reading is no known kind.
    WriteFile(QStringLiteral("short-layout-cut.bmp"), [] {
        QByteArray bytes(38, '\0');
        uchar* b = reinterpret_cast<uchar*>(bytes.data());
        b[0] = 'B';
        b[1] = 'M';
        qToLittleEndian<quint32>(quint32(bytes.size()), b + 2);
        qToLittleEndian<quint32>(26, b + 10);
        qToLittleEndian<quint32>(0, b + 14);
        qToLittleEndian<quint16>(4, b + 18);
        qToLittleEndian<quint16>(100, b + 20);
        qToLittleEndian<quint16>(1, b + 22);
        qToLittleEndian<quint16>(24, b + 24);
        qToLittleEndian<quint32>(0xFFFFFFFF, b + 30);
        return bytes;
    }());
    // Pixels the reader looks for past the file's end: after a header longer than the file
    // (the offset field pointing before it), or after a palette the offset field points into.
    WriteFile(QStringLiteral("pixels-after-header.bmp"), [] {
        QByteArray bytes(26 + 2 * 12, '\0');
        uchar* b = reinterpret_cast<uchar*>(bytes.data());
        b[0] = 'B';
        b[1] = 'M';
        qToLittleEndian<quint32>(200, b + 14);
        qToLittleEndian<quint16>(4, b + 18);
        qToLittleEndian<quint16>(2, b + 20);
        qToLittleEndian<quint16>(1, b + 22);
        qToLittleEndian<quint16>(24, b + 24);
        return bytes;
    }());
    WriteFile(QStringLiteral("pixels-after-palette.bmp"), [] {
        QByteArray bytes(14 + 40 + 256 * 4 + 4, '\0'); // one of two rows after the palette
        uchar* b = reinterpret_cast<uchar*>(bytes.data());
        b[0] = 'B';
        b[1] = 'M';
        qToLittleEndian<quint32>(quint32(bytes.size()), b + 2);
        qToLittleEndian<quint32>(54, b + 10);
        qToLittleEndian<quint32>(40, b + 14);
        qToLittleEndian<qint32>(4, b + 18);
        qToLittleEndian<qint32>(2, b + 22);
        qToLittleEndian<quint16>(1, b + 26);
        qToLittleEndian<quint16>(8, b + 28);
        return bytes;
    }());
    // Run-length data cut off before its end-of-bitmap code, or running past the last row.
    const QByteArray rows8("\x04\x01\x00\x00\x04\x00", 6);
    const QByteArray rows4("\x04\x11\x00\x00\x04\x00", 6);
    WriteFile(QStringLiteral("rle8-cut.bmp"), RunLengthBmp(8, rows8));
    WriteFile(QStringLiteral("rle4-cut.bmp"), RunLengthBmp(4, rows4));
    WriteFile(QStringLiteral("rle8-cut-in-pixels.bmp"), RunLengthBmp(8, QByteArray("\x00\x04\x01\x01", 4)));
    WriteFile(QStringLiteral("rle8-cut-in-jump.bmp"), RunLengthBmp(8, QByteArray("\x00\x02\x01", 3)));
    WriteFile(QStringLiteral("rle8-third-row.bmp"),
              RunLengthBmp(8, rows8 + QByteArray("\x00\x00\x04\x01\x00\x01", 6)));
    WriteFile(QStringLiteral("rle8-wide-row.bmp"), RunLengthBmp(8, QByteArray("\x05\x01\x00\x01", 4)));
    // Longer than any run-length stream of its size needs (jumps that go nowhere): a file that
    // size could be gigabytes, and is not read whole.
    WriteFile(
        QStringLiteral("rle8-padded.bmp"),
        RunLengthBmp(8, QByteArray("\x00\x02\x00\x00", 4).repeated(8) + rows8 + QByteArray("\x00\x01", 2)));
    // Not regular files in the maps folder: a pipe would block the reader for ever, and a name
    // may not lead out of the folder.
    ASSERT_EQ(::mkfifo(QFile::encodeName(MapsPath(QStringLiteral("pipe.bmp"))).constData(), 0600), 0);
    {
        QFile outside(m_workDir.FilePath(QStringLiteral("outside.bmp")));
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        outside.write(good);
    }
    for (const char* name : {"pipe.bmp", "PIPE.BMP"})
        ASSERT_EQ(emap::FindMapFile(config::MapsFolder(), QString::fromLatin1(name)), QString()) << name;
    for (const char* name : {"missing.bmp",
                             "rle-huge.bmp",
                             "garbage.bmp",
                             "empty.bmp",
                             "truncated.bmp",
                             "header-only.bmp",
                             "huge.bmp",
                             "wide.bmp",
                             "plan.png.bmp",
                             "odd-header.bmp",
                             "short-layout-cut.bmp",
                             "pixels-after-header.bmp",
                             "pixels-after-palette.bmp",
                             "",
                             "rle8-cut.bmp",
                             "rle4-cut.bmp",
                             "rle8-cut-in-pixels.bmp",
                             "rle8-cut-in-jump.bmp",
                             "rle8-third-row.bmp",
                             "rle8-wide-row.bmp",
                             "rle8-padded.bmp",
                             "pipe.bmp",
                             "PIPE.BMP",
                             "../outside.bmp",
                             "../OUTSIDE.bmp"})
        EXPECT_TRUE(emap::LoadMapImage(QString::fromLatin1(name)).isNull()) << name;
}

TEST_F(MapImageTest, RunLengthBitmapsWithTheirEndCodeAreRead)
{
    // Bottom row white, top row black; the end-of-line before the end-of-bitmap is optional.
    WriteFile(QStringLiteral("rle8.bmp"), RunLengthBmp(8, QByteArray("\x04\x01\x00\x00\x04\x00\x00\x01", 8)));
    WriteFile(QStringLiteral("rle4.bmp"),
              RunLengthBmp(4, QByteArray("\x04\x11\x00\x00\x00\x04\x00\x00\x00\x00\x00\x01", 12)));
    // A jump one pixel right over the top row's first pixel, which stays undefined.
    WriteFile(QStringLiteral("rle8-jump.bmp"),
              RunLengthBmp(8, QByteArray("\x04\x01\x00\x00\x00\x02\x01\x00\x03\x00\x00\x01", 12)));
    for (const char* name : {"rle8.bmp", "rle4.bmp", "rle8-jump.bmp"}) {
        const QImage image = emap::LoadMapImage(QString::fromLatin1(name));
        ASSERT_EQ(image.size(), QSize(4, 2)) << name;
        EXPECT_EQ(image.pixel(3, 1), qRgb(255, 255, 255)) << name;
        EXPECT_EQ(image.pixel(3, 0), qRgb(0, 0, 0)) << name;
    }
}

// Ordinary bitmaps of every layout the reader takes, each ending right after its last row: the
// completeness check must find their pixels where the reader does, not further on.
TEST_F(MapImageTest, EveryLayoutEndingAfterItsLastRowIsRead)
{
    struct Layout
    {
        const char* name;
        int infoSize;
        int bits;
        quint32 compression;
        int coloursUsed;
        bool topDown;
    };
    const Layout layouts[] = {
        {"8-bit, full palette", 40, 8, 0, 0, false},
        {"8-bit, 3 colours", 40, 8, 0, 3, false},
        {"4-bit", 40, 4, 0, 0, false},
        {"1-bit", 40, 1, 0, 0, false},
        {"core 8-bit", 12, 8, 0, 0, false},
        {"core 24-bit", 12, 24, 0, 0, false},
        {"16-bit", 40, 16, 0, 0, false},
        {"24-bit top-down", 40, 24, 0, 0, true},
        {"32-bit masks after header", 40, 32, 3, 0, false},
        {"16-bit masks after header", 40, 16, 3, 0, false},
        {"32-bit masks in a v4 header", 108, 32, 3, 0, false},
        {"16-bit masks in a v5 header", 124, 16, 3, 0, false},
    };
    constexpr int kWidth = 5;
    constexpr int kHeight = 3;
    for (const Layout& layout : layouts) {
        const int colours =
            layout.bits <= 8 ? (layout.coloursUsed ? layout.coloursUsed : 1 << layout.bits) : 0;
        const int masks = layout.compression == 3 && layout.infoSize < 108 ? 12 : 0;
        const int offset = 14 + layout.infoSize + masks + colours * (layout.infoSize == 12 ? 3 : 4);
        const int stride = (kWidth * layout.bits + 31) / 32 * 4;
        QByteArray bytes(offset + stride * kHeight, '\0');
        uchar* b = reinterpret_cast<uchar*>(bytes.data());
        b[0] = 'B';
        b[1] = 'M';
        qToLittleEndian<quint32>(quint32(bytes.size()), b + 2);
        qToLittleEndian<quint32>(quint32(offset), b + 10);
        qToLittleEndian<quint32>(quint32(layout.infoSize), b + 14);
        if (layout.infoSize == 12) {
            qToLittleEndian<quint16>(kWidth, b + 18);
            qToLittleEndian<quint16>(kHeight, b + 20);
            qToLittleEndian<quint16>(1, b + 22);
            qToLittleEndian<quint16>(quint16(layout.bits), b + 24);
        } else {
            qToLittleEndian<qint32>(kWidth, b + 18);
            qToLittleEndian<qint32>(layout.topDown ? -kHeight : kHeight, b + 22);
            qToLittleEndian<quint16>(1, b + 26);
            qToLittleEndian<quint16>(quint16(layout.bits), b + 28);
            qToLittleEndian<quint32>(layout.compression, b + 30);
            qToLittleEndian<quint32>(quint32(stride * kHeight), b + 34);
            qToLittleEndian<quint32>(quint32(layout.coloursUsed), b + 46);
            if (layout.compression == 3) {
                const quint32 red = layout.bits == 16 ? 0xF800 : 0xFF0000;
                const quint32 green = layout.bits == 16 ? 0x07E0 : 0xFF00;
                const quint32 blue = layout.bits == 16 ? 0x001F : 0xFF;
                qToLittleEndian<quint32>(red, b + 54);
                qToLittleEndian<quint32>(green, b + 58);
                qToLittleEndian<quint32>(blue, b + 62);
            }
        }
        const QString name = QStringLiteral("layout.bmp");
        WriteFile(name, bytes);
        EXPECT_EQ(emap::LoadMapImage(name).size(), QSize(kWidth, kHeight)) << layout.name;
        // One byte short of its last row: no bitmap.
        WriteFile(name, bytes.left(bytes.size() - 1));
        EXPECT_TRUE(emap::LoadMapImage(name).isNull()) << layout.name << ", cut";
    }
}

TEST_F(MapImageTest, OnlyRegularFilesInsideTheMapsFolderAreFound)
{
    const QByteArray bmp = BmpBytes(maptest::PlanImage(8, 8));
    WriteFile(QStringLiteral("hall.bmp"), bmp);
    ASSERT_TRUE(QDir(config::MapsFolder()).mkdir(QStringLiteral("floors")));
    WriteFile(QStringLiteral("floors/one.bmp"), bmp);
    QFile outside(m_workDir.FilePath(QStringLiteral("outside.bmp")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(bmp);
    outside.close();
    ASSERT_TRUE(QFile::link(QStringLiteral("hall.bmp"), MapsPath(QStringLiteral("hall-link.bmp"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("../outside.bmp"), MapsPath(QStringLiteral("out-link.bmp"))));
    ASSERT_TRUE(QDir(config::MapsFolder()).mkdir(QStringLiteral("folder.bmp")));
    struct Case
    {
        const char* name;
        const char* found; // below the maps folder; "" for none
    };
    const Case cases[] = {
        {"hall.bmp", "hall.bmp"},
        {"floors/one.bmp", "floors/one.bmp"},
        {"floors/../hall.bmp", "floors/../hall.bmp"},
        {"hall-link.bmp", "hall-link.bmp"}, // a link to a file inside
        {"HALL-LINK.BMP", "hall-link.bmp"},
        {"out-link.bmp", ""}, // a link out of the folder
        {"OUT-LINK.bmp", ""},
        {"../outside.bmp", ""},
        {"../OUTSIDE.BMP", ""},
        {"folder.bmp", ""},
        {"..", ""},
    };
    for (const Case& c : cases) {
        const QString found = c.found[0] ? MapsPath(QString::fromLatin1(c.found)) : QString();
        EXPECT_EQ(emap::FindMapFile(config::MapsFolder(), QString::fromLatin1(c.name)), found) << c.name;
    }
}

} // namespace
