#include "IniTestFixture.h"
#include "config/CameraMarks.h"
#include "config/IniStore.h"

#include <QFile>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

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
        // 0xFF is a character of one byte in 949: the syllables after it still pair up.
        {"949 after a one-byte character", "[A]\nK=\xff\xc1\xa4\xb9\xae\n", "\uf8f7\uc815\ubb38",
         "[A]\nK=x\n"},
        // Not valid in 949 either (0xE9 before a blank): read as Windows-1252, written back as it was.
        {"Windows-1252", "[A]\nK=\xe9 \n[B]\nL=\xe9 \n", "\u00e9", "[A]\nK=x\n[B]\nL=\xe9 \n"},
        // Also valid 949 ("\xc5l" and "\xb0C" are rare syllables), but with no common Korean
        // syllable: Windows-1252, and a Western value keeps it so.
        {"Windows-1252 that is also valid 949",
         "[A]\nK=20\xb0"
         "C\n[\xc5lesund]\nL=\xc5l\n",
         "20\u00b0C", "[A]\nK=caf\xe9\n[\xc5lesund]\nL=\xc5l\n", "caf\u00e9"},
        // Accented capitals that pair up as a common syllable inside a word of capitals, beside
        // rare syllables.
        {"Windows-1252, capitals and rare 949", "[A]\nK=A\xc7\xc3O\n[B]\nL=\xc5l \xc4lv \xc1lt\n",
         "A\u00c7\u00c3O", "[A]\nK=x\n[B]\nL=\xc5l \xc4lv \xc1lt\n"},
        // A syllable that pairs up by chance does not outweigh three Western words...
        {"Windows-1252, one syllable among rare ones", "[A]\nK=\xc7\xe0\n[B]\nL=\xc5l \xc4lv \xc1lt\n",
         "\u00c7\u00e0", "[A]\nK=x\n[B]\nL=\xc5l \xc4lv \xc1lt\n"},
        // ...while Korean text, Hangul throughout, outweighs a rare syllable; a Korean value keeps it so.
        {"949, syllables beside a rare one", "[A]\nK=\xc7\xe0\xc8\xc4\n[B]\nL=\xc5l\n", "\ud589\ud6c4",
         "[A]\nK=\xc8\xc4\xb9\xae\n[B]\nL=\xc5l\n", "\ud6c4\ubb38"},
        // A line that 949 cannot read (UTF-8 "5€") leaves the lines after it to be read in 949
        // still: 치킨 (C4 A1 C5 B2, valid UTF-8 too) is read and written as Korean below it.
        {"949 after a line that is not", "[X]\nN=5\xe2\x82\xac\n[A]\nK=\xc4\xa1\xc5\xb2\n[B]\nL=\xc8\xc4\n",
         "\uce58\ud0a8", "[X]\nN=5\xe2\x82\xac\n[A]\nK=x\n[B]\nL=\xc8\xc4\n"},
        {"949 written after a line that is not", "[X]\nN=5\xe2\x82\xac\n[A]\nK=v\n[B]\nL=\xc8\xc4\n", "v",
         "[X]\nN=5\xe2\x82\xac\n[A]\nK=\xc4\xa1\xc5\xb2\n[B]\nL=\xc8\xc4\n", "\uce58\ud0a8"},
    };
    for (const auto& c : cases) {
        Put(IniFile::Settings, c.before);
        EXPECT_EQ(config::ReadText(IniFile::Settings, QStringLiteral("A"), QStringLiteral("K")), c.value)
            << c.what;
        config::WriteText(IniFile::Settings, QStringLiteral("A"), QStringLiteral("K"), c.written);
        EXPECT_EQ(Get(IniFile::Settings), c.after) << c.what;
    }
}

