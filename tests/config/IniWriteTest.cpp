/*
 * Tests the writing side of the ini store on real files in the test's ini folder. It covers
 * WriteText, WriteEntries, UpdateEntries and DeleteSection, with ReadText, ReadSection and
 * ListSections reading results back, plus an IniDocument edited in memory. Checks are byte-exact:
 * untouched lines, line breaks, byte order marks and each file's encoding must survive a write,
 * and new files come out as UTF-8 with LF. A refused or failing write must leave the old bytes, no
 * stray file in the folder and no newly created file. FileSizeLimit stands in for a full disk, and
 * inode comparisons tell a replaced file from one left alone.
 */
#include "IniTestFixture.h"
#include "config/IniDocument.h"
#include "config/IniStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using config::IniFile;

class IniWrite : public IniTest
{
protected:
    // A file put in place by a rename gets a new inode.
    static ino_t Inode(IniFile file)
    {
        struct stat status = {};
        // Unlike the IniUpdate helper, a failed stat here is a test failure, because every caller
        // expects the file to exist.
        EXPECT_EQ(::stat(QFile::encodeName(config::IniPath(file)).constData(), &status), 0);
        return status.st_ino;
    }

    // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot
    // would still show.
    QStringList IniFolderEntries() const
    {
        return QDir(m_workDir.FilePath(QStringLiteral("ini")))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

TEST_F(IniWrite, CreatesFileSectionAndKeyAsNeeded)
{
    // Each call reads, changes and writes the file on its own. The expected bytes keep sections
    // and keys in first-written order, so DESCRIPTION lands after IMAGE, not sorted.
    config::WriteText(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("ENABLED"), QStringLiteral("1"));
    config::WriteText(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("IMAGE"),
                      QStringLiteral("hall.bmp"));
    config::WriteText(IniFile::Map, QStringLiteral("Yard"), QStringLiteral("ENABLED"), QStringLiteral("0"));
    config::WriteText(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("DESCRIPTION"),
                      QStringLiteral("\u5927\u5802"));
    // New files are UTF-8 without a byte order mark.
    EXPECT_EQ(Get(IniFile::Map), QStringLiteral("[Hall]\n"
                                                "ENABLED=1\n"
                                                "IMAGE=hall.bmp\n"
                                                "DESCRIPTION=\u5927\u5802\n"
                                                "[Yard]\n"
                                                "ENABLED=0\n")
                                     .toUtf8());
    EXPECT_EQ(IniFolderEntries(), QStringList{"map.ini"}); // no temporary file left behind
}

// A camera key names a DVR, and the address book tells DVRs apart by the exact name: the mark
// writer matches its keys exactly, so "Gate|3" and "GATE|3" are two marks. Ordinary keys keep the
// format's rule, ASCII letters without regard to case.
TEST_F(IniWrite, WritingAKeyAgainLeavesOneEntryWithTheLastValue)
{
    const QString map = QStringLiteral("First Floor");
    const auto exact = config::KeyMatch::Exact;
    const struct
    {
        QString key;
        QString value;
    } marks[] = {{"Gate|3", "100|200|-1|-1"},
                 {"Lobby|0", "1|2|-1|-1"},
                 {"Gate|3", "300|400|-1|-1"},
                 {"GATE|3", "500|600|-1|-1"},
                 {"GATE|3", "700|800|-1|-1"}};
    // With Exact, "GATE|3" is a separate key from "Gate|3". The five writes go: Gate|3=100,
    // Lobby|0, Gate|3 replaced by 300, GATE|3=500 added, then replaced by 700. That leaves three
    // entries, each in its first position with its last value.
    for (const auto& mark : marks)
        EXPECT_TRUE(config::WriteText(IniFile::Camera, map, mark.key, mark.value, exact));
    EXPECT_EQ(config::ReadSection(IniFile::Camera, map),
              (QStringList{"Gate|3=300|400|-1|-1", "Lobby|0=1|2|-1|-1", "GATE|3=700|800|-1|-1"}));

    // Without a match argument, "port" finds "PORT". The line keeps the spelling already in the
    // file and takes 8017, leaving one entry.
    config::WriteText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("PORT"),
                      QStringLiteral("8016"));
    config::WriteText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("port"),
                      QStringLiteral("8017"));
    EXPECT_EQ(config::ReadSection(IniFile::Address, QStringLiteral("Gate")), QStringList{"PORT=8017"});
}

