#include "config/CameraMarks.h"

#include "IniTestFixture.h"
#include "config/IniStore.h"

namespace {

using config::IniFile;

class CameraMarks : public IniTest
{};

// A mark finds its DVR among every DVR of the address book, also those the section listing leaves
// out when their names no longer fit its buffer.
TEST_F(CameraMarks, AMarkFindsItsDvrBeyondTheListingsBuffer)
{
    QByteArray book;
    for (int i = 0; i < 82; ++i) // 82 names of 100 characters: more than the listing holds
        book += "[" + QStringLiteral("DVR %1").arg(i, 96, 10, QLatin1Char('0')).toUtf8() + "]\nENABLED=1\n";
    book += "[Gate]\nENABLED=1\n";
    Put(IniFile::Address, book);
    ASSERT_FALSE(config::ListSections(IniFile::Address).contains(QStringLiteral("Gate")));

    // A key written in other letter case, as the original platform matched names.
    Put(IniFile::Camera, "[Hall]\nGATE|3=100|200|-1|-1\n");
    const QList<config::CameraEntry> marks = config::ReadMarks(QStringLiteral("Hall"));
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.front().dvrName, QStringLiteral("Gate"));

    // Moving it updates its own line rather than adding a second mark for the channel.
    EXPECT_TRUE(config::WriteMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 3, 500, 600));
    EXPECT_EQ(config::ReadSection(IniFile::Camera, QStringLiteral("Hall")).size(), 1);
    const QList<config::CameraEntry> moved = config::ReadMarks(QStringLiteral("Hall"));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.front().dvrName, QStringLiteral("Gate"));
    EXPECT_EQ(moved.front().x, 500);
    EXPECT_EQ(moved.front().y, 600);
}

// A map's marks are all read, also those beyond the section listing's buffer (300 lines of about
// 120 characters before the last one).
TEST_F(CameraMarks, EveryMarkOfAMapIsReadBeyondTheSectionBuffer)
{
    Put(IniFile::Address, "[Gate]\nENABLED=1\n");
    QByteArray marks = "[Hall]\n";
    for (int i = 0; i < 300; ++i)
        marks += QStringLiteral("DVR %1|0=1|2|-1|-1\n").arg(i, 100, 10, QLatin1Char('0')).toUtf8();
    marks += "GATE|3=100|200|-1|-1\n";
    Put(IniFile::Camera, marks);
    ASSERT_LT(config::ReadSection(IniFile::Camera, QStringLiteral("Hall")).size(), 300);

    const QList<config::CameraEntry> read = config::ReadMarks(QStringLiteral("Hall"));
    ASSERT_EQ(read.size(), 301);
    EXPECT_EQ(read.back().dvrName, QStringLiteral("Gate"));
    EXPECT_EQ(read.back().channel, 3);

    // Moving it updates its own line, under its DVR's exact name, rather than adding a second one.
    EXPECT_TRUE(config::WriteMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 3, 500, 600));
    marks.replace("GATE|3=100|200|-1|-1", "Gate|3=500|600|-1|-1");
    EXPECT_EQ(Get(IniFile::Camera), marks);
}

} // namespace