// An 8-bit file is Korean when it holds any Hangul syllable of the common table. Western letters
// that happen to pair up read as Hanja, as rare syllables with an ASCII second byte, or as a pair of
// accented capitals inside a word of capitals; such a file is Windows-1252. Hanja, symbols and
// Latin letters around a Korean name do not outweigh its Hangul. A name reads the same in the
// address book, as a section and a value, and in camera.ini, as a mark's DVR.
TEST_F(IniCodePage, WesternNamesAreNotTakenForKoreanNorKoreanForWestern)
{
    const QByteArray gate949("\xc1\xa4\xb9\xae"); // 정문
    const struct
    {
        const char* what;
        QByteArray name;
        QString text;
        QByteArray description = {}; // the name's when empty
        QString descriptionText = {};
        QByteArray map = "Hall"; // camera.ini's section
    } cases[] = {
        {"Recepção", "Recep\xe7\xe3o", "Recep\u00e7\u00e3o"},
        {"Größe",
         "Gr\xf6\xdf"
         "e",
         "Gr\u00f6\u00dfe"},
        {"Straße",
         "Stra\xdf"
         "e",
         "Stra\u00dfe"},
        {"Ålesund", "\xc5lesund", "\u00c5lesund"},
        {"20°C beside Recepção",
         "20\xb0"
         "C",
         "20\u00b0C", "Recep\xe7\xe3o", "Recep\u00e7\u00e3o"},
        {"café crème", "caf\xe9 cr\xe8me", "caf\u00e9 cr\u00e8me"},
        {"España",
         "Espa\xf1"
         "a",
         "Espa\u00f1a"},
        {"RECEPÇÃO", "RECEP\xc7\xc3O", "RECEP\u00c7\u00c3O"},
        {"정문", gate949, "\uc815\ubb38"},
        {"주차장", "\xc1\xd6\xc2\xf7\xc0\xe5", "\uc8fc\ucc28\uc7a5"},
        {"로비", "\xb7\xce\xba\xf1", "\ub85c\ube44"},
        {"Korean names in a line",
         "\xc1\xa4\xb9\xae \xc1\xd6\xc2\xf7\xc0\xe5 \xb7\xce\xba\xf1 \xc8\xc4\xb9\xae",
         "\uc815\ubb38 \uc8fc\ucc28\uc7a5 \ub85c\ube44 \ud6c4\ubb38"},
        {"Korean DVR name among ASCII ones", "Lobby \xba\xbb\xb0\xfc", "Lobby \ubcf8\uad00", "Main entrance",
         "Main entrance"},
        // Hangul between Latin letters, the only 8-bit text of both files.
        {"A동B1층",
         "A\xb5\xbf"
         "B1\xc3\xfe",
         "A\ub3d9B1\uce35"},
        {"NVR본관Lobby",
         "NVR\xba\xbb\xb0\xfc"
         "Lobby",
         "NVR\ubcf8\uad00Lobby"},
        {"CCTV정문Cam",
         "CCTV\xc1\xa4\xb9\xae"
         "Cam",
         "CCTV\uc815\ubb38Cam"},
        // "이" reads as the capitals "ÀÌ": between capitals it is Korean only in a Korean file.
        {"이 between capitals in a Korean book",
         "A\xc0\xcc"
         "B",
         "A\uc774B", gate949, "\uc815\ubb38", "1\xc3\xfe"},
        {"로비 with ※ ① → in its description", "\xb7\xce\xba\xf1", "\ub85c\ube44",
         "\xa1\xd8 \xa8\xe7 \xa1\xe6", "\u203b \u2460 \u2192"},
        {"Hanja name in a Korean book", "\xef\xe1\xda\xa6", "\u6b63\u9580", gate949, "\uc815\ubb38", gate949},
        {"Hanja name, Korean with \u203b \u2460 \u2192 in its description", "\xef\xe1\xda\xa6",
         "\u6b63\u9580", gate949 + " \xa1\xd8 \xa8\xe7 \xa1\xe6", "\uc815\ubb38 \u203b \u2460 \u2192",
         "1\xc3\xfe"},
        // A sign opening a word before an accented capital reads as a common syllable in 949.
        {"Recep\u00e7\u00e3o and \u00bf\u00c9l?", "Recep\xe7\xe3o", "Recep\u00e7\u00e3o", "\xbf\xc9l?",
         "\u00bf\u00c9l?"},
        {"\u00bf\u00c9sta es la entrada?", "Entrada", "Entrada", "\xbf\xc9sta es la entrada?",
         "\u00bf\u00c9sta es la entrada?"},
        // camera.ini alone holds only A이B, which would read AÀÌB: the site's code page is the book's.
        {"A\uc774B with \uc815\ubb38 in the book, alone in camera.ini",
         "A\xc0\xcc"
         "B",
         "A\uc774B", gate949, "\uc815\ubb38"},
    };
    for (const auto& c : cases) {
        const QByteArray description = c.description.isEmpty() ? c.name : c.description;
        const QString descriptionText = c.description.isEmpty() ? c.text : c.descriptionText;
        // A book that is ASCII but for this DVR.
        Put(IniFile::Address, "[Gate]\r\nENABLED=1\r\nIP=10.0.0.1\r\nDESCRIPTION=North gate\r\n[" + c.name +
                                  "]\r\nENABLED=1\r\nIP=10.0.0.2\r\nDESCRIPTION=" + description +
                                  "\r\n[Yard]\r\nIP=10.0.0.3\r\n");
        Put(IniFile::Camera, "[" + c.map + "]\r\nGate|0=100|100|-1|-1\r\n" + c.name + "|3=500|400|-1|-1\r\n");
        EXPECT_EQ(config::ListSections(IniFile::Address), (QStringList{"Gate", c.text, "Yard"})) << c.what;
        EXPECT_EQ(config::ReadText(IniFile::Address, c.text, QStringLiteral("DESCRIPTION")), descriptionText)
            << c.what;
        const QString map = config::ListSections(IniFile::Camera).value(0);
        EXPECT_EQ(config::ReadSection(IniFile::Camera, map),
                  (QStringList{"Gate|0=100|100|-1|-1", c.text + QStringLiteral("|3=500|400|-1|-1")}))
            << c.what;
    }
}