// The address dialog's OK: a section's entries in one replacement of the file, all or none.
TEST_F(IniWrite, WriteEntriesWritesAllOfThemOrNone)
{
    const QByteArray original = "[Gate]\r\nENABLED=0\r\nIP=10.0.0.1\r\n[Yard]\r\nENABLED=0\r\n";
    // PASSWORD starts with a space, so it is written in quotes; the empty DESCRIPTION becomes
    // "DESCRIPTION=".
    const config::IniEntries entries = {{"ENABLED", "1"},    {"IP", "10.0.0.2"},   {"PORT", "8016"},
                                        {"DESCRIPTION", ""}, {"ACCOUNT", "admin"}, {"PASSWORD", " 1234"}};
    Put(IniFile::Address, original);
    // ENABLED and IP are changed where they stand, and the four new keys follow IP before [Yard],
    // all with the file's CRLF.
    EXPECT_TRUE(config::WriteEntries(IniFile::Address, QStringLiteral("Gate"), entries));
    EXPECT_EQ(Get(IniFile::Address), QByteArray("[Gate]\r\nENABLED=1\r\nIP=10.0.0.2\r\nPORT=8016\r\n"
                                                "DESCRIPTION=\r\nACCOUNT=admin\r\nPASSWORD=\" 1234\"\r\n"
                                                "[Yard]\r\nENABLED=0\r\n"));
    // Lobby is not there, so it is appended at the end of the file with just the first two
    // entries.
    EXPECT_TRUE(config::WriteEntries(IniFile::Address, QStringLiteral("Lobby"), entries.mid(0, 2)));
    EXPECT_TRUE(Get(IniFile::Address).endsWith("[Lobby]\r\nENABLED=1\r\nIP=10.0.0.2\r\n"));

    const struct
    {
        const char* what;
        QString section;
        config::IniEntries entries;
    } refused[] = {
        {"a value with a line break", "Gate", entries + config::IniEntries{{"DESCRIPTION", "a\nENABLED=1"}}},
        {"a key with '='", "Gate", config::IniEntries{{"IP", "10.0.0.3"}, {"PASS=WORD", "x"}}},
        {"a section name with ']'", "Ga]te", entries},
    };
    // Each refused case fails as a whole: the valid entries beside the bad one are not written
    // either, and the file keeps its original bytes.
    for (const auto& c : refused) {
        Put(IniFile::Address, original);
        EXPECT_FALSE(config::WriteEntries(IniFile::Address, c.section, c.entries)) << c.what;
        EXPECT_EQ(Get(IniFile::Address), original) << c.what;
    }

    // A disk that fills up while the new file is written.
    Put(IniFile::Address, original);
    {
        // The limit takes the original's size, and the rewritten Gate section is longer, so the
        // new file cannot be written in full. The write must fail and leave the old bytes.
        testsupport::FileSizeLimit full(original.size());
        ASSERT_TRUE(full.IsSet());
        EXPECT_FALSE(config::WriteEntries(IniFile::Address, QStringLiteral("Gate"), entries));
    }
    EXPECT_EQ(Get(IniFile::Address), original);
    // Only address.ini remains: no partly written temporary file is left beside it.
    EXPECT_EQ(IniFolderEntries(), QStringList{"address.ini"});
}

// A hand-made section whose name holds ']' is listed, so it is written into like any other. Only a
// new section is not made under such a name: its header would end at the first ']'.
TEST_F(IniWrite, ASectionThatIsThereIsWrittenIntoWhateverItsName)
{
    const QByteArray book = "[Ga]te]\nENABLED=0\n";
    Put(IniFile::Address, book);
    // The listed name runs to the header's last ']', which is how the writers below find this
    // section.
    ASSERT_EQ(config::ListSections(IniFile::Address), QStringList{"Ga]te"});
    const config::IniEntries entries = {{"ENABLED", "1"}, {"IP", "10.0.0.1"}};
    // All three writers reach the existing section by its listed name and change it in place. That
    // includes CanWrite, which checks names the way WriteEntries does.
    EXPECT_TRUE(config::CanWrite(IniFile::Address, QStringLiteral("Ga]te"), entries));
    EXPECT_TRUE(config::WriteEntries(IniFile::Address, QStringLiteral("Ga]te"), entries));
    EXPECT_TRUE(config::WriteText(IniFile::Address, QStringLiteral("Ga]te"), QStringLiteral("PORT"),
                                  QStringLiteral("80")));
    const QByteArray written = "[Ga]te]\nENABLED=1\nIP=10.0.0.1\nPORT=80\n";
    EXPECT_EQ(Get(IniFile::Address), written);

    // A section that does not exist yet is refused under a name with ']' by every writer, and the
    // bytes stay as written above.
    EXPECT_FALSE(config::CanWrite(IniFile::Address, QStringLiteral("Ya]rd"), entries));
    EXPECT_FALSE(config::WriteEntries(IniFile::Address, QStringLiteral("Ya]rd"), entries));
    EXPECT_FALSE(config::WriteText(IniFile::Address, QStringLiteral("Ya]rd"), QStringLiteral("PORT"),
                                   QStringLiteral("80")));
    EXPECT_EQ(Get(IniFile::Address), written);
}

