/*
 * Stress-tests the config store with three writer threads and two reader threads on the camera
 * file. Each writer keeps rewriting its own key in a shared section and a counter in its own
 * section. One reader goes through the store and the other opens the file directly. Any entry not
 * shaped like a single write, or any file not starting with the Marker section, counts as torn.
 * Once all writers have joined, the flag stops the readers. The test then requires zero torn
 * reads, at least one read, and every writer's last value present.
 */
#include "IniTestFixture.h"
#include "config/IniStore.h"

#include <QFile>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using config::IniFile;

class IniConcurrency : public IniTest
{};

// Writers on several threads while others read through the store and one reads the file behind the
// store's back, like another process would: no write is lost, and no reader ever sees a torn file.
TEST_F(IniConcurrency, WritersAndReadersOnManyThreads)
{
    constexpr int kWriters = 3;
    constexpr int kWrites = 40;
    const QString map = QStringLiteral("Hall");
    // Written before any thread starts, so every complete file begins with "[Marker]\nfirst=1\n"
    // and both readers can use that prefix to spot a partial file.
    config::WriteText(IniFile::Camera, QStringLiteral("Marker"), QStringLiteral("first"),
                      QStringLiteral("1"));

    std::atomic<bool> writing{true};
    std::atomic<int> tornReads{0};
    std::atomic<int> reads{0};

    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([w, &map] {
            // One key per writer, e.g. w=2 gives "DVR2|2", so a lost write shows up as a stale
            // value rather than being masked by another writer.
            const QString key = QStringLiteral("DVR%1|%2").arg(w).arg(w);
            for (int i = 1; i <= kWrites; ++i) {
                // For i=5 the value is "5|5|-1|-1": a value mixed from two writes would break the
                // rule that the first two fields are equal and the last is -1.
                config::WriteText(IniFile::Camera, map, key, QStringLiteral("%1|%1|-1|-1").arg(i));
                config::WriteText(IniFile::Camera, QStringLiteral("Own%1").arg(w), QStringLiteral("COUNT"),
                                  QString::number(i));
            }
        });
    }
    auto storeReader = [&] {
        while (writing.load()) {
            for (const QString& entry : config::ReadSection(IniFile::Camera, map)) {
                // Everything after the first '=', e.g. "DVR0|0=5|5|-1|-1" gives "5|5|-1|-1", which
                // must split into exactly four fields.
                const QStringList fields = entry.section(QLatin1Char('='), 1).split(QLatin1Char('|'));
                if (fields.size() != 4 || fields[0] != fields[1] || fields[3] != QStringLiteral("-1"))
                    tornReads.fetch_add(1);
            }
            // value(0) is empty when no section is listed, so an empty listing counts as torn too.
            if (config::ListSections(IniFile::Camera).value(0) != QStringLiteral("Marker"))
                tornReads.fetch_add(1);
            reads.fetch_add(1);
        }
    };
    auto fileReader = [&] {
        while (writing.load()) {
            QFile file(config::IniPath(IniFile::Camera));
            // Reads without going through the store, as another process would, and a failed open
            // also counts as torn.
            if (!file.open(QIODevice::ReadOnly) || !file.readAll().startsWith("[Marker]\nfirst=1\n"))
                tornReads.fetch_add(1);
            reads.fetch_add(1);
        }
    };
    std::thread readerA(storeReader);
    std::thread readerB(fileReader);
    for (auto& t : writers)
        t.join();
    // Cleared only after every writer has joined, so readers overlap the whole write period; each
    // reader checks it only between passes.
    writing.store(false);
    readerA.join();
    readerB.join();

    EXPECT_EQ(tornReads.load(), 0);
    EXPECT_GT(reads.load(), 0);
    QStringList expected;
    for (int w = 0; w < kWriters; ++w) {
        expected << QStringLiteral("DVR%1|%1=%2|%2|-1|-1").arg(w).arg(kWrites);
        EXPECT_EQ(
            config::ReadInt(IniFile::Camera, QStringLiteral("Own%1").arg(w), QStringLiteral("COUNT"), 0),
            kWrites);
    }
    QStringList entries = config::ReadSection(IniFile::Camera, map);
    // Sorted because the order of keys in the section depends on which writer wrote first.
    entries.sort();
    EXPECT_EQ(entries, expected);
}

} // namespace