// The original platform wrote every file in the machine's code page: the code page is the site's,
// and a name reads the same in every file, also where the file alone would read it otherwise.
TEST_F(IniCodePage, ANameReadsTheSameInEveryFile)
{
    const QByteArray capitals("A\xc0\xcc"
                              "B"); // A이B, "AÀÌB" in Windows-1252
    Put(IniFile::Address, "[" + capitals + "]\r\nIP=10.0.0.1\r\nDESCRIPTION=\xc1\xa4\xb9\xae\r\n");
    Put(IniFile::Camera, "[Hall]\r\n" + capitals + "|3=100|200|-1|-1\r\n");
    EXPECT_EQ(config::ListSections(IniFile::Address), QStringList{"A\uc774B"});
    const QList<config::CameraEntry> marks = config::ReadMarks(QStringLiteral("Hall"));
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.front().dvrName, QStringLiteral("A\uc774B"));

    // A drop moves the mark in its own line, and a new one is written in the site's code page.
    EXPECT_TRUE(config::WriteMark(QStringLiteral("Hall"), QStringLiteral("A\uc774B"), 3, 500, 600));
    EXPECT_TRUE(config::WriteMark(QStringLiteral("Hall"), QStringLiteral("A\uc774B"), 4, 700, 800));
    EXPECT_EQ(Get(IniFile::Camera),
              "[Hall]\r\n" + capitals + "|3=500|600|-1|-1\r\n" + capitals + "|4=700|800|-1|-1\r\n");

    // Map names too: map.ini and camera.ini name a map alike.
    Put(IniFile::Map, "[1\xc3\xfe]\r\nENABLED=1\r\n");
    Put(IniFile::Camera, "[1\xc3\xfe]\r\n" + capitals + "|3=100|200|-1|-1\r\n");
    EXPECT_EQ(config::ListSections(IniFile::Map), QStringList{"1\uce35"});
    EXPECT_EQ(config::ListSections(IniFile::Camera), QStringList{"1\uce35"});
}