// A write whose value the file holds already (CLOSE with no box changed) changes nothing, so
// there is nothing to fail: a full disk does not refuse it and the file is not replaced. A line
// that reads as the value, however it is spaced, stays as it is.
TEST_F(IniWrite, AWriteThatChangesNothingWritesNothing)
{
    // ENABLED has spaces around '=', IP ends with a bare LF, and PASSWORD is quoted. Each case
    // must therefore compare values as read, not as raw line text.
    const QByteArray book = "[Gate]\r\nENABLED = 1\r\nIP=10.0.0.1\n[Yard]\r\nPASSWORD=\" 1234\"\r\n";
    const struct
    {
        const char* what;
        std::function<bool()> write;
    } cases[] = {
        {"WriteText",
         [] {
             // "enabled" finds "ENABLED = 1" without regard to case, and its value already reads
             // as 1.
             return config::WriteText(IniFile::Address, "Gate", "enabled", "1");
         }},
        {"WriteEntries",
         [] {
             return config::WriteEntries(IniFile::Address, "Gate", {{"ENABLED", "1"}, {"IP", "10.0.0.1"}});
         }},
        {"WriteEntries, a quoted value",
         [] {
             // The stored quoted value reads as " 1234", so writing " 1234" matches it.
             return config::WriteEntries(IniFile::Address, "Yard", {{"PASSWORD", " 1234"}});
         }},
        {"UpdateEntries",
         [] {
             // Each update is section, key, optional value and new key. The second one renames
             // PASSWORD to itself without a value, so neither update changes anything.
             return config::UpdateEntries(
                 IniFile::Address, {{"Gate", "ENABLED", "1", {}}, {"Yard", "PASSWORD", {}, "PASSWORD"}});
         }},
    };
    for (const auto& c : cases) {
        Put(IniFile::Address, book);
        const ino_t inode = Inode(IniFile::Address);
        {
            // A one-byte limit would stop any real write, so success here shows that nothing was
            // written.
            testsupport::FileSizeLimit full(1);
            ASSERT_TRUE(full.IsSet());
            EXPECT_TRUE(c.write()) << c.what;
        }
        EXPECT_EQ(Get(IniFile::Address), book) << c.what;
        EXPECT_EQ(Inode(IniFile::Address), inode) << c.what; // not replaced
    }
    // A value that differs is written, and needs the room.
    Put(IniFile::Address, book);
    {
        testsupport::FileSizeLimit full(1);
        ASSERT_TRUE(full.IsSet());
        // 0 differs from the stored 1, so this write must go to the disk and fails under the same
        // limit, leaving the book as it was.
        EXPECT_FALSE(config::WriteText(IniFile::Address, "Gate", "ENABLED", "0"));
    }
    EXPECT_EQ(Get(IniFile::Address), book);
}

TEST_F(IniWrite, KeepsTheRestOfTheFileAsItWas)
{
    // Keys come before any section, there are comments and blank lines inside sections, and the
    // last line has no break.
    Put(IniFile::Address, "; written by hand\r\n"
                          "version=2\r\n"
                          "\r\n"
                          "[Lobby]\r\n"
                          "  IP = 192.168.0.20\r\n"
                          "PORT=8016\r\n"
                          "; leads into the next section\r\n"
                          "\r\n"
                          "[Yard]\r\n"
                          "ENABLED=1\r\n"
                          "[Empty]\r\n"
                          "; nothing here\r\n"
                          "[Last]\r\n"
                          "k=v");
    config::WriteText(IniFile::Address, QStringLiteral("Lobby"), QStringLiteral("ip"),
                      QStringLiteral("10.0.0.1"));
    // A new key goes after the section's last entry, PORT, ahead of the comment and blank line
    // that lead into [Yard].
    config::WriteText(IniFile::Address, QStringLiteral("Lobby"), QStringLiteral("ACCOUNT"),
                      QStringLiteral("admin"));
    // [Empty] has no entries, so the new one goes right after its header, before the comment
    // inside it.
    config::WriteText(IniFile::Address, QStringLiteral("Empty"), QStringLiteral("ENABLED"),
                      QStringLiteral("0"));
    // Gate is new and is appended. "k=v" first gets the file's CRLF, and the file again ends
    // without a break, after "ENABLED=1".
    config::WriteText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("ENABLED"),
                      QStringLiteral("1"));
    EXPECT_EQ(Get(IniFile::Address), QByteArray("; written by hand\r\n"
                                                "version=2\r\n"
                                                "\r\n"
                                                "[Lobby]\r\n"
                                                "IP=10.0.0.1\r\n"
                                                "PORT=8016\r\n"
                                                "ACCOUNT=admin\r\n"
                                                "; leads into the next section\r\n"
                                                "\r\n"
                                                "[Yard]\r\n"
                                                "ENABLED=1\r\n"
                                                "[Empty]\r\n"
                                                "ENABLED=0\r\n"
                                                "; nothing here\r\n"
                                                "[Last]\r\n"
                                                "k=v\r\n"
                                                "[Gate]\r\n"
                                                "ENABLED=1"));
}

