// The event list's rows, acknowledgements and CSV log, without a window around them.
#include "events/EventLog.h"

#include "events/CDlgBarEvents.h"
#include "events/EventCodes.h"
#include "events/EventCsv.h"
#include "platform/Dialogs.h"
#include "platform/Trace.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <thread>

using events::EventLog;
using events::EventRow;

namespace {

EventRow Alarm(const QString& dvr, int channel, std::uint32_t code = 0x07030002, int state = 3)
{
    EventRow row;
    row.dvr = dvr;
    row.channel = channel;
    row.title = QStringLiteral("Cam %1").arg(channel + 1);
    row.code = code;
    row.state = state;
    return row;
}

EventRow OfKind(EventRow::Kind kind, const QString& dvr)
{
    EventRow row;
    row.kind = kind;
    row.dvr = dvr;
    return row;
}

// The log's lines for today, each split into its fields; the header first.
QList<QStringList> ReadLog(const EventLog& log)
{
    QFile file(log.Folder() + QLatin1Char('/') + events::csv::DayFileName(QDate::currentDate()));
    QList<QStringList> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        QStringList fields;
        EXPECT_TRUE(events::csv::ParseLine(line, &fields)) << line.toStdString();
        lines.append(fields);
    }
    return lines;
}

class EventLogTest : public ::testing::Test
{
protected:
    bool WaitForRows(EventLog& log, int rows)
    {
        return testsupport::WaitFor([&] { return log.RowCount() == rows; });
    }

    testsupport::ScopedWorkDir m_workDir;
    platform::DialogScript m_dialogs;
};

} // namespace

TEST(EventCodesTest, EachCodeHasOneShortNameForItsSetAndItsClear)
{
    const struct
    {
        std::uint32_t code;
        const char* name;
        bool sets;
    } cases[] = {
        {0x07030001, "missing", true},   {0x07030002, "motion", true},    {0x07030009, "motion", false},
        {0x07030003, "alarm 10", true},  {0x0703000B, "alarm 10", false}, {0x07030004, "alarm 20", true},
        {0x0703000C, "alarm 20", false}, {0x07030008, "alarm 40", true},  {0x0703000D, "alarm 40", false},
        {0x0703000A, "alarm 80", true},  {0x0703000E, "alarm 80", false}, {0x07030005, "0x07030005", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(events::EventCodeName(c.code), QLatin1String(c.name)) << std::hex << c.code;
        EXPECT_EQ(events::EventCodeSets(c.code), c.sets) << std::hex << c.code;
    }
}

// Only an alarm set waits for the operator: states 3 to 7, set.
TEST(EventRowTest, OnlyAnAlarmSetWaitsForAcknowledgement)
{
    const struct
    {
        EventRow row;
        bool alarm;
    } cases[] = {{Alarm("A", 0, 0x07030002, 3), true},
                 {Alarm("A", 0, 0x0703000A, 7), true},
                 {Alarm("A", 0, 0x07030009, 2), false},
                 {Alarm("A", 0, 0x0703000B, 3), false}, // a clear, even while another alarm stays
                 {Alarm("A", 0, 0x07030002, 1), false}, // hidden by mask A
                 {Alarm("A", 0, 0x07030001, 2), false},
                 {OfKind(EventRow::Kind::Lost, "A"), false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.row.IsAlarm(), c.alarm) << c.row.What().toStdString() << " " << c.row.state;
}

// What goes into the log comes back out field for field: a DVR name holding a comma, a quote and
// Korean text, and the acknowledgement as a row of its own.
TEST_F(EventLogTest, TheLogsLinesParseBack)
{
    const QString dvr = QStringLiteral("Gate, \"North\" 정문");
    EventLog log;
    ASSERT_TRUE(log.OpenLog(nullptr));
    EventRow row = Alarm(dvr, 2);
    row.title = QStringLiteral("Door \"A\", 출입구\nside");
    log.Post(row);
    log.Post(OfKind(EventRow::Kind::LoggedIn, dvr));
    log.TakePosted();
    ASSERT_EQ(log.RowCount(), 2);
    log.Acknowledge({1});

    const QList<QStringList> lines = ReadLog(log);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], events::csv::Header());
    EXPECT_EQ(lines[1], events::csv::RowFields(log.Row(1)));
    EXPECT_EQ(lines[2], events::csv::RowFields(log.Row(0)));
    EXPECT_EQ(lines[3], events::csv::AcknowledgementFields(log.Row(1)));
    EXPECT_EQ(lines[1][2], dvr);
    EXPECT_EQ(lines[1][3], QStringLiteral("3"));
    EXPECT_EQ(lines[1][4], row.title);
    EXPECT_EQ(lines[1][5], QStringLiteral("motion"));
    EXPECT_EQ(lines[1][6], QStringLiteral("set"));
    EXPECT_EQ(lines[3][1], QStringLiteral("acknowledged"));
    EXPECT_EQ(lines[3][8], lines[1][0]);
    // ISO 8601 to the second, with the offset.
    const QDateTime time = QDateTime::fromString(lines[1][0], Qt::ISODate);
    ASSERT_TRUE(time.isValid()) << lines[1][0].toStdString();
    EXPECT_EQ(time.toSecsSinceEpoch(), log.Row(1).time.toSecsSinceEpoch());
    EXPECT_TRUE(lines[1][0].endsWith(QLatin1Char('Z')) ||
                lines[1][0].contains(QRegularExpression("[+-]\\d\\d:\\d\\d$")))
        << lines[1][0].toStdString();
}

