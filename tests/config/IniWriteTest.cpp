#include "IniTestFixture.h"
#include "config/IniDocument.h"
#include "config/IniStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <unistd.h>

namespace {

using config::IniFile;

class IniWrite : public IniTest
{
protected:
    QStringList IniFolderEntries() const
    {
        return QDir(m_workDir.FilePath(QStringLiteral("ini")))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

TEST_F(IniWrite, CreatesFileSectionAndKeyAsNeeded)
{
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

TEST_F(IniWrite, WritingAKeyAgainLeavesOneEntryWithTheLastValue)
{
    const QString map = QStringLiteral("First Floor");
    config::WriteText(IniFile::Camera, map, QStringLiteral("Gate|3"), QStringLiteral("100|200|-1|-1"));
    config::WriteText(IniFile::Camera, map, QStringLiteral("Lobby|0"), QStringLiteral("1|2|-1|-1"));
    config::WriteText(IniFile::Camera, map, QStringLiteral("Gate|3"), QStringLiteral("300|400|-1|-1"));
    config::WriteText(IniFile::Camera, map, QStringLiteral("gate|3"), QStringLiteral("500|600|-1|-1"));
    EXPECT_EQ(config::ReadSection(IniFile::Camera, map),
              (QStringList{"Gate|3=500|600|-1|-1", "Lobby|0=1|2|-1|-1"}));
}

TEST_F(IniWrite, KeepsTheRestOfTheFileAsItWas)
{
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
    config::WriteText(IniFile::Address, QStringLiteral("Lobby"), QStringLiteral("ACCOUNT"),
                      QStringLiteral("admin"));
    config::WriteText(IniFile::Address, QStringLiteral("Empty"), QStringLiteral("ENABLED"),
                      QStringLiteral("0"));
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
    EXPECT_EQ(config::ReadText(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("IMAGE")), QString());

    // A map added again under a deleted name gets a fresh section.
    config::WriteText(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("ENABLED"), QStringLiteral("1"));
    EXPECT_EQ(config::ListSections(IniFile::Map), (QStringList{"Yard", "hall", "Hall"}));
    EXPECT_EQ(config::ReadSection(IniFile::Map, QStringLiteral("Hall")), QStringList{"ENABLED=1"});

    const QByteArray before = Get(IniFile::Map);
    config::DeleteSection(IniFile::Map, QStringLiteral("Missing"));
    EXPECT_EQ(Get(IniFile::Map), before);
    config::DeleteSection(IniFile::Camera, QStringLiteral("Hall"));
    EXPECT_FALSE(Exists(IniFile::Camera)); // deleting from a missing file creates nothing
}

// One document changed several ways in a row reads each change back, the lines after a
// removed or inserted one included.
TEST(IniDocumentWrite, ADocumentReadsItsOwnChanges)
{
    config::IniDocument document =
        config::IniDocument::FromBytes("[A]\nx=1\n; note\n[B]\ny=2\n[C]\nv=6\n[B]\ny=7\n");
    document.SetValue(QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("3"));
    document.SetValue(QStringLiteral("A"), QStringLiteral("z"), QStringLiteral("4"));
    document.SetValue(QStringLiteral("D"), QStringLiteral("w"), QStringLiteral("5"));
    EXPECT_TRUE(document.RemoveSection(QStringLiteral("B")));
    document.SetValue(QStringLiteral("C"), QStringLiteral("u"), QStringLiteral("8"));
    EXPECT_EQ(document.SectionNames(), QStringList({"A", "C", "D"}));
    EXPECT_EQ(document.SectionEntries(QStringLiteral("A")), QStringList({"x=3", "z=4"}));
    EXPECT_EQ(document.SectionEntries(QStringLiteral("C")), QStringList({"v=6", "u=8"}));
    EXPECT_EQ(document.Value(QStringLiteral("D"), QStringLiteral("W")), QStringLiteral("5"));
    EXPECT_EQ(document.Value(QStringLiteral("B"), QStringLiteral("y")), std::nullopt);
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
        {"[A]\r\nk=1", "[A]\r\nk=2"},                     // no break after the last line
        {"[A]\rk=1\r", "[A]\rk=2\r"},                     // carriage returns only
        {"[A]\r\nk=1\nj=3\r\n", "[A]\r\nk=2\r\nj=3\r\n"}, // mixed: the first break wins
        {"\xef\xbb\xbf[A]\r\nk=1\r\n", "\xef\xbb\xbf[A]\r\nk=2\r\n"},
    };
    for (const auto& c : cases) {
        Put(IniFile::Settings, c.before);
        config::WriteText(IniFile::Settings, QStringLiteral("A"), QStringLiteral("K"), QStringLiteral("2"));
        EXPECT_EQ(Get(IniFile::Settings), c.after);
    }
}

TEST_F(IniWrite, AUtf16FileStaysUtf16)
{
    const QByteArray original = Fixture(QStringLiteral("address_utf16le_bom.ini"));
    Put(IniFile::Address, original);
    config::WriteText(IniFile::Address, QStringLiteral("Lobby"), QStringLiteral("PORT"),
                      QStringLiteral("9001"));

    const QByteArray written = Get(IniFile::Address);
    ASSERT_TRUE(written.startsWith("\xff\xfe"));
    QStringDecoder utf16(QStringConverter::Utf16LE);
    QString expected = utf16(original);
    expected.replace(QStringLiteral("PORT=9000\r\n"), QStringLiteral("PORT=9001\r\n"));
    QStringDecoder utf16Again(QStringConverter::Utf16LE);
    EXPECT_EQ(QString(utf16Again(written)), expected);
}

TEST_F(IniWrite, AnAnsiFileStaysAnsiUntilAValueNeedsMore)
{
    QByteArray expected = Fixture(QStringLiteral("address_crlf_ansi.ini"));
    Put(IniFile::Address, expected);
    config::WriteText(IniFile::Address, QStringLiteral("Yard"), QStringLiteral("PORT"),
                      QStringLiteral("8017"));
    expected.replace(expected.lastIndexOf("PORT=8016"), 9, "PORT=8017");
    EXPECT_EQ(Get(IniFile::Address), expected); // the 0xE9 of "Caf\xe9" is still one byte

    // A character outside the code page turns the file into UTF-8 rather than losing it.
    config::WriteText(IniFile::Address, QStringLiteral("Yard"), QStringLiteral("DESCRIPTION"),
                      QStringLiteral("\u5009\u5eab"));
    EXPECT_TRUE(Get(IniFile::Address).contains(QStringLiteral("Caf\u00e9 entrance").toUtf8()));
    EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Lobby"), QStringLiteral("DESCRIPTION")),
              QStringLiteral("Caf\u00e9 entrance"));
    EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Yard"), QStringLiteral("DESCRIPTION")),
              QStringLiteral("\u5009\u5eab"));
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
    for (const auto& c : cases) {
        Put(IniFile::Address, original);
        config::WriteText(IniFile::Address, c.section, c.key, c.value);
        EXPECT_EQ(Get(IniFile::Address), original)
            << "[" << c.section.toStdString() << "] " << c.key.toStdString() << "=" << c.value.toStdString();
    }
    EXPECT_FALSE(Exists(IniFile::Map));
    config::WriteText(IniFile::Map, QStringLiteral("A\nB"), QStringLiteral("K"), QStringLiteral("V"));
    EXPECT_FALSE(Exists(IniFile::Map));
}

TEST_F(IniWrite, FailedWritesAreSilent)
{
    // A file where the folder belongs stops every write, also for root.
    QDir(m_workDir.FilePath(QStringLiteral("ini"))).removeRecursively();
    QFile blocker(m_workDir.FilePath(QStringLiteral("ini")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    config::WriteText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("ENABLED"),
                      QStringLiteral("1"));
    config::DeleteSection(IniFile::Address, QStringLiteral("Gate"));
    EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("ENABLED")),
              QString());
    EXPECT_EQ(QFileInfo(blocker.fileName()).size(), 0);