TEST_F(IniWrite, DeleteSectionRemovesItsLinesAndNothingElse)
{
    // [Hall] appears twice and [hall] once. A comment or blank line belongs to the section above
    // it, so deleting Hall removes both Hall copies with their trailing lines and keeps [hall].
    const QByteArray original = "; maps\n"
                                "[Hall]\n"
                                "ENABLED=1\n"
                                "; about the hall\n"
                                "\n"
                                "[Yard]\n"
                                "ENABLED=1\n"
                                "[Hall]\n"
                                "IMAGE=again.bmp\n"
                                "[hall]\n"
                                "ENABLED=0\n";
    Put(IniFile::Map, original);
    config::DeleteSection(IniFile::Map, QStringLiteral("Hall"));
    EXPECT_EQ(Get(IniFile::Map), QByteArray("; maps\n"
                                            "[Yard]\n"
                                            "ENABLED=1\n"
                                            "[hall]\n"
                                            "ENABLED=0\n"));
    // A missing key reads as an empty QString.
    EXPECT_EQ(config::ReadText(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("IMAGE")), QString());

    // A map added again under a deleted name gets a fresh section.
    config::WriteText(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("ENABLED"), QStringLiteral("1"));
    // The new Hall is appended after [hall], so listing order follows the file.
    EXPECT_EQ(config::ListSections(IniFile::Map), (QStringList{"Yard", "hall", "Hall"}));
    EXPECT_EQ(config::ReadSection(IniFile::Map, QStringLiteral("Hall")), QStringList{"ENABLED=1"});

    const QByteArray before = Get(IniFile::Map);
    // Deleting a section that is not there leaves the bytes unchanged.
    config::DeleteSection(IniFile::Map, QStringLiteral("Missing"));
    EXPECT_EQ(Get(IniFile::Map), before);
    config::DeleteSection(IniFile::Camera, QStringLiteral("Hall"));
    EXPECT_FALSE(Exists(IniFile::Camera)); // deleting from a missing file creates nothing
}

// One document changed several ways in a row reads each change back, the lines after a
// removed or inserted one included.
TEST(IniDocumentWrite, ADocumentReadsItsOwnChanges)
{
    // B appears twice, and "; note" follows A's only entry.
    config::IniDocument document =
        config::IniDocument::FromBytes("[A]\nx=1\n; note\n[B]\ny=2\n[C]\nv=6\n[B]\ny=7\n");
    // "X" finds "x"; the line keeps "x" and takes 3.
    document.SetValue(QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("3"));
    document.SetValue(QStringLiteral("A"), QStringLiteral("z"), QStringLiteral("4"));
    // D is new, so it is appended at the end with LF, the document's only break.
    document.SetValue(QStringLiteral("D"), QStringLiteral("w"), QStringLiteral("5"));
    // Removes both B sections, so no later lookup can find y=7.
    EXPECT_TRUE(document.RemoveSection(QStringLiteral("B")));
    // Runs after lines were removed, so C must still be found at its new position, with u=8 added
    // after v=6.
    document.SetValue(QStringLiteral("C"), QStringLiteral("u"), QStringLiteral("8"));
    EXPECT_EQ(document.SectionNames(), QStringList({"A", "C", "D"}));
    EXPECT_EQ(document.SectionEntries(QStringLiteral("A")), QStringList({"x=3", "z=4"}));
    EXPECT_EQ(document.SectionEntries(QStringLiteral("C")), QStringList({"v=6", "u=8"}));
    // Value also matches keys without regard to case; a removed section's keys read as nullopt.
    EXPECT_EQ(document.Value(QStringLiteral("D"), QStringLiteral("W")), QStringLiteral("5"));
    EXPECT_EQ(document.Value(QStringLiteral("B"), QStringLiteral("y")), std::nullopt);
    // z=4 went after x but before "; note", so the comment stays at the end of A.
    EXPECT_EQ(document.ToBytes(), QByteArray("[A]\nx=3\nz=4\n; note\n[C]\nv=6\nu=8\n[D]\nw=5\n"));
}

