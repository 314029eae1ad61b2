/*
 * Exercises the read side of the config store: ReadText, ReadInt, ListSections and ReadSection,
 * each on exact file bytes written through the fixture's Put. The tests cover the profile parsing
 * rules, the 254-character value cap, leading-number integer parsing, and the fixed buffer sizes.
 * They also cover missing files and folders, legacy ANSI/CRLF and UTF-16 files, and tightening an
 * address book's mode on read. Notices are sent through a plain function pointer, so they are
 * recorded in static state, and the last test checks that the store's lock is free while the
 * handler runs.
 */
#include "IniTestFixture.h"
#include "config/IniStore.h"

#include <QFile>
#include <sys/stat.h>

namespace {

using config::IniFile;

// Builds a string of count copies of one Latin-1 character, used to reach exact lengths.
QString Repeat(char c, int count)
{
    return QString(count, QLatin1Char(c));
}

// Files are written as UTF-8 bytes, so non-ASCII test text needs encoding before Put.
QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

class IniRead : public IniTest
{};

TEST_F(IniRead, ReadTextFindsValuesTheWayThePrivateProfileFormatDoes)
{
    // One line per parsing rule; each case below asks for one of them.
    Put(IniFile::Address, Utf8(QStringLiteral("top=before any section\n"
                                              "[Lobby]\n"
                                              "  IP = 192.168.0.20   \n"
                                              "Port=8016\n"
                                              "QUOTED = \"  padded  \"\n"
                                              "HALFQUOTE=\"open\n"
                                              "EQUALS=a=b=c\n"
                                              "EMPTY=\n"
                                              "; COMMENTED=1\n"
                                              "noequals\n"
                                              "=no key\n"
                                              "\u00c9TAT=accented\n"
                                              "[lobby]\n"
                                              "IP=10.0.0.99\n"
                                              "[ Spaced Name ]\n"
                                              "key=spaced\n"
                                              "[Dup]\n"
                                              "k=first\n"
                                              "[Dup]\n"
                                              "k=second\n"
                                              "other=only in the second\n"
                                              "[Bracket] ; trailing text\n"
                                              "k=v\n")));
    const struct
    {
        QString section;
        QString key;
        QString expected;
    } cases[] = {
        {"Lobby", "IP", "192.168.0.20"},
        {"Lobby", "ip", "192.168.0.20"},   // keys ignore ASCII case
        {"Lobby", " IP ", "192.168.0.20"}, // blanks around the asked name too
        {"Lobby", "PORT", "8016"},
        {"lobby", "IP", "10.0.0.99"}, // sections are DVR identities: exact
        {"LOBBY", "IP", ""},
        {"Lobby", "QUOTED", "  padded  "}, // enclosing quotes dropped, inside kept
        {"Lobby", "HALFQUOTE", "\"open"},
        {"Lobby", "EQUALS", "a=b=c"}, // split at the first '='
        {"Lobby", "EMPTY", ""},
        {"Lobby", "COMMENTED", ""},
        {"Lobby", "; COMMENTED", ""},
        {"Lobby", "noequals", ""},
        {"Lobby", "top", ""}, // lines before the first section belong to none
        {"Lobby", "\u00c9TAT", "accented"},
        {"Lobby", "\u00e9tat", ""}, // only ASCII letters fold
        {"Spaced Name", "key", "spaced"},
        {"Dup", "k", "first"}, // the first of two equal sections
        {"Dup", "other", ""},
        {"Bracket", "k", "v"},
        {"Missing", "IP", ""},
        {"Lobby", "Missing", ""},
    };
    // On failure, the streamed section and key identify which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(config::ReadText(IniFile::Address, c.section, c.key), c.expected)
            << "[" << c.section.toStdString() << "] " << c.key.toStdString();
}

TEST_F(IniRead, ReadTextReturnsAtMost254Characters)
{
    // Takes two of the 254 units, so it tests where the cut lands.
    const QString camera = QStringLiteral("\U0001F4F7"); // two UTF-16 code units
    const struct
    {
        QString stored;
        QString expected;
    } cases[] = {
        {Repeat('a', 253), Repeat('a', 253)},
        {Repeat('a', 254), Repeat('a', 254)},
        {Repeat('a', 255), Repeat('a', 254)},
        {Repeat('a', 300), Repeat('a', 254)},
        {'"' + Repeat('q', 254) + '"', Repeat('q', 254)}, // quotes are dropped before the cut
        {Repeat('a', 252) + camera, Repeat('a', 252) + camera},
        {Repeat('a', 253) + camera, Repeat('a', 253)}, // never half a character
    };
    for (const auto& c : cases) {
        // Each case rewrites the whole file, so cases cannot affect one another.
        Put(IniFile::Settings, Utf8(QStringLiteral("[S]\nK=") + c.stored + QStringLiteral("\n")));
        EXPECT_EQ(config::ReadText(IniFile::Settings, QStringLiteral("S"), QStringLiteral("K")), c.expected)
            << "stored length " << c.stored.size();
    }
}

TEST_F(IniRead, ReadIntTakesTheLeadingDecimalNumber)
{
    // Optional sign, then decimal digits up to the first non-digit. "0x10" stops at 'x' giving 0;
    // "+-1" has no digit after its sign; values outside int, like 2147483648, fall back to the
    // default. The minimum is written as -2147483647 - 1 because the literal 2147483648 does not
    // fit an int.
    const struct
    {
        const char* stored; // null: no such key
        int expected;       // with the default 7
    } cases[] = {
        {"1", 1},
        {"0", 0},
        {"-7", -7},
        {"+5", 5},
        {"8016", 8016},
        {"12abc", 12},
        {"3 4", 3},
        {"\"  42\"", 42}, // blanks inside quotes are skipped like the platform does
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"abc", 7},
        {"", 7},
        {"-", 7},
        {"+-1", 7},
        {"0x10", 0},
        {"2147483648", 7},
        {"99999999999999999999", 7},
        {nullptr, 7},
    };
    for (const auto& c : cases) {
        // The section always exists, so the null case tests a missing key, not a missing section.
        QByteArray file = "[DVR]\nIP=10.0.0.1\n";
        if (c.stored)
            file += QByteArray("PORT=") + c.stored + "\n";
        Put(IniFile::Address, file);
        EXPECT_EQ(config::ReadInt(IniFile::Address, QStringLiteral("DVR"), QStringLiteral("PORT"), 7),
                  c.expected)
            << (c.stored ? c.stored : "(missing)");
    }
}