// A write or removal in one file that would change the site's code page, and so how another file's
// lines read, is refused and writes nothing; CanHold and CanWrite say so beforehand. The same edit
// is made when the rest of the site keeps the code page.
TEST_F(IniCodePage, AWriteNeverChangesHowAnotherFileReads)
{
    const QByteArray hanja("\xef\xe1\xda\xa6"); // 正門: neither Korean nor Western evidence
    const QByteArray gate("\xc1\xa4\xb9\xae");  // 정문
    const QByteArray book = "[" + hanja + "]\r\nIP=10.0.0.1\r\nDESCRIPTION=" + gate + "\r\n";
    const QByteArray marks = "[Hall]\r\n" + gate + "|0=100|200|-1|-1\r\n";
    const QString hanjaName = QStringLiteral("\u6b63\u9580");
    const config::IniEntries ascii = {{"DESCRIPTION", "Main gate"}};

    // The book's only Hangul over-typed: alone, 正門 would read "ïáÚ¦" then.
    Put(IniFile::Address, book);
    EXPECT_FALSE(config::CanWrite(IniFile::Address, hanjaName, ascii));
    EXPECT_FALSE(config::WriteEntries(IniFile::Address, hanjaName, ascii));
    EXPECT_EQ(Get(IniFile::Address), book);

    // camera.ini's marks keep the site Korean: the edit is made.
    Put(IniFile::Camera, marks);
    EXPECT_TRUE(config::CanWrite(IniFile::Address, hanjaName, ascii));
    EXPECT_TRUE(config::WriteEntries(IniFile::Address, hanjaName, ascii));
    EXPECT_EQ(Get(IniFile::Address), "[" + hanja + "]\r\nIP=10.0.0.1\r\nDESCRIPTION=Main gate\r\n");
    EXPECT_EQ(config::ListSections(IniFile::Address), QStringList{hanjaName});

    // Now the marks hold the site's only Hangul: removing them, or writing over them, is refused.
    const QByteArray edited = Get(IniFile::Address);
    EXPECT_FALSE(config::DeleteSection(IniFile::Camera, QStringLiteral("Hall")));
    EXPECT_FALSE(config::UpdateEntries(IniFile::Camera, {{"Hall", "\uc815\ubb38|0", std::nullopt, "Gate|0"}},
                                       config::KeyMatch::Exact));
    EXPECT_EQ(Get(IniFile::Camera), marks);
    EXPECT_EQ(Get(IniFile::Address), edited);
    // Moving the mark keeps its key: made.
    EXPECT_TRUE(config::CanWrite(IniFile::Camera, QStringLiteral("Hall"), {{"\uc815\ubb38|0", "5|6|-1|-1"}}));
    EXPECT_TRUE(config::WriteText(IniFile::Camera, QStringLiteral("Hall"), QStringLiteral("\uc815\ubb38|0"),
                                  QStringLiteral("5|6|-1|-1"), config::KeyMatch::Exact));
    EXPECT_EQ(Get(IniFile::Camera), "[Hall]\r\n" + gate + "|0=5|6|-1|-1\r\n");
    EXPECT_EQ(config::ListSections(IniFile::Address), QStringList{hanjaName});
}

// Another window or process may change a file at any moment, within the time stamp's resolution
// and to the same size: the next call reads the site as it is.
TEST_F(IniCodePage, AChangeOfAnotherFileIsSeenAtOnce)
{
    Put(IniFile::Camera, "[Hall]\nA\xc0\xcc"
                         "B|3=1|2|-1|-1\n");
    const QByteArray korean("[\xc1\xa4\xb9\xae]\n"); // 정문
    const QByteArray western("[Caf\xe9]\n");         // as long, not valid 949
    ASSERT_EQ(korean.size(), western.size());
    const QStringList asKorean = {"A\uc774B|3=1|2|-1|-1"};
    const QStringList asWestern = {"A\u00c0\u00ccB|3=1|2|-1|-1"};
    for (int i = 0; i < 20; ++i) {
        Put(IniFile::Address, korean);
        ASSERT_EQ(config::ReadSection(IniFile::Camera, QStringLiteral("Hall")), asKorean) << i;
        Put(IniFile::Address, western);
        ASSERT_EQ(config::ReadSection(IniFile::Camera, QStringLiteral("Hall")), asWestern) << i;
    }
}