TEST_F(IniWrite, KeepsLineBreaksAndByteOrderMark)
{
    const struct
    {
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"[A]\nk=1\n", "[A]\nk=2\n"},
        {"[A]\r\nk=1\r\n", "[A]\r\nk=2\r\n"},
        {"[A]\r\nk=1", "[A]\r\nk=2"},                   // no break after the last line
        {"[A]\rk=1\r", "[A]\rk=2\r"},                   // carriage returns only
        {"[A]\r\nk=1\nj=3\r\n", "[A]\r\nk=2\nj=3\r\n"}, // mixed: a changed line keeps its own
        {"\xef\xbb\xbf[A]\r\nk=1\r\n", "\xef\xbb\xbf[A]\r\nk=2\r\n"},
    };
    for (const auto& c : cases) {
        Put(IniFile::Settings, c.before);
        // "K" matches "k", so only the value changes. The changed line keeps its own break, and a
        // leading mark stays first.
        config::WriteText(IniFile::Settings, QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("2"));
        EXPECT_EQ(Get(IniFile::Settings), c.after);
    }
}

// ASCII text in the code units of a file: one byte each, or UTF-16 in either byte order.
QByteArray Units8(const QByteArray& ascii)
{
    // One byte per character: the bytes are returned unchanged.
    return ascii;
}

QByteArray Units16LE(const QByteArray& ascii)
{
    QStringEncoder encoder(QStringConverter::Utf16LE);
    // fromLatin1 maps each byte to the character with the same value, so each ASCII byte becomes
    // one two-byte code unit in this byte order.
    return encoder(QString::fromLatin1(ascii));
}

QByteArray Units16BE(const QByteArray& ascii)
{
    QStringEncoder encoder(QStringConverter::Utf16BE);
    // The same as Units16LE, with the high byte of each unit first.
    return encoder(QString::fromLatin1(ascii));
}

