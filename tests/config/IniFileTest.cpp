#include "config/IniFile.h"

#include "config/IniStore.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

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
    EXPECT_FALSE(QFileInfo::exists(dir.FilePath(QStringLiteral("ini"))));
    EXPECT_EQ(config::ReadInt(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("ENABLED"), 0), 0);

    EXPECT_TRUE(config::EnsureFolders());
    EXPECT_TRUE(QFileInfo(dir.FilePath(QStringLiteral("ini"))).isDir());
    EXPECT_TRUE(QFileInfo(config::MapsFolder()).isDir());

    config::WriteText(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("ENABLED"), QStringLiteral("1"));
    EXPECT_TRUE(config::EnsureFolders()); // existing folders and files are left as they are
    EXPECT_EQ(config::ReadInt(IniFile::Map, QStringLiteral("Hall"), QStringLiteral("ENABLED"), 0), 1);
}

TEST(IniFile, EnsureFoldersFailsWhereAFileTakesTheFolderName)
{
    testsupport::ScopedWorkDir dir;
    QFile blocker(dir.FilePath(QStringLiteral("ini")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    EXPECT_FALSE(config::EnsureFolders());
    EXPECT_TRUE(QFileInfo(config::MapsFolder()).isDir()); // the other folder is still made
}

} // namespace
