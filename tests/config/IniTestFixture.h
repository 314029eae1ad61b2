/*
 * Shared gtest support for the ini tests. The PrintTo overloads let failed expectations show Qt
 * strings, lists and bytes readably. IniTest gives each test a scoped working directory with an
 * empty ini folder. Put, Get and Exists touch the file that config::IniPath names for an IniFile
 * directly, without the code under test. Fixture loads a stored sample file.
 */
#pragma once

#include "config/IniFile.h"
#include "tests/common/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Prints as {"a", "b"}: only the first item has no leading comma, and an empty list prints {}.
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << '}';
}

// The argument lists bytes that are left as they are, so ini structure stays readable while line
// ends and non-ASCII bytes show as %XX; for example, \r\n prints as %0D%0A.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toPercentEncoding(" =[]|;\"").toStdString() << '"';
}

// A fresh working directory with an empty "ini" folder, and raw access to the files in it.
class IniTest : public ::testing::Test
{
protected:
    IniTest() { QDir(m_workDir.Path()).mkdir(QStringLiteral("ini")); }

    // The ASSERT_* macros need a void function. A failed open or short write returns from this
    // helper only, so the calling test records the failure but keeps running.
    static void Put(config::IniFile file, const QByteArray& bytes)
    {
        QFile out(config::IniPath(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }

    static QByteArray Get(config::IniFile file)
    {
        QFile in(config::IniPath(file));
        if (!in.open(QIODevice::ReadOnly))
            return QByteArray();
        return in.readAll();
    }

    static bool Exists(config::IniFile file) { return QFile::exists(config::IniPath(file)); }

    // A missing fixture records a failure but still returns, giving an empty array.
    static QByteArray Fixture(const QString& name)
    {
        QFile in(testsupport::DataPath(QStringLiteral("config/") + name));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << name.toStdString();
        return in.readAll();
    }

    testsupport::ScopedWorkDir m_workDir;
};