// One write changes only the line of its entry, or adds one line to its section, or one section at
// the end of the file; every other byte stays as it was, line ends included.
TEST_F(IniWrite, AWriteChangesOnlyWhatItWritesInEveryEncoding)
{
    const QByteArray crlf = "\r\n";
    const QByteArray lf = "\n";
    const struct
    {
        const char* what;
        QByteArray mark;
        // Turns ASCII into the file's code units and is applied to every structural part, line
        // breaks included, but not to the mark.
        QByteArray (*units)(const QByteArray&);
        // DESCRIPTION of [Gate] as stored and as read.
        QByteArray stored;
        QString description;
        // A value written as ACCOUNT, and how the file takes it.
        QString value;
        // How the file stores ACCOUNT's value. A file with an 8-bit code page keeps it. A file
        // with a UTF-8 mark gets UTF-8, even beside a line in an 8-bit code page.
        QByteArray valueUnits;
        // The break after each of the eight lines; the one an added line gets.
        QList<QByteArray> breaks;
        // In "mixed line ends" the eight breaks hold four CRLF against three LF and one empty, so
        // added lines take CRLF. In the 949 mixed case there are five LF against three CRLF, so
        // they take LF.
        QByteArray added;
    } cases[] = {
        {"UTF-8",
         {},
         Units8,
         "\xec\xa0\x95\xeb\xac\xb8",
         "\uc815\ubb38",
         "Caf\u00e9",
         "Caf\xc3\xa9",
         {lf, lf, lf, lf, lf, lf, lf, lf},
         lf},
        {"UTF-8 with a mark, no final break",
         "\xef\xbb\xbf",
         Units8,
         "\xec\xa0\x95\xeb\xac\xb8",
         "\uc815\ubb38",
         "\ub85c\ube44",
         "\xeb\xa1\x9c\xeb\xb9\x84",
         {crlf, crlf, crlf, crlf, crlf, crlf, crlf, ""},
         crlf},
        {"949",
         {},
         Units8,
         "\xc1\xa4\xb9\xae",
         "\uc815\ubb38",
         "\ud6c4\ubb38",
         "\xc8\xc4\xb9\xae",
         {crlf, crlf, crlf, crlf, crlf, crlf, crlf, crlf},
         crlf},
        {"1252, paired accents",
         {},
         Units8,
         "Recep\xe7\xe3o",
         "Recep\u00e7\u00e3o",
         "Gr\u00f6\u00dfe",
         "Gr\xf6\xdf"
         "e",
         {crlf, crlf, crlf, crlf, crlf, crlf, crlf, crlf},
         crlf},
        {"1252, carriage returns only",
         {},
         Units8,
         "Caf\xe9",
         "Caf\u00e9",
         "\u00c5lesund",
         "\xc5lesund",
         {"\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r"},
         "\r"},
        {"UTF-16LE",
         "\xff\xfe",
         Units16LE,
         "\x15\xc8\x38\xbb",
         "\uc815\ubb38",
         "Caf\u00e9",
         Units16LE("Caf\xe9"),
         {crlf, crlf, crlf, crlf, crlf, crlf, crlf, crlf},
         crlf},
        {"UTF-16BE",
         "\xfe\xff",
         Units16BE,
         "\xc8\x15\xbb\x38",
         "\uc815\ubb38",
         "Caf\u00e9",
         Units16BE("Caf\xe9"),
         {lf, lf, lf, lf, lf, lf, lf, ""},
         lf},
        // Edited by hand on two systems: the most common break is the one added lines get.
        {"mixed line ends",
         {},
         Units8,
         "North gate",
         "North gate",
         "admin",
         "admin",
         {crlf, lf, crlf, lf, crlf, crlf, lf, ""},
         crlf},
        {"mixed line ends, 949",
         {},
         Units8,
         "\xc1\xa4\xb9\xae",
         "\uc815\ubb38",
         "admin",
         "admin",
         {lf, crlf, lf, lf, crlf, lf, crlf, lf},
         lf},
        // UTF-8 with a mark and 8-bit text on one line: that line stays as it is, and what is
        // written goes in UTF-8.
        {"mark and 949",
         "\xef\xbb\xbf",
         Units8,
         "\xc1\xa4\xb9\xae",
         "\uc815\ubb38",
         "\ub85c\ube44",
         "\xeb\xa1\x9c\xeb\xb9\x84",
         {crlf, crlf, crlf, crlf, crlf, crlf, crlf, crlf},
         crlf},
        {"mark and 1252",
         "\xef\xbb\xbf",
         Units8,
         "Caf\xe9",
         "Caf\u00e9",
         "Gr\u00f6\u00dfe",
         "Gr\xc3\xb6\xc3\x9f"
         "e",
         {lf, lf, lf, lf, lf, lf, lf, lf},
         lf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // "; site", "[Gate]", "ENABLED=1", "DESCRIPTION=…", "IP=10.0.0.1", "", "[Lobby]", "IP=10.0.0.2"
        QList<QByteArray> lines = {c.units("; site"),      c.units("[Gate]"),
                                   c.units("ENABLED=1"),   c.units("DESCRIPTION=") + c.stored,
                                   c.units("IP=10.0.0.1"), {},
                                   c.units("[Lobby]"),     c.units("IP=10.0.0.2")};
        // Each line gets its own break, so a case can mix breaks and leave the last line without
        // one.
        ASSERT_EQ(c.breaks.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            lines[i] += c.units(c.breaks[i]);
        // The mark is given already as bytes and goes before the first line without passing
        // through units.
        const QByteArray original = c.mark + lines.join();
        const QByteArray added = c.units(c.added);
        const auto withLine = [&](qsizetype index, const QByteArray& line) {
            QList<QByteArray> changed = lines;
            changed.insert(index, line);
            return c.mark + changed.join();
        };
        // What a write at the end does to the last line when it had no break.
        const QByteArray last = c.breaks.back().isEmpty() ? lines.back() + added : lines.back();
        const QByteArray lastBreak = c.breaks.back().isEmpty() ? QByteArray() : added;

        Put(IniFile::Address, original);
        // DESCRIPTION must decode before any write, which shows the reader took the file's
        // encoding correctly.
        EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("DESCRIPTION")),
                  c.description);

        // An entry that is there: its line, its own break.
        EXPECT_TRUE(config::WriteText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("ip"),
                                      QStringLiteral("10.0.0.9")));
        // "ip" matches IP in Gate, so only lines[4] changes, keeping the break it had.
        QList<QByteArray> changed = lines;
        changed[4] = c.units("IP=10.0.0.9" + c.breaks[4]);
        EXPECT_EQ(Get(IniFile::Address), c.mark + changed.join()) << "an entry replaced";

        // A new entry: one line after the section's last entry.
        Put(IniFile::Address, original);
        EXPECT_TRUE(
            config::WriteText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("ACCOUNT"), c.value));
        EXPECT_EQ(Get(IniFile::Address), withLine(5, c.units("ACCOUNT=") + c.valueUnits + added))
            << "an entry added";
        // After the insertion, DESCRIPTION still reads as before, so writing ACCOUNT did not
        // change how the rest of the file decodes.
        EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("ACCOUNT")),
                  c.value);
        EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("DESCRIPTION")),
                  c.description);

        // A new section: at the end.
        Put(IniFile::Address, original);
        // Yard is not in the file, so it goes at the end, as built with last and lastBreak.
        EXPECT_TRUE(config::WriteText(IniFile::Address, QStringLiteral("Yard"), QStringLiteral("ENABLED"),
                                      QStringLiteral("1")));
        changed = lines;
        changed.back() = last;
        EXPECT_EQ(Get(IniFile::Address),
                  c.mark + changed.join() + c.units("[Yard]") + added + c.units("ENABLED=1") + lastBreak)
            << "a section added";

        // Removing a section takes its lines and nothing else.
        config::DeleteSection(IniFile::Address, QStringLiteral("Lobby"));
        // Lobby is lines[6] and lines[7]. The result keeps lines[0] to lines[5] followed by the
        // appended Yard section, whose header now directly follows the blank line.
        EXPECT_EQ(Get(IniFile::Address), c.mark + lines.mid(0, 6).join() + c.units("[Yard]") + added +
                                             c.units("ENABLED=1") + lastBreak)
            << "a section removed";
    }
}

