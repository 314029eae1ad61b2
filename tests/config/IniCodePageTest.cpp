#include "IniTestFixture.h"
#include "config/IniStore.h"

namespace {

using config::IniFile;

// 8-bit files of the original platform are in the Korean code page 949. The fixtures
// address_cp949.ini and camera_cp949.ini were made with iconv from their ".utf8.ini" twins.
class IniCodePage : public IniTest
{};

// "후문" and "똠" in code page 949; the second is one of the syllables only the Windows table has.
const QByteArray kBackDoor949("\xc8\xc4\xb9\xae");
const QByteArray kTtom949("\x8c\x63");

TEST_F(IniCodePage, AKoreanFileReadsLikeItsUtf8Twin)
{
    for (const IniFile file : {IniFile::Address, IniFile::Camera}) {
        const QString name = file == IniFile::Address ? QStringLiteral("address") : QStringLiteral("camera");
        Put(file, Fixture(name + QStringLiteral("_cp949.utf8.ini")));
        const QStringList sections = config::ListSections(file);
        QList<QStringList> entries;
        for (const QString& section : sections)
            entries << config::ReadSection(file, section);

        Put(file, Fixture(name + QStringLiteral("_cp949.ini")));
        EXPECT_EQ(config::ListSections(file), sections) << name.toStdString();
        for (qsizetype i = 0; i < sections.size(); ++i)
            EXPECT_EQ(config::ReadSection(file, sections[i]), entries[i]) << name.toStdString();
    }
    // Names and values in Korean, among them the syllables of the Windows table.
    EXPECT_EQ(config::ListSections(IniFile::Address), (QStringList{"정문", "주차장", "Lobby"}));
    EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("정문"), QStringLiteral("DESCRIPTION")),
              QStringLiteral("정문 앞 똠방각하"));
    EXPECT_EQ(config::ReadSection(IniFile::Camera, QStringLiteral("1층")),
              (QStringList{"정문|0=500|400|-1|-1", "주차장|3=120|880|-1|-1"}));
}

TEST_F(IniCodePage, AWriteChangesOnlyItsOwnLineAndKeepsTheCodePage)
{
    const QByteArray original = Fixture(QStringLiteral("address_cp949.ini"));
    const struct
    {
        const char* what;
        QString section;
        QString key;
        QString value;
        QByteArray oldLine; // empty: the line is new
        QByteArray newLine;
        QByteArray after; // the line the new one follows
    } cases[] = {
        {"a Korean value",
         "주차장",
         "DESCRIPTION",
         "후문",
         "DESCRIPTION=\xc1\xf6\xc7\xcf \xc1\xd6\xc2\xf7\xc0\xe5\r\n",
         "DESCRIPTION=" + kBackDoor949 + "\r\n",
         {}},
        {"an ASCII value", "Lobby", "ENABLED", "1", "ENABLED=0\r\n", "ENABLED=1\r\n", {}},
        {"a new key", "정문", "NOTE", "똠", {}, "NOTE=" + kTtom949 + "\r\n", "PASSWORD=1234\r\n"},
    };
    for (const auto& c : cases) {
        Put(IniFile::Address, original);
        config::WriteText(IniFile::Address, c.section, c.key, c.value);
        QByteArray expected = original;
        if (c.oldLine.isEmpty())
            expected.insert(expected.indexOf(c.after) + c.after.size(), c.newLine);
        else
            expected.replace(expected.indexOf(c.oldLine), c.oldLine.size(), c.newLine);
        EXPECT_EQ(Get(IniFile::Address), expected) << c.what;
    }

    // A new section in Korean is written in the file's code page too.
    Put(IniFile::Address, original);
    config::WriteText(IniFile::Address, QStringLiteral("후문"), QStringLiteral("ENABLED"),
                      QStringLiteral("1"));
    EXPECT_EQ(Get(IniFile::Address), original + "[" + kBackDoor949 + "]\r\nENABLED=1\r\n");
    config::DeleteSection(IniFile::Address, QStringLiteral("후문"));
    EXPECT_EQ(Get(IniFile::Address), original);
}