// Once a file's last change is older than its time stamps' resolution (here: at once), what was read
// of it is trusted while its state (identity, size, time stamps) stays: it is not read again for
// every call. A change of its state is seen at once, even one that keeps the modification time.
TEST_F(IniCodePage, AFileIsTrustedByItsStateOnceItsLastChangeIsOld)
{
    struct TrustEveryState
    {
        qint64 previous = config::detail::SetRacyWindow(0);
        ~TrustEveryState() { config::detail::SetRacyWindow(previous); }
    } trust;
    Put(IniFile::Camera, "[Hall]\nA\xc0\xcc"
                         "B|3=1|2|-1|-1\n");
    const QStringList asKorean = {"A\uc774B|3=1|2|-1|-1"};
    const QStringList asWestern = {"A\u00c0\u00ccB|3=1|2|-1|-1"};
    const QByteArray path = QFile::encodeName(config::IniPath(IniFile::Address));
    const timespec anHourAgo = {time(nullptr) - 3600, 0};
    const timespec times[2] = {anHourAgo, anHourAgo};

    Put(IniFile::Address, "[\xc1\xa4\xb9\xae]\n"); // 정문
    ASSERT_EQ(utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    ASSERT_EQ(config::ReadSection(IniFile::Camera, QStringLiteral("Hall")), asKorean);
    const int reads = config::detail::EvidenceReads();
    EXPECT_EQ(config::ReadSection(IniFile::Camera, QStringLiteral("Hall")), asKorean);
    EXPECT_EQ(config::detail::EvidenceReads(), reads); // trusted, not read again

    // Another size under the same modification time.
    Put(IniFile::Address, "[Caf\xe9s]\n");
    ASSERT_EQ(utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    EXPECT_EQ(config::ReadSection(IniFile::Camera, QStringLiteral("Hall")), asWestern);
}

// An editor saved the book as UTF-8 with a byte order mark; 8-bit names were added later. Each line
// reads in what it was written in.
TEST_F(IniCodePage, AByteOrderMarkedFileReadsItsEightBitLines)
{
    const struct
    {
        const char* what;
        QByteArray line;
        QString text;
    } cases[] = {
        {"949", "\xc1\xa4\xb9\xae", "\uc815\ubb38"},
        {"949 names", "\xc1\xd6\xc2\xf7\xc0\xe5 \xb7\xce\xba\xf1", "\uc8fc\ucc28\uc7a5 \ub85c\ube44"},
        {"1252", "Caf\xe9 cr\xe8me", "Caf\u00e9 cr\u00e8me"},
        {"1252, paired accents", "Recep\xe7\xe3o", "Recep\u00e7\u00e3o"},
    };
    for (const auto& c : cases) {
        const QByteArray original = "\xef\xbb\xbf[Gate]\r\nENABLED=1\r\nDESCRIPTION=" + c.line +
                                    "\r\nNOTE=\xed\x9b\x84\xeb\xac\xb8\r\nIP=10.0.0.1\r\n";
        Put(IniFile::Address, original);
        EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("DESCRIPTION")),
                  c.text)
            << c.what;
        EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("NOTE")),
                  QStringLiteral("\ud6c4\ubb38"))
            << c.what;

        // The first write (CLOSE in the address manager rewrites ENABLED) keeps every other line.
        EXPECT_TRUE(config::WriteText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("ENABLED"),
                                      QStringLiteral("0")));
        QByteArray expected = original;
        expected.replace("ENABLED=1", "ENABLED=0");
        EXPECT_EQ(Get(IniFile::Address), expected) << c.what;
        EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("DESCRIPTION")),
                  c.text)
            << c.what;

        // What the program writes goes in UTF-8, as the mark says.
        EXPECT_TRUE(config::WriteText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("ACCOUNT"),
                                      QStringLiteral("Jos\u00e9 \ub85c\ube44")));
        expected.replace("IP=10.0.0.1", "IP=10.0.0.1\r\nACCOUNT=Jos\xc3\xa9 \xeb\xa1\x9c\xeb\xb9\x84");
        EXPECT_EQ(Get(IniFile::Address), expected) << c.what;
        EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("ACCOUNT")),
                  QStringLiteral("Jos\u00e9 \ub85c\ube44"))
            << c.what;
    }
}