TEST_F(IniWrite, AUtf16FileStaysUtf16)
{
    // A UTF-16LE file with a mark; both files are compared as decoded text, not as raw bytes.
    const QByteArray original = Fixture(QStringLiteral("address_utf16le_bom.ini"));
    Put(IniFile::Address, original);
    config::WriteText(IniFile::Address, QStringLiteral("Lobby"), QStringLiteral("PORT"),
                      QStringLiteral("9001"));

    const QByteArray written = Get(IniFile::Address);
    ASSERT_TRUE(written.startsWith("\xff\xfe"));
    QStringDecoder utf16(QStringConverter::Utf16LE);
    QString expected = utf16(original);
    expected.replace(QStringLiteral("PORT=9000\r\n"), QStringLiteral("PORT=9001\r\n"));
    // A QStringDecoder keeps state between calls, so a fresh one decodes the written bytes exactly
    // as the first decoded the original.
    QStringDecoder utf16Again(QStringConverter::Utf16LE);
    EXPECT_EQ(QString(utf16Again(written)), expected);
}

TEST_F(IniWrite, AnAnsiFileStaysAnsi)
{
    // The fixture is 8-bit text with CRLF breaks, and its last "PORT=8016" is the one in Yard.
    QByteArray expected = Fixture(QStringLiteral("address_crlf_ansi.ini"));
    Put(IniFile::Address, expected);
    EXPECT_TRUE(config::WriteText(IniFile::Address, QStringLiteral("Yard"), QStringLiteral("PORT"),
                                  QStringLiteral("8017")));
    // Replaces the nine bytes of "PORT=8016" at its last position.
    expected.replace(expected.lastIndexOf("PORT=8016"), 9, "PORT=8017");
    EXPECT_EQ(Get(IniFile::Address), expected); // the 0xE9 of "Caf\xe9" is still one byte

    // A character outside the code page would turn "Caf\xe9" into UTF-8: refused, nothing written.
    EXPECT_FALSE(config::WriteText(IniFile::Address, QStringLiteral("Yard"), QStringLiteral("DESCRIPTION"),
                                   QStringLiteral("\u5009\u5eab")));
    // The refused write leaves the bytes, and Lobby's DESCRIPTION still decodes with the file's
    // code page.
    EXPECT_EQ(Get(IniFile::Address), expected);
    EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Lobby"), QStringLiteral("DESCRIPTION")),
              QStringLiteral("Caf\u00e9 entrance"));
}

TEST_F(IniWrite, ValuesReadBackAsWritten)
{
    const struct
    {
        QString value;
        QByteArray line;
    } cases[] = {
        {"plain", "K=plain"},
        {"", "K="},
        {"a=b", "K=a=b"},
        {"  leading", "K=\"  leading\""},
        {"trailing ", "K=\"trailing \""},
        {"\"quoted\"", "K=\"\"quoted\"\""},
        {"\"", "K=\""},
        {"say \"hi\"", "K=say \"hi\""},
        {"; not a comment", "K=; not a comment"},
        {"[not a section]", "K=[not a section]"},
    };
    // Each write replaces the one entry K in a one-section file, so the file is "[S]", the line
    // and LF. Leading or trailing spaces get quotes. A value already wrapped in quotes gets
    // another pair, so reading strips only the outer pair. A lone quote or inner quotes stay bare.
    for (const auto& c : cases) {
        config::WriteText(IniFile::Settings, QStringLiteral("S"), QStringLiteral("K"), c.value);
        EXPECT_EQ(config::ReadText(IniFile::Settings, QStringLiteral("S"), QStringLiteral("K")), c.value);
        EXPECT_EQ(Get(IniFile::Settings), "[S]\n" + c.line + "\n");
    }
}