TEST_F(IniCodePage, EachFileIsReadAndWrittenInTheEncodingItCameIn)
{
    const struct
    {
        const char* what;
        QByteArray before;
        QString value;    // of [A] K
        QByteArray after; // once K is written as `written`
        QString written = QStringLiteral("x");
    } cases[] = {
        {"ASCII", "[A]\nK=v\n", "v", "[A]\nK=x\n"},
        {"UTF-8 Korean", "[A]\nK=\xed\x9b\x84\n", "후", "[A]\nK=x\n"},
        // Valid UTF-8 wins over code page 949 where both fit: "ġ" rather than "치".
        {"UTF-8 that is also valid 949", "[A]\nK=\xc4\xa1\n", "\u0121", "[A]\nK=x\n"},
        {"949 Korean", "[A]\nK=\xc8\xc4\n[B]\nL=\xc8\xc4\n", "후", "[A]\nK=x\n[B]\nL=\xc8\xc4\n"},
        // A syllable only the Windows table has, among common ones ("후문").
        {"949, Windows syllable", "[A]\nK=\x8c\x63\n[B]\nL=\xc8\xc4\xb9\xae\n", "똠",
         "[A]\nK=x\n[B]\nL=\xc8\xc4\xb9\xae\n"},
        // Not valid in 949 either (0xE9 before a blank): read as Windows-1252, written back as it was.
        {"Windows-1252", "[A]\nK=\xe9 \n[B]\nL=\xe9 \n", "\u00e9", "[A]\nK=x\n[B]\nL=\xe9 \n"},
        // Also valid 949 ("\xc5l" and "\xb0C" are rare syllables), but with no common Korean
        // syllable: Windows-1252, and a Western value keeps it so.
        {"Windows-1252 that is also valid 949",
         "[A]\nK=20\xb0"
         "C\n[\xc5lesund]\nL=\xc5l\n",
         "20\u00b0C", "[A]\nK=caf\xe9\n[\xc5lesund]\nL=\xc5l\n", "caf\u00e9"},
        // An accented pair that is a common syllable, outnumbered by the rare ones.
        {"Windows-1252, mostly rare 949", "[A]\nK=\xc7\xe0\n[B]\nL=\xc5l \xc4lv \xc1lt\n", "\u00c7\u00e0",
         "[A]\nK=x\n[B]\nL=\xc5l \xc4lv \xc1lt\n"},
    };
    for (const auto& c : cases) {
        Put(IniFile::Settings, c.before);
        EXPECT_EQ(config::ReadText(IniFile::Settings, QStringLiteral("A"), QStringLiteral("K")), c.value)
            << c.what;
        config::WriteText(IniFile::Settings, QStringLiteral("A"), QStringLiteral("K"), c.written);
        EXPECT_EQ(Get(IniFile::Settings), c.after) << c.what;
    }
}

TEST_F(IniCodePage, AValueTheCodePageCannotHoldTurnsTheFileIntoUtf8)
{
    Put(IniFile::Camera, Fixture(QStringLiteral("camera_cp949.ini")));
    config::WriteText(IniFile::Camera, QStringLiteral("옥상"), QStringLiteral("Lobby|2"),
                      QStringLiteral("\U0001F4F7"));
    QByteArray expected = Fixture(QStringLiteral("camera_cp949.utf8.ini"));
    expected += QStringLiteral("Lobby|2=\U0001F4F7\r\n").toUtf8();
    EXPECT_EQ(Get(IniFile::Camera), expected);
}

// What a caller checks before writing, so that a file of the original platform stays in its code
// page rather than turning into UTF-8.
TEST_F(IniCodePage, CanHoldTellsWhetherTheTextFitsTheFilesEncoding)
{
    const QByteArray korean = Fixture(QStringLiteral("address_cp949.ini"));
    const QByteArray western("[A]\nK=\xe9 \n");
    const struct
    {
        const char* what;
        QByteArray file; // empty: no file
        QString text;
        bool holds;
    } cases[] = {
        {"no file", {}, "Caf\u00e9 \U0001F4F7", true},
        {"UTF-8", "[A]\nK=\xed\x9b\x84\n", "Caf\u00e9 \U0001F4F7", true},
        {"ASCII", "[A]\nK=v\n", "\ud6c4\ubb38", true},
        {"949, Korean", korean, "\ud6c4\ubb38 \ub620", true},
        {"949, accented", korean, "Caf\u00e9", false},
        {"949, emoji", korean, "\U0001F4F7", false},
        {"1252, accented", western, "Caf\u00e9 \u00c5", true},
        {"1252, Korean", western, "\ud6c4\ubb38", false},
    };
    for (const auto& c : cases) {
        if (c.file.isEmpty())
            QFile::remove(config::IniPath(IniFile::Address));
        else
            Put(IniFile::Address, c.file);
        EXPECT_EQ(config::CanHold(IniFile::Address, c.text), c.holds) << c.what;
        EXPECT_EQ(Get(IniFile::Address), c.file) << c.what; // asking writes nothing
    }
}

} // namespace