// Acknowledging one, then all: the caption counts down, the rows lose their bold, the log gets one
// row per acknowledgement and the time is kept.
TEST_F(EventLogTest, AcknowledgingOneAndAllUpdatesTheTitleAndTheLog)
{
    EventLog log;
    ASSERT_TRUE(log.OpenLog(nullptr));
    QMainWindow window;
    CDlgBarEvents* bar = new CDlgBarEvents(log, &window);
    ASSERT_TRUE(bar->Create(&window));
    window.addDockWidget(Qt::BottomDockWidgetArea, bar);
    window.show();

    log.Post(Alarm("Gate", 0));
    log.Post(Alarm("Gate", 1, 0x07030003, 4));
    log.Post(Alarm("Gate", 1, 0x0703000B, 2)); // cleared: nothing to acknowledge
    log.Post(Alarm("Yard", 5, 0x0703000A, 7));
    ASSERT_TRUE(WaitForRows(log, 4));
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("Events - 3 new"));
    const auto bold = [&](int row) {
        return log.data(log.index(row, EventLog::kDvr), Qt::FontRole).value<QFont>().bold();
    };
    EXPECT_TRUE(bold(0));
    EXPECT_FALSE(bold(1));

    // The newest row, selected, and Space.
    QTreeView* list = bar->List();
    list->setCurrentIndex(log.index(0, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("Events - 2 new"));
    EXPECT_TRUE(log.Row(0).acknowledged.isValid());
    EXPECT_FALSE(bold(0));
    QList<QStringList> lines = ReadLog(log);
    ASSERT_EQ(lines.size(), 1 + 4 + 1);
    EXPECT_EQ(lines.back(), events::csv::AcknowledgementFields(log.Row(0)));

    // Once is enough: Space again changes nothing.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(ReadLog(log).size(), 6);

    // The list's menu: "Acknowledge" for the selected row, then "Acknowledge All".
    const auto chooseFromMenu = [&](int row, int command) {
        list->setCurrentIndex(log.index(row, 0));
        bool chosen = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction* action = menu->findChild<QAction*>(res::ControlName(command));
            ASSERT_NE(action, nullptr);
            EXPECT_TRUE(action->isEnabled());
            chosen = true;
            action->trigger();
            menu->close();
        });
        emit list->customContextMenuRequested(list->visualRect(log.index(row, 0)).center());
        EXPECT_TRUE(chosen);
    };
    chooseFromMenu(2, res::ID_ACKNOWLEDGE);
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("Events - 1 new"));
    EXPECT_TRUE(log.Row(2).acknowledged.isValid());
    EXPECT_FALSE(log.Row(3).acknowledged.isValid());
    ASSERT_EQ(ReadLog(log).size(), 7);
    EXPECT_EQ(ReadLog(log).back(), events::csv::AcknowledgementFields(log.Row(2)));

    chooseFromMenu(0, res::ID_ACKNOWLEDGE_ALL);
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("Events"));
    EXPECT_EQ(log.UnacknowledgedCount(), 0);
    lines = ReadLog(log);
    ASSERT_EQ(lines.size(), 1 + 4 + 3);
    EXPECT_EQ(lines[7], events::csv::AcknowledgementFields(log.Row(3)));
}