TEST_F(IniRead, ADvrWithoutEnabledCountsAsDisabled)
{
    Put(IniFile::Address, "[Gate]\nIP=10.0.0.1\nPORT=8016\n");
    // No ENABLED key, so the caller's default of 0 is what comes back.
    EXPECT_EQ(config::ReadInt(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("ENABLED"), 0), 0);
}

TEST_F(IniRead, MissingFilesAndFoldersReadAsEmpty)
{
    auto expectEmpty = [](const char* situation) {
        SCOPED_TRACE(situation);
        EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("IP")),
                  QString());
        EXPECT_EQ(config::ReadInt(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("PORT"), 0), 0);
        EXPECT_TRUE(config::ListSections(IniFile::Address).isEmpty());
        EXPECT_TRUE(config::ReadSection(IniFile::Address, QStringLiteral("Gate")).isEmpty());
    };
    expectEmpty("no file");
    // A file with no bytes at all.
    Put(IniFile::Address, QByteArray());
    expectEmpty("empty file");
    // Removing the folder removes the file with it.
    QDir(m_workDir.FilePath(QStringLiteral("ini"))).removeRecursively();
    expectEmpty("no folder");
    // A regular file named ini stands where the folder should be.
    QFile blocker(m_workDir.FilePath(QStringLiteral("ini")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    expectEmpty("a file where the folder belongs");
}

TEST_F(IniRead, SectionsAndEntriesComeInFileOrder)
{
    // Comments, a blank line, a stray line without '=', a quoted value, a repeated section, an
    // empty section and an empty name "[]".
    Put(IniFile::Camera, "; marks per map\n"
                         "[Second Floor]\n"
                         "Gate|3=10|20|-1|-1\n"
                         "  Lobby|0 = 500|500|-1|-1  \n"
                         "; a comment inside\n"
                         "\n"
                         "stray line\n"
                         "Yard|15=\"1000|0|-1|-1\"\n"
                         "[Basement]\n"
                         "[Second Floor]\n"
                         "Late|1=1|1|-1|-1\n"
                         "[Attic]\n"
                         "[]\n");
    // The repeated section is listed once, the empty Basement is still listed, and "[]" yields no
    // name.
    EXPECT_EQ(config::ListSections(IniFile::Camera), (QStringList{"Second Floor", "Basement", "Attic"}));
    // Entries as "key=value", trimmed, quotes as they stand; comments and stray lines are not entries.
    EXPECT_EQ(config::ReadSection(IniFile::Camera, QStringLiteral("Second Floor")),
              (QStringList{"Gate|3=10|20|-1|-1", "Lobby|0=500|500|-1|-1", "Yard|15=\"1000|0|-1|-1\""}));
    EXPECT_TRUE(config::ReadSection(IniFile::Camera, QStringLiteral("Basement")).isEmpty());
    // Section names are matched exactly, so a different case finds nothing.
    EXPECT_TRUE(config::ReadSection(IniFile::Camera, QStringLiteral("second floor")).isEmpty());
}

// The buffers hold each string with a terminator plus a final terminator: 8191 and 32767 characters
// for the strings and their terminators. A string that does not fit whole is left out, and so is
// everything after it.
TEST_F(IniRead, ListSectionsStopsAtTheFirstNameThatDoesNotFit)
{
    const struct
    {
        int lastLength;
        bool lastListed;
    } cases[] = {{9, true}, {10, false}};
    for (const auto& c : cases) {
        QStringList names;
        QByteArray file;
        for (int i = 0; i < 81; ++i) // 81 names of 100 characters take 8181 of the 8191
            names << QStringLiteral("S%1").arg(i, 99, 10, QLatin1Char('0'));
        // 8181 + 9 + 1 = 8191 fits exactly; a 10-character name would need 8192.
        names << Repeat('z', c.lastLength);
        for (const QString& name : names)
            file += "[" + name.toUtf8() + "]\nk=v\n";
        file += "[x]\n"; // would fit, but comes after a name that did not
        Put(IniFile::Map, file);

        const QStringList listed = config::ListSections(IniFile::Map);
        if (c.lastListed) {
            EXPECT_EQ(listed, names);
        } else {
            // Only the too-long name is dropped here; "[x]" was never in names.
            names.removeLast();
            EXPECT_EQ(listed, names);
        }
    }
}

TEST_F(IniRead, ReadSectionStopsAtTheFirstEntryThatDoesNotFit)
{
    const struct
    {
        int lastLength;
        bool lastListed;
    } cases[] = {{66, true}, {67, false}};
    for (const auto& c : cases) {
        QStringList entries;
        for (int i = 0; i < 100; ++i) // 100 lines of 326 characters take 32700 of the 32767
            entries << QStringLiteral("K%1=").arg(i, 3, 10, QLatin1Char('0')) + Repeat('v', 321);
        // A 66-character line needs 67 with its terminator, reaching 32767 exactly; a 67-character
        // line needs 32768 and does not fit.
        entries << QStringLiteral("L=") + Repeat('w', c.lastLength - 2);
        entries << QStringLiteral("M=1");
        Put(IniFile::Camera, "[Map]\n" + entries.join(QLatin1Char('\n')).toUtf8() + "\n");

        const QStringList read = config::ReadSection(IniFile::Camera, QStringLiteral("Map"));
        // M=1 never fits: it follows either a line that filled the buffer exactly or one that was
        // left out.
        entries.removeLast();
        if (!c.lastListed)
            entries.removeLast();
        EXPECT_EQ(read, entries);
    }
}

TEST_F(IniRead, ReadsAnAnsiFileWithCrLfFromTheOriginalPlatform)
{
    Put(IniFile::Address, Fixture(QStringLiteral("address_crlf_ansi.ini")));
    EXPECT_EQ(config::ListSections(IniFile::Address), (QStringList{"Lobby", "Yard"}));
    EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Lobby"), QStringLiteral("DESCRIPTION")),
              QStringLiteral("Caf\u00e9 entrance"));
    EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Lobby"), QStringLiteral("IP")),
              QStringLiteral("192.168.0.20"));
    EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Lobby"), QStringLiteral("PASSWORD")),
              QStringLiteral("  spaced "));
    EXPECT_EQ(config::ReadInt(IniFile::Address, QStringLiteral("Lobby"), QStringLiteral("PORT"), 0), 8016);
    // The file stores the key as "enabled", so this also shows keys folding case; ReadSection
    // below returns it as stored.
    EXPECT_EQ(config::ReadInt(IniFile::Address, QStringLiteral("Yard"), QStringLiteral("ENABLED"), 1), 0);
    EXPECT_EQ(config::ReadSection(IniFile::Address, QStringLiteral("Yard")),
              (QStringList{"enabled=0", "IP=192.168.0.21", "PORT=8016"}));
}

