/*
 * Checks that IniPath and MapsFolder resolve against whichever ScopedWorkDir is current at each
 * call, and that EnsureFolders creates the ini and maps folders. These tests cover the folders'
 * permission bits, leaving an existing ini folder untouched, and failing when a regular file takes
 * the ini name. Mode reads the permission bits back with stat, so expected values can be compared
 * as octal modes.
 */
#include "config/IniFile.h"

#include "config/IniStore.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using config::IniFile;

TEST(IniFile, PathsFollowTheWorkingDirectoryOnEveryCall)
{
    const struct
    {
        IniFile file;
        const char* relative;
    } cases[] = {{IniFile::Address, "ini/address.ini"},
                 {IniFile::Map, "ini/map.ini"},
                 {IniFile::Camera, "ini/camera.ini"},
                 {IniFile::Settings, "ini/settings.ini"}};

    testsupport::ScopedWorkDir first;
    for (const auto& c : cases)
        EXPECT_EQ(config::IniPath(c.file), first.FilePath(QString::fromLatin1(c.relative)));
    EXPECT_EQ(config::MapsFolder(), first.FilePath(QStringLiteral("maps")));
    {
        // While this inner directory lives, every path follows it; after its scope ends, the final
        // check shows paths point back to first.
        testsupport::ScopedWorkDir second;
        for (const auto& c : cases)
            EXPECT_EQ(config::IniPath(c.file), second.FilePath(QString::fromLatin1(c.relative)));
        EXPECT_EQ(config::MapsFolder(), second.FilePath(QStringLiteral("maps")));
    }
    EXPECT_EQ(config::IniPath(IniFile::Map), first.FilePath(QStringLiteral("ini/map.ini")));
}

TEST(IniFile, EnsureFoldersCreatesMissingFoldersOnce)
{
    testsupport::ScopedWorkDir dir;
    // Without the folder, writes go nowhere and reads are empty.
    config::WriteText(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("ENABLED"), QStringLiteral("1"));
    // WriteText does not create the folder itself, so nothing appears on disk.
    EXPECT_FALSE(QFileInfo::exists(dir.FilePath(QStringLiteral("ini"))));
    EXPECT_EQ(config::ReadInt(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("ENABLED"), 0), 0);

    EXPECT_TRUE(config::EnsureFolders());
    EXPECT_TRUE(QFileInfo(dir.FilePath(QStringLiteral("ini"))).isDir());
    EXPECT_TRUE(QFileInfo(config::MapsFolder()).isDir());

    config::WriteText(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("ENABLED"), QStringLiteral("1"));
    EXPECT_TRUE(config::EnsureFolders()); // existing folders and files are left as they are
    EXPECT_EQ(config::ReadInt(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("ENABLED"), 0), 1);
}

// Returns the permission, setuid, setgid and sticky bits, or 0 when stat fails, so a missing path
// never matches an expected nonzero mode.
mode_t Mode(const QString& path)
{
    struct stat status = {};
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// The ini folder holds the address book with its passwords: a new one is its owner's only. One
// that is there is left as it is (the book itself is made private).
TEST(IniFile, EnsureFoldersMakesANewIniFolderPrivate)
{
    // Fixes the umask at 022 so the expected modes do not depend on the runner's umask, and
    // restores the old mask on scope exit.
    const struct ScopedMask
    {
        mode_t previous = umask(022);
        ~ScopedMask() { umask(previous); }
    } mask;
    testsupport::ScopedWorkDir dir;
    EXPECT_TRUE(config::EnsureFolders());
    EXPECT_EQ(Mode(dir.FilePath(QStringLiteral("ini"))), mode_t(0700));
    // With umask 022 a default folder gets 0777 & ~022 = 0755; the ini folder's 0700 is therefore
    // set explicitly, beyond what the umask gives.
    EXPECT_EQ(Mode(config::MapsFolder()), mode_t(0755));

    testsupport::ScopedWorkDir another;
    ASSERT_TRUE(QDir().mkdir(another.FilePath(QStringLiteral("ini"))));
    // A pre-existing folder at 0750, which EnsureFolders must keep rather than tighten to 0700.
    ASSERT_EQ(chmod(QFile::encodeName(another.FilePath(QStringLiteral("ini"))).constData(), 0750), 0);
    EXPECT_TRUE(config::EnsureFolders());
    EXPECT_EQ(Mode(another.FilePath(QStringLiteral("ini"))), mode_t(0750));
}

TEST(IniFile, EnsureFoldersFailsWhereAFileTakesTheFolderName)
{
    testsupport::ScopedWorkDir dir;
    QFile blocker(dir.FilePath(QStringLiteral("ini")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // A regular file named ini cannot become a folder, so EnsureFolders reports failure.
    EXPECT_FALSE(config::EnsureFolders());
    EXPECT_TRUE(QFileInfo(config::MapsFolder()).isDir()); // the other folder is still made
}

} // namespace
