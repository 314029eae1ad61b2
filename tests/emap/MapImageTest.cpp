#include "emap/MapImage.h"

#include "MapTestSupport.h"
#include "config/IniFile.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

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
    for (const char* name : {"missing.bmp", "rle-huge.bmp", "garbage.bmp", "empty.bmp", "truncated.bmp",
                             "header-only.bmp", "huge.bmp", "wide.bmp", "plan.png.bmp", ""})
        EXPECT_TRUE(emap::LoadMapImage(QString::fromLatin1(name)).isNull()) << name;
}

} // namespace