// A value the code page cannot hold would turn the file's 8-bit text into UTF-8: the write is
// refused and the file stays as it was. Only a file that keeps no 8-bit line (the value replaces
// the only one) is written in UTF-8, which its ASCII lines read the same in. So is one whose new
// value's 949 bytes happen to be valid UTF-8 (치킨 is C4 A1 C5 B2, "ġŲ" in UTF-8) and leave no
// 8-bit line behind, unless another file's lines read as Korean only beside this file's Hangul.
TEST_F(IniCodePage, AValueTheCodePageCannotHoldIsRefusedWhileEightBitLinesStay)
{
    const QString chicken = QStringLiteral("\uce58\ud0a8");
    const QByteArray overTheOnlyHangul = "[A]\nK=\xc1\xa4\xb9\xae\n[B]\nL=v\n";
    const QByteArray chickenWritten = "[A]\nK=" + chicken.toUtf8() + "\n[B]\nL=v\n";
    const struct
    {
        const char* what;
        QByteArray address; // the site's other file; empty: none
        QByteArray before;
        QString section;
        QString key;
        QString value;
        QByteArray after; // empty: refused, the file as it was
    } cases[] = {
        {"949, an emoji",
         {},
         Fixture(QStringLiteral("camera_cp949.ini")),
         "옥상",
         "Lobby|2",
         "\U0001F4F7",
         {}},
        {"1252, Korean", {}, "[A]\nK=\xe9 \n[B]\nL=\xe9 \n", "A", "K", "\ud6c4\ubb38", {}},
        {"1252, Korean over the only 8-bit line",
         {},
         "[A]\nK=\xe9 \n[B]\nL=v\n",
         "A",
         "K",
         "\ud6c4\ubb38",
         "[A]\nK=\xed\x9b\x84\xeb\xac\xb8\n[B]\nL=v\n"},
        {"949 that is UTF-8 too, over the only 8-bit line",
         {},
         overTheOnlyHangul,
         "A",
         "K",
         chicken,
         chickenWritten},
        {"the same, Hangul elsewhere in the site", "[" + kBackDoor949 + "]\nIP=1\n", overTheOnlyHangul, "A",
         "K", chicken, chickenWritten},
        {"the same, a name elsewhere that reads as Korean only beside it",
         "[A\xc0\xcc"
         "B]\nIP=1\n",
         overTheOnlyHangul,
         "A",
         "K",
         chicken,
         {}},
    };
    for (const auto& c : cases) {
        if (c.address.isEmpty())
            QFile::remove(config::IniPath(IniFile::Address));
        else
            Put(IniFile::Address, c.address);
        Put(IniFile::Camera, c.before);
        const QStringList book = config::ListSections(IniFile::Address);
        EXPECT_EQ(config::CanWrite(IniFile::Camera, c.section, {{c.key, c.value}}), !c.after.isEmpty())
            << c.what;
        EXPECT_EQ(config::WriteText(IniFile::Camera, c.section, c.key, c.value), !c.after.isEmpty())
            << c.what;
        EXPECT_EQ(Get(IniFile::Camera), c.after.isEmpty() ? c.before : c.after) << c.what;
        if (!c.after.isEmpty()) {
            EXPECT_EQ(config::ReadText(IniFile::Camera, c.section, c.key), c.value) << c.what;
        }
        EXPECT_EQ(config::ListSections(IniFile::Address), book) << c.what; // read as before
    }
}