// A folder that cannot be written: one trace line and one box at start, however many events
// follow, and the list keeps working.
TEST_F(EventLogTest, AnUnwritableFolderSaysSoOnce)
{
    QFile blocker(QStringLiteral("events"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    platform::TraceCapture trace;
    {
        EventLog log;
        EXPECT_FALSE(log.OpenLog(nullptr));
        // The box is posted, never shown inside the call.
        EXPECT_TRUE(m_dialogs.Messages().empty());
        for (int batch = 0; batch < 3; ++batch) {
            log.Post(Alarm("Gate", batch));
            log.Post(OfKind(EventRow::Kind::Lost, "Gate"));
            ASSERT_TRUE(WaitForRows(log, 2 * (batch + 1)));
        }
        EXPECT_EQ(log.UnacknowledgedCount(), 3);
    }
    EXPECT_EQ(m_dialogs.Messages().size(), 1u);
    int lines = 0;
    for (const QString& line : trace.Lines())
        lines += line.contains(QStringLiteral("cannot be written")) ? 1 : 0;
    EXPECT_EQ(lines, 1);
}

// The newest 10,000 rows stay; the alarms that left are no longer counted.
TEST_F(EventLogTest, TheListHoldsTheNewestTenThousandRows)
{
    EventLog log;
    ASSERT_TRUE(log.OpenLog(nullptr));
    constexpr int kPosted = EventLog::kMaxRows + 50;
    for (int i = 0; i < kPosted; ++i) {
        EventRow row = i < 60 ? Alarm("Gate", 0) : OfKind(EventRow::Kind::LoggedIn, "Gate");
        row.title = QString::number(i);
        log.Post(row);
        if (i == 5000)
            log.TakePosted();
    }
    log.TakePosted();
    ASSERT_EQ(log.RowCount(), EventLog::kMaxRows);
    EXPECT_EQ(log.rowCount(), EventLog::kMaxRows);
    EXPECT_EQ(log.Row(0).title, QString::number(kPosted - 1));
    EXPECT_EQ(log.Row(EventLog::kMaxRows - 1).title, QStringLiteral("50"));
    EXPECT_EQ(log.UnacknowledgedCount(), 10);
    // The log keeps every one.
    EXPECT_EQ(ReadLog(log).size(), 1 + kPosted);
}

// Rows posted from another thread while the UI thread is busy arrive as one list update.
TEST_F(EventLogTest, RowsFromAnotherThreadArriveInBatches)
{
    EventLog log;
    ASSERT_TRUE(log.OpenLog(nullptr));
    int inserts = 0;
    QObject::connect(&log, &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    std::thread receiver([&] {
        for (int i = 0; i < 1000; ++i)
            log.Post(Alarm("Gate", i % 16));
    });
    receiver.join();
    ASSERT_TRUE(WaitForRows(log, 1000));
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(log.BatchCount(), 1);
}