// Function-local static so RecordNotice, a captureless function passed as a pointer, has somewhere
// to record.
QStringList& Notices()
{
    static QStringList notices;
    return notices;
}

void RecordNotice(const QString& text)
{
    Notices().append(text);
}

// A book copied in by hand keeps the mode it came with; it holds passwords, so the first read
// makes it its owner's only, and says so once. Other files and modes are left alone.
TEST_F(IniRead, AnAddressBookOthersCanReadIsMadePrivateWhenRead)
{
    // Keeps the handler that was set before, so it can be restored when the test ends.
    const auto previous = config::SetNoticeHandler(&RecordNotice);
    const QString path = config::IniPath(IniFile::Address);
    const QByteArray pathBytes = QFile::encodeName(path);
    const struct
    {
        mode_t mode;
        mode_t after;
    } cases[] = {{0644, 0600}, {0640, 0600}, {0604, 0600}, {0660, 0600},
                 {0444, 0400}, {0600, 0600}, {0400, 0400}};
    for (const auto& c : cases) {
        Notices().clear();
        Put(IniFile::Address, "[Gate]\nPASSWORD=1234\n");
        ASSERT_EQ(chmod(pathBytes.constData(), c.mode), 0);
        EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("PASSWORD")),
                  QStringLiteral("1234"));
        // A second read after tightening must not add another notice, which the size check below
        // confirms.
        EXPECT_EQ(config::ListSections(IniFile::Address), QStringList{"Gate"});
        struct stat status = {};
        ASSERT_EQ(stat(pathBytes.constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.after) << std::oct << c.mode;
        const bool tightened = c.after != c.mode;
        ASSERT_EQ(Notices().size(), tightened ? 1 : 0) << std::oct << c.mode;
        if (tightened) {
            // The notice names the file, so the message shows which path was changed.
            EXPECT_TRUE(Notices().front().contains(path)) << Notices().front().toStdString();
        }
    }

    Notices().clear();
    Put(IniFile::Map, "[Hall]\nENABLED=1\n");
    const QByteArray mapPath = QFile::encodeName(config::IniPath(IniFile::Map));
    // The map file holds no passwords; its 0644 must survive a read with no notice.
    ASSERT_EQ(chmod(mapPath.constData(), 0644), 0);
    EXPECT_EQ(config::ListSections(IniFile::Map), QStringList{"Hall"});
    struct stat status = {};
    ASSERT_EQ(stat(mapPath.constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, mode_t(0644));
    EXPECT_TRUE(Notices().isEmpty());
    config::SetNoticeHandler(previous);
}