// Bytes kept as they were can still read differently, since the code page is decided on the whole
// file: a write or a removal that would rename another DVR is refused and leaves the file as it
// was. One that keeps every other line's reading is made.
TEST_F(IniCodePage, AWriteNeverChangesHowOtherLinesRead)
{
    const QByteArray gate("\xc1\xa4\xb9\xae");  // 정문
    const QByteArray hanja("\xef\xe1\xda\xa6"); // 正門
    const QByteArray lobby("\xb7\xce\xba\xf1"); // 로비
    const QByteArray capitals("A\xc0\xcc"
                              "B"); // A이B, "AÀÌB" in Windows-1252
    const QByteArray cctv("CCTV\xc1\xa4\xb9\xae"
                          "Cam"); // CCTV정문Cam
    const struct
    {
        const char* what;
        QByteArray book;
        QString section;
        QString value; // of DESCRIPTION; null: the section is removed
        bool made;
    } cases[] = {
        {"Western symbols beside the only Korean name",
         "[" + gate + "]\r\nIP=10.0.0.1\r\n[Yard]\r\nIP=10.0.0.2\r\n", "Yard",
         "Temp \u00b1"
         "2\u00b0"
         "C \u00d7"
         "3",
         true},
        {"ASCII over the only Hangul, beside a Hanja name",
         "[" + hanja + "]\r\nDESCRIPTION=" + gate + "\r\nIP=10.0.0.1\r\n", "\u6b63\u9580", "Main gate",
         false},
        {"the only Korean DVR removed beside a Hanja one",
         "[" + hanja + "]\r\nIP=10.0.0.1\r\n[" + gate + "]\r\nIP=10.0.0.2\r\n",
         "\uc815\ubb38",
         {},
         false},
        {"the only Korean DVR removed beside A\uc774B",
         "[" + capitals + "]\r\nIP=10.0.0.1\r\n[" + gate + "]\r\nIP=10.0.0.2\r\n",
         "\uc815\ubb38",
         {},
         false},
        {"a Korean DVR removed beside another",
         "[" + cctv + "]\r\nIP=10.0.0.1\r\n[" + gate + "]\r\nIP=10.0.0.2\r\n[" + lobby +
             "]\r\nIP=10.0.0.3\r\n",
         "\uc815\ubb38",
         {},
         true},
        {"a Korean description over another", "[" + capitals + "]\r\nDESCRIPTION=" + gate + "\r\n",
         "A\uc774B", "\ub85c\ube44", true},
    };
    for (const auto& c : cases) {
        Put(IniFile::Address, c.book);
        QStringList names = config::ListSections(IniFile::Address);
        if (!names.contains(c.section)) {
            ADD_FAILURE() << c.what << ": read as " << names.join(QLatin1Char(' ')).toStdString();
            continue;
        }
        if (c.value.isNull()) {
            config::DeleteSection(IniFile::Address, c.section);
            if (c.made)
                names.removeOne(c.section);
        } else {
            EXPECT_EQ(config::WriteText(IniFile::Address, c.section, QStringLiteral("DESCRIPTION"), c.value),
                      c.made)
                << c.what;
        }
        EXPECT_EQ(config::ListSections(IniFile::Address), names) << c.what;
        if (c.made) {
            EXPECT_NE(Get(IniFile::Address), c.book) << c.what;
            if (!c.value.isNull()) {
                EXPECT_EQ(config::ReadText(IniFile::Address, c.section, QStringLiteral("DESCRIPTION")),
                          c.value)
                    << c.what;
            }
        } else {
            EXPECT_EQ(Get(IniFile::Address), c.book) << c.what;
        }
    }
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
        // Accented letters that pair up as 949 characters: still a Western book.
        {"1252, paired accents",
         "[Recep\xe7\xe3o]\nK=Gr\xf6\xdf"
         "e\n",
         "Informa\u00e7\u00e3o", true},
        // Lines the program writes into a byte-order-marked file are UTF-8, whatever its other lines.
        {"UTF-8 mark, 949 line", "\xef\xbb\xbf[A]\nK=\xc1\xa4\xb9\xae\n", "Caf\u00e9 \U0001F4F7", true},
        // The text is tried in the file: Western symbols keep a book Korean, but a Western value
        // whose bytes are a Hangul syllable ("\xb1\xe9") would make a Western book Korean.
        {"949, one Korean name, symbols", "[\xc1\xa4\xb9\xae]\nK=1\n",
         "Temp \u00b1"
         "2\u00b0"
         "C \u00d7"
         "3",
         true},
        // Western values whose bytes pair up as common syllables stay Western in a Western book...
        {"1252, paired accents, \u00b1\u00e9", "[Recep\xe7\xe3o]\nK=1\n", "\u00b1\u00e9", true},
        {"1252, paired accents, \u00bf\u00c9l?", "[Recep\xe7\xe3o]\nK=1\n", "\u00bf\u00c9l?", true},
        // ...but one that reads as Korean throughout would make the book Korean: RECEPÇÃO would
        // read differently.
        {"1252 capitals, a value whose bytes are Korean", "[RECEP\xc7\xc3O]\nK=1\n",
         "\u00c1\u00a4\u00b9\u00ae", false},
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