TEST_F(IniWrite, RefusesNamesAndValuesThatWouldChangeTheFileStructure)
{
    const QByteArray original = "[Gate]\nENABLED=1\n";
    const struct
    {
        QString section;
        QString key;
        QString value;
    } cases[] = {
        {"Evil\n[Gate]", "ENABLED", "0"},
        {"Ev\ril", "ENABLED", "0"},
        {"Evil]x", "ENABLED", "0"},
        {"", "ENABLED", "0"},
        {"  ", "ENABLED", "0"},
        {QString("Ev") + QChar(0) + "il", "ENABLED", "0"},
        {"Gate", "ENABLED\nPASSWORD", "x"},
        {"Gate", "PASS=WORD", "x"},
        {"Gate", "; ENABLED", "0"},
        {"Gate", "[Other]", "0"},
        {"Gate", "", "0"},
        {"Gate", "ENABLED", "0\n[Other]\nENABLED=1"},
        {"Gate", "ENABLED", "0\rPASSWORD=x"},
        {"Gate", "ENABLED", QString("0") + QChar(0) + "x"},
    };
    // Each case starts from the same two-line file and must leave it byte for byte. The cases
    // cover CR, LF, NUL, ']', '=', a leading ';' or '[', and empty or blank names.
    for (const auto& c : cases) {
        Put(IniFile::Address, original);
        config::WriteText(IniFile::Address, c.section, c.key, c.value);
        EXPECT_EQ(Get(IniFile::Address), original)
            << "[" << c.section.toStdString() << "] " << c.key.toStdString() << "=" << c.value.toStdString();
    }
    EXPECT_FALSE(Exists(IniFile::Map));
    // A refused write to a missing file must not create it.
    config::WriteText(IniFile::Map, QStringLiteral("A\nB"), QStringLiteral("K"), QStringLiteral("V"));
    EXPECT_FALSE(Exists(IniFile::Map));
}

TEST_F(IniWrite, FailedWritesAreSilent)
{
    // A file where the folder belongs stops every write, also for root.
    QDir(m_workDir.FilePath(QStringLiteral("ini"))).removeRecursively();
    // A plain file named ini takes the folder's place, so no path inside it can be opened,
    // whatever the permissions.
    QFile blocker(m_workDir.FilePath(QStringLiteral("ini")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    config::WriteText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("ENABLED"),
                      QStringLiteral("1"));
    config::DeleteSection(IniFile::Address, QStringLiteral("Gate"));
    EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("ENABLED")),
              QString());
    // The blocker is still empty, so nothing was written into it.
    EXPECT_EQ(QFileInfo(blocker.fileName()).size(), 0);

    // So does a folder where the file belongs.
    ASSERT_TRUE(blocker.remove());
    // mkpath makes a directory at the very path of the Map file.
    ASSERT_TRUE(QDir().mkpath(config::IniPath(IniFile::Map)));
    config::WriteText(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("ENABLED"), QStringLiteral("1"));
    // The write gives up and leaves the directory in place.
    EXPECT_TRUE(QFileInfo(config::IniPath(IniFile::Map)).isDir());
}

TEST_F(IniWrite, LeavesAReadOnlyOrUnreadableFileAlone)
{
    // Root ignores the permission bits set below, so the checks would not hold.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    const QByteArray original = "[Gate]\nENABLED=1\n";
    const struct
    {
        const char* situation;
        QFileDevice::Permissions permissions;
    } cases[] = {
        {"read-only", QFileDevice::ReadOwner},
        {"unreadable", QFileDevice::WriteOwner},
    };
    for (const auto& c : cases) {
        const QString path = config::IniPath(IniFile::Map);
        QFile::remove(path);
        Put(IniFile::Map, original);
        // Read-only leaves the file unwritable and write-only leaves it unreadable. In both cases,
        // neither the write nor the delete may change it.
        ASSERT_TRUE(QFile::setPermissions(path, c.permissions));
        config::WriteText(IniFile::Map, QStringLiteral("Gate"), QStringLiteral("ENABLED"),
                          QStringLiteral("0"));
        config::DeleteSection(IniFile::Map, QStringLiteral("Gate"));
        // Permissions are restored before Get can read the file and before the next case removes
        // and replaces it.
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        EXPECT_EQ(Get(IniFile::Map), original) << c.situation;
    }
}

TEST_F(IniWrite, TheAddressBookIsReadableByItsOwnerOnly)
{
    // For a file the current user owns, Qt reports the owner and user flags together, so both
    // pairs are expected.
    const auto ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    const QString path = config::IniPath(IniFile::Address);

    config::WriteText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("PASSWORD"),
                      QStringLiteral("1234"));
    // A newly created address book gets owner-only rights.
    EXPECT_EQ(QFileInfo(path).permissions(), ownerOnly) << "created";

    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Rewriting it sets owner-only rights again, dropping read for group and others.
    config::WriteText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("ENABLED"),
                      QStringLiteral("1"));
    EXPECT_EQ(QFileInfo(path).permissions(), ownerOnly) << "rewritten";

    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadOther));
    // A section delete does the same and leaves no temporary file.
    config::DeleteSection(IniFile::Address, QStringLiteral("Gate"));
    EXPECT_EQ(QFileInfo(path).permissions(), ownerOnly) << "section deleted";
    EXPECT_EQ(IniFolderEntries(), QStringList{"address.ini"});
}

} // namespace