// How often the handler was told, and how often the store's lock was free then.
int g_told = 0;
int g_toldUnlocked = 0;

// Records, at the moment of the call, whether the store's lock is free.
void CheckTheStoreIsUnlocked(const QString&)
{
    ++g_told;
    if (config::detail::StoreLockIsFree())
        ++g_toldUnlocked;
}

// The handler is told once the store's lock is released: the trace it stands for may take its
// time, and the store answers other threads meanwhile.
TEST_F(IniRead, ANoticeIsToldWithTheStoreUnlocked)
{
    const auto previous = config::SetNoticeHandler(&CheckTheStoreIsUnlocked);
    Put(IniFile::Address, "[Gate]\nPASSWORD=1234\n");
    ASSERT_EQ(chmod(QFile::encodeName(config::IniPath(IniFile::Address)).constData(), 0644), 0);
    g_told = 0;
    g_toldUnlocked = 0;
    EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Gate"), QStringLiteral("PASSWORD")),
              QStringLiteral("1234"));
    config::SetNoticeHandler(previous);
    // Told exactly once, and the lock was free that one time.
    EXPECT_EQ(g_told, 1);
    EXPECT_EQ(g_toldUnlocked, 1);
}

TEST_F(IniRead, ReadsAUtf16FileWithByteOrderMark)
{
    // A UTF-16 little-endian file with a byte order mark, with a non-Latin section name and a
    // description that includes a surrogate pair.
    Put(IniFile::Address, Fixture(QStringLiteral("address_utf16le_bom.ini")));
    const QString store = QStringLiteral("\u5009\u5eab");
    EXPECT_EQ(config::ListSections(IniFile::Address), (QStringList{"Lobby", store}));
    EXPECT_EQ(config::ReadText(IniFile::Address, QStringLiteral("Lobby"), QStringLiteral("DESCRIPTION")),
              QStringLiteral("\u5927\u5802 \u00e9\u00e8 \U0001F4F7"));
    EXPECT_EQ(config::ReadInt(IniFile::Address, QStringLiteral("Lobby"), QStringLiteral("PORT"), 0), 9000);
    EXPECT_EQ(config::ReadSection(IniFile::Address, store), (QStringList{"ENABLED=1", "IP=10.0.0.6"}));
}

} // namespace