    // So does a folder where the file belongs.
    ASSERT_TRUE(blocker.remove());
    ASSERT_TRUE(QDir().mkpath(config::IniPath(IniFile::Map)));
    config::WriteText(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("ENABLED"), QStringLiteral("1"));
    EXPECT_TRUE(QFileInfo(config::IniPath(IniFile::Map)).isDir());
}

TEST_F(IniWrite, LeavesAReadOnlyOrUnreadableFileAlone)
{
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
        ASSERT_TRUE(QFile::setPermissions(path, c.permissions));
        config::WriteText(IniFile::Map, QStringLiteral("Gate"), QStringLiteral("ENABLED"),
                          QStringLiteral("0"));
        config::DeleteSection(IniFile::Map, QStringLiteral("Gate"));
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        EXPECT_EQ(Get(IniFile::Map), original) << c.situation;
    }
}

TEST_F(IniWrite, TheAddressBookIsReadableByItsOwnerOnly)
{
    const auto ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    const QString path = config::IniPath(IniFile::Address);

    config::WriteText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("PASSWORD"),
                      QStringLiteral("1234"));
    EXPECT_EQ(QFileInfo(path).permissions(), ownerOnly) << "created";

    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
    config::WriteText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("ENABLED"),
                      QStringLiteral("1"));
    EXPECT_EQ(QFileInfo(path).permissions(), ownerOnly) << "rewritten";

    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadOther));
    config::DeleteSection(IniFile::Address, QStringLiteral("Gate"));
    EXPECT_EQ(QFileInfo(path).permissions(), ownerOnly) << "section deleted";
    EXPECT_EQ(IniFolderEntries(), QStringList{"address.ini"});
}

} // namespace
