/*
 * Tests the ini store's update operations on real files. UpdateEntries applies several key changes
 * to one file, CanWrite must predict WriteEntries without touching the disk, and DeleteSection
 * reports whether a section is absent afterwards. Each case first restores the file with Put, so
 * cases never see each other's results. Each case then checks the bytes with Get. Where nothing
 * may change, an unchanged inode shows the file was not replaced either.
 */
#include "IniTestFixture.h"
#include "config/IniStore.h"

#include <sys/stat.h>

namespace {

using config::IniFile;

class IniUpdate : public IniTest
{
protected:
    // Returns 0 when stat fails, for example for a missing file.
    static ino_t Inode(IniFile file)
    {
        struct stat status = {};
        return stat(QFile::encodeName(config::IniPath(file)).constData(), &status) == 0 ? status.st_ino : 0;
    }
};

// Mixed line ends, a comment, a hand-made section twice, 949 text and a case-blind mark key.
const QByteArray kCamera = "; marks\r\n"
                           "[Hall]\r\n"
                           "GATE|3=100|200|-1|-1\n"
                           "\xc1\xa4\xb9\xae|0=1|2|-1|-1\r\n" // 정문|0
                           "\r\n"
                           "[Yard]\n"
                           "Gate|1=5|5|-1|-1\r\n"
                           "[Hall]\r\n"
                           "Lobby|2=9|9|-1|-1\r\n";

// Several changes in one replacement of the file, only in sections that are there, every line they
// do not change kept byte for byte; all of them or none.
TEST_F(IniUpdate, UpdateEntriesChangesOnlyItsLinesAllOrNone)
{
    const auto exact = config::KeyMatch::Exact;
    const struct
    {
        const char* what;
        QList<config::IniUpdate> updates;
        config::KeyMatch match;
        bool written;
        QByteArray after; // empty: the file as it was
    } cases[] = {
        {"a key renamed in place, its value and line end kept",
         {{"Hall", "GATE|3", std::nullopt, "Gate|3"}},
         exact,
         true,
         QByteArray(kCamera).replace("GATE|3=100|200", "Gate|3=100|200")},
        {"renamed with a value, and a value beside it",
         {{"Hall", "GATE|3", "7|8|-1|-1", "Gate|3"}, {"Yard", "Gate|1", "6|6|-1|-1", {}}},
         exact,
         true,
         QByteArray(kCamera)
             .replace("GATE|3=100|200|-1|-1\n", "Gate|3=7|8|-1|-1\n")
             .replace("Gate|1=5|5", "Gate|1=6|6")},
        {"a key only matched exactly: added after the section's last entry",
         {{"Hall", "Gate|3", "7|8|-1|-1", {}}},
         exact,
         true,
         QByteArray(kCamera).replace("|0=1|2|-1|-1\r\n", "|0=1|2|-1|-1\r\nGate|3=7|8|-1|-1\r\n")},
        {"the same key without regard to case: its line",
         {{"Hall", "Gate|3", "7|8|-1|-1", {}}},
         config::KeyMatch::AnyCase,
         true,
         QByteArray(kCamera).replace("GATE|3=100|200", "GATE|3=7|8")},
        {"a rename of a missing key with a value: written under the new key",
         {{"Yard", "Lobby|0", "3|3|-1|-1", "LOBBY|0"}},
         exact,
         true,
         QByteArray(kCamera).replace("Gate|1=5|5|-1|-1\r\n", "Gate|1=5|5|-1|-1\r\nLOBBY|0=3|3|-1|-1\r\n")},
        {"a section that is gone is not brought back, the others are written",
         {{"Roof", "Gate|0", "1|1|-1|-1", {}}, {"Yard", "Gate|1", "6|6|-1|-1", {}}},
         exact,
         true,
         QByteArray(kCamera).replace("Gate|1=5|5", "Gate|1=6|6")},
        {"nothing left to change: true, nothing written",
         {{"Roof", "Gate|0", "1|1|-1|-1", {}}, {"Hall", "Missing|0", std::nullopt, "Other|0"}},
         exact,
         true,
         {}},
        {"one value the code page cannot hold: none written",
         {{"Yard", "Gate|1", "6|6|-1|-1", {}}, {"Hall", "GATE|3", "Caf\u00e9", {}}},
         exact,
         false,
         {}},
        {"one change the format cannot hold: none written",
         {{"Yard", "Gate|1", "6|6|-1|-1", {}}, {"Hall", "GATE|3", std::nullopt, "A=B"}},
         exact,
         false,
         {}},
    };
    // Every case starts from kCamera again, so a refused or empty update shows as bytes equal to
    // kCamera and as the inode Put left.
    for (const auto& c : cases) {
        Put(IniFile::Camera, kCamera);
        const ino_t before = Inode(IniFile::Camera);
        EXPECT_EQ(config::UpdateEntries(IniFile::Camera, c.updates, c.match), c.written) << c.what;
        // An empty expected value means the file must still equal kCamera byte for byte.
        EXPECT_EQ(Get(IniFile::Camera), c.after.isEmpty() ? kCamera : c.after) << c.what;
        // Put truncates in place, so the inode stays the same unless the store put a new file
        // there; a case that changes nothing must not do that.
        if (c.after.isEmpty()) {
            EXPECT_EQ(Inode(IniFile::Camera), before) << c.what << ": the file was replaced";
        }
    }
    // A missing file has no section to change: nothing is created.
    EXPECT_TRUE(config::UpdateEntries(IniFile::Map, {{"Hall", "ENABLED", "1", {}}}));
    EXPECT_FALSE(Exists(IniFile::Map));
}

// CanWrite answers what WriteEntries then does, and writes nothing itself.
TEST_F(IniUpdate, CanWriteAnswersAsWriteEntriesDoes)
{
    // A book whose only non-ASCII text is two-byte code page text, in one section name.
    const QByteArray korean = "[\xc1\xa4\xb9\xae]\r\nIP=10.0.0.1\r\n[Yard]\r\nIP=10.0.0.2\r\n";
    // Split so that "B" is not read as part of the hex escape. Per the cases below, how the two
    // high bytes of the first header read depends on whether the rest of the file keeps it in the
    // two-byte code page.
    const QByteArray capitals = "[A\xc0\xcc"
                                "B]\r\nIP=10.0.0.1\r\n[\xc1\xa4\xb9\xae]\r\nIP=10.0.0.2\r\n";
    // The same first header, but here the only other non-ASCII text is a DESCRIPTION value, which
    // the over-typed cases replace.
    const QByteArray overTyped = "[A\xc0\xcc"
                                 "B]\r\nDESCRIPTION=\xc1\xa4\xb9\xae\r\n";
    const struct
    {
        const char* what;
        QByteArray book; // empty: no file
        QString section;
        config::IniEntries entries;
        bool writes;
    } cases[] = {
        {"no file", {}, "Gate", {{"IP", "10.0.0.1"}, {"DESCRIPTION", "Caf\u00e9 \U0001F4F7"}}, true},
        {"a Korean book, Korean values",
         korean,
         "Yard",
         {{"DESCRIPTION", "\ub85c\ube44"}, {"PORT", "1"}},
         true},
        {"a Korean book, a new Korean section", korean, "\ub85c\ube44", {{"IP", "10.0.0.3"}}, true},
        {"a Korean book, one Western value",
         korean,
         "Yard",
         {{"PORT", "1"}, {"DESCRIPTION", "Caf\u00e9"}},
         false},
        {"a line break", korean, "Yard", {{"DESCRIPTION", "a\nENABLED=1"}}, false},
        {"an empty section name", korean, "", {{"IP", "1"}}, false},
        // A write beside the site's only Hangul keeps it, and A이B reads as before.
        {"beside the only Hangul", capitals, "\uc815\ubb38", {{"IP", "1"}}, true},
        // Over it, A이B would read AÀÌB; Hangul over it keeps the site Korean.
        {"the only Hangul over-typed", overTyped, "A\uc774B", {{"DESCRIPTION", "Gate"}}, false},
        {"the only Hangul over-typed with Hangul",
         overTyped,
         "A\uc774B",
         {{"DESCRIPTION", "\ud6c4\ubb38"}},
         true},
        {"a Western book, Western values",
         "[Caf\xe9]\r\nIP=1\r\n",
         "Yard",
         {{"DESCRIPTION", "Gr\u00f6\u00dfe"}},
         true},
    };
    // An empty book means the Address file must be absent before the calls.
    for (const auto& c : cases) {
        if (c.book.isEmpty())
            QFile::remove(config::IniPath(IniFile::Address));
        else
            Put(IniFile::Address, c.book);
        // CanWrite goes first and must leave both the bytes and the file's existence as they were,
        // which the next two checks confirm.
        EXPECT_EQ(config::CanWrite(IniFile::Address, c.section, c.entries), c.writes) << c.what;
        EXPECT_EQ(Get(IniFile::Address), c.book) << c.what; // asking writes nothing
        EXPECT_EQ(Exists(IniFile::Address), !c.book.isEmpty()) << c.what;
        // WriteEntries must give the same answer CanWrite gave.
        EXPECT_EQ(config::WriteEntries(IniFile::Address, c.section, c.entries), c.writes) << c.what;
        // Every writing case changes the bytes, so inequality stands for "written". In the no-file
        // case c.book is empty, which is also what Get returns for a missing file, so a refused
        // write there must not create one.
        EXPECT_EQ(Get(IniFile::Address) != c.book, c.writes) << c.what;
    }
}

// DeleteSection says whether the section is gone afterwards.
TEST_F(IniUpdate, DeleteSectionSaysWhetherTheSectionIsGone)
{
    // Split so that "B" is not read as part of the hex escape; the same header as in the CanWrite
    // test.
    const QByteArray capitals("A\xc0\xcc"
                              "B");
    const QByteArray book =
        "[" + capitals + "]\r\nIP=10.0.0.1\r\n[\xc1\xa4\xb9\xae]\r\nIP=10.0.0.2\r\n[Yard]\r\n";
    const struct
    {
        const char* what;
        QString section;
        bool gone;
        QByteArray after;
    } cases[] = {
        {"removed", "Yard", true,
         "[" + capitals + "]\r\nIP=10.0.0.1\r\n[\xc1\xa4\xb9\xae]\r\nIP=10.0.0.2\r\n"},
        {"not there", "Roof", true, book},
        {"not there in this letter case", "YARD", true, book},
        // A이B would read AÀÌB without it.
        {"refused: the site's only Hangul", "\uc815\ubb38", false, book},
    };
    // The book is restored for each case, so a "not there" or refused case shows as an unchanged
    // file.
    for (const auto& c : cases) {
        Put(IniFile::Address, book);
        // gone is true both when the section was removed and when nothing matched. "YARD" leaves
        // [Yard] in place, so section names match with case here.
        EXPECT_EQ(config::DeleteSection(IniFile::Address, c.section), c.gone) << c.what;
        EXPECT_EQ(Get(IniFile::Address), c.after) << c.what;
    }
    // The Hangul elsewhere in the site: removed.
    Put(IniFile::Map, "[\xc8\xc4\xb9\xae]\r\nENABLED=1\r\n");
    // Now other non-ASCII text exists in the Map file, so the same delete that was refused above
    // succeeds.
    EXPECT_TRUE(config::DeleteSection(IniFile::Address, QStringLiteral("\uc815\ubb38")));
    EXPECT_EQ(Get(IniFile::Address), "[" + capitals + "]\r\nIP=10.0.0.1\r\n[Yard]\r\n");

    // A missing Camera file counts as the section already gone.
    EXPECT_TRUE(config::DeleteSection(IniFile::Camera, QStringLiteral("Hall")));
    EXPECT_FALSE(Exists(IniFile::Camera)); // nothing to remove from a missing file, nothing created
}

} // namespace
