/*
 * Table model of the newest event rows, which also logs every row to the day's CSV file. Post only
 * takes a mutex and an atomic flag; the first post after a batch asks PostToUi to start a
 * single-shot timer. TakePosted then writes the whole batch, inserts the rows at the top with the
 * newest first, trims the list to kMaxRows and keeps m_unacknowledged in step. The acknowledge
 * methods mark rows, write one acknowledgement line per row and notify views. The alive flag,
 * captured by posted calls, makes any call still queued after destruction do nothing.
 */
#include "EventLog.h"

#include "EventCsv.h"
#include "platform/Dialogs.h"
#include "platform/Trace.h"
#include "platform/UiCall.h"
#include "res/ImageStrip.h"
#include "res/ResourcePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace events {

EventLog::EventLog(QString folder, QObject* parent) : QAbstractTableModel(parent), m_writer(std::move(folder))
{
    m_boldFont.setBold(true);
    m_batchTimer.setSingleShot(true);
    connect(&m_batchTimer, &QTimer::timeout, this, &EventLog::TakePosted);
    m_sinceBatch.start();
    // Each strip image, scaled to the list's 22x20 icon size, is indexed by state number in
    // data().
    for (const QPixmap& icon : res::LoadImageStrip(QString::fromLatin1(res::kMarkIcons), 44))
        m_stateIcons.append(icon.scaled(22, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

EventLog::~EventLog()
{
    // What is still queued goes to the log; no view is told any more.
    *m_alive = false;
    // Rows still queued are written to the log but never inserted.
    std::vector<EventRow> batch;
    {
        std::lock_guard lock(m_postedMutex);
        batch.swap(m_posted);
    }
    WriteRows(batch);
}

bool EventLog::OpenLog(QWidget* boxParent)
{
    if (m_writer.Open(QDate::currentDate()))
        return true;
    NoteWriteFailure();
    const QString path = QDir(m_writer.Folder()).absolutePath();
    // Never a box inside a call served for another thread, nor inside a batch of posted calls,
    // which would wait for it: shown from an event loop turn of its own.
    QPointer<QWidget> parent(boxParent);
    // Tied to the parent, or to the application when there is none, so the box is dropped if its
    // parent goes first.
    QObject* context = boxParent ? static_cast<QObject*>(boxParent) : QCoreApplication::instance();
    QTimer::singleShot(0, context, [parent, path] {
        platform::ShowMessage(parent,
                              QStringLiteral("The event log folder %1 cannot be written. Events are "
                                             "listed but not logged.")
                                  .arg(path),
                              platform::MsgButtons::Ok, platform::MsgIcon::Exclamation);
    });
    return false;
}

void EventLog::Post(EventRow row)
{
    // A row without a time gets the time of posting, not of the batch.
    if (!row.time.isValid())
        row.time = QDateTime::currentDateTime();
    {
        std::lock_guard lock(m_postedMutex);
        m_posted.push_back(std::move(row));
    }
    // Only the post that flips the flag from false to true schedules a batch. Later posts join
    // that batch.
    if (!m_batchScheduled.exchange(true))
        ScheduleBatch();
}

void EventLog::ScheduleBatch()
{
    platform::PostToUi([this, alive = m_alive] {
        if (!*alive)
            return;
        // At most one list update per interval, however fast rows come.
        const qint64 wait = kBatchIntervalMs - m_sinceBatch.elapsed();
        // A post right after a batch waits out the rest of the interval, while one after a longer
        // pause runs at once, since the wait is clamped to 0.
        m_batchTimer.start(static_cast<int>(std::max<qint64>(0, wait)));
    });
}

void EventLog::TakePosted()
{
    m_batchTimer.stop();
    std::vector<EventRow> batch;
    {
        std::lock_guard lock(m_postedMutex);
        batch.swap(m_posted);
        // A row posted from now on schedules the next batch.
        m_batchScheduled = false;
    }
    if (batch.empty())
        return;
    m_sinceBatch.restart();
    ++m_batches;

    // Written before trimming, so rows that never reach the list are still logged.
    WriteRows(batch);

    // Only the newest kMaxRows can stay; the oldest leave at the bottom.
    const std::size_t keep = std::min<std::size_t>(batch.size(), kMaxRows);
    const int before = m_unacknowledged;
    // The kept rows run oldest to newest, each pushed to the front: a batch A, B, C becomes rows
    // C, B, A, with C at row 0.
    beginInsertRows({}, 0, static_cast<int>(keep) - 1);
    for (std::size_t i = batch.size() - keep; i < batch.size(); ++i) {
        if (batch[i].IsUnacknowledged())
            ++m_unacknowledged;
        m_rows.push_front(std::move(batch[i]));
    }
    endInsertRows();
    if (m_rows.size() > kMaxRows) {
        // Rows past kMaxRows are dropped from the bottom, and any unacknowledged ones among them
        // are taken off the count.
        beginRemoveRows({}, kMaxRows, static_cast<int>(m_rows.size()) - 1);
        while (m_rows.size() > kMaxRows) {
            if (m_rows.back().IsUnacknowledged())
                --m_unacknowledged;
            m_rows.pop_back();
        }
        endRemoveRows();
    }
    if (m_unacknowledged != before)
        emit UnacknowledgedChanged(m_unacknowledged);
}

void EventLog::WriteRows(const std::vector<EventRow>& batch)
{
    // Every row goes to the log, in the order it came, one write per day's file.
    QString lines;
    QDate day;
    for (const EventRow& row : batch) {
        const QDate rowDay = row.time.date();
        // A new day ends the current group, so rows that come in time order take one write per
        // day.
        if (rowDay != day && !lines.isEmpty()) {
            Write(day, lines);
            lines.clear();
        }
        day = rowDay;
        lines += csv::Line(csv::RowFields(row));
    }
    // Writes the last group; Write ignores it if it is empty.
    Write(day, lines);
}

void EventLog::Write(const QDate& day, const QString& lines)
{
    if (lines.isEmpty())
        return;
    // Only the first failure is traced, but every batch still tries to write.
    if (!m_writer.Append(day, lines))
        NoteWriteFailure();
}

void EventLog::NoteWriteFailure()
{
    // One line, not one per event: a storm would drown the trace.
    if (m_writeFailureTold)
        return;
    m_writeFailureTold = true;
    platform::Trace(QStringLiteral("Event log %1 cannot be written: events are not logged\r\n")
                        .arg(QDir(m_writer.Folder()).absolutePath()));
}

void EventLog::AcknowledgeRow(EventRow& row, const QDateTime& now, QString* lines)
{
    row.acknowledged = now;
    // Callers check the row is unacknowledged first, so the count cannot be decremented twice.
    --m_unacknowledged;
    *lines += csv::Line(csv::AcknowledgementFields(row));
}

void EventLog::FinishAcknowledging(const QDateTime& now, const QString& lines, int first, int last)
{
    if (lines.isEmpty())
        return;
    Write(now.date(), lines);
    // One change signal covers first to last, including rows between them that did not change.
    emit dataChanged(index(first, 0), index(last, kColumnCount - 1));
    emit UnacknowledgedChanged(m_unacknowledged);
}

void EventLog::Acknowledge(const QList<int>& rows)
{
    const QDateTime now = QDateTime::currentDateTime();
    QString lines;
    // With nothing acknowledged, lines stays empty and FinishAcknowledging returns before using
    // first and last.
    int first = RowCount();
    int last = -1;
    for (int row : rows) {
        // Rows out of range, or given twice (already acknowledged the second time), are skipped.
        if (row < 0 || row >= RowCount() || !Row(row).IsUnacknowledged())
            continue;
        AcknowledgeRow(m_rows[static_cast<std::size_t>(row)], now, &lines);
        first = std::min(first, row);
        last = std::max(last, row);
    }
    FinishAcknowledging(now, lines, first, last);
}

void EventLog::AcknowledgeAll()
{
    const QDateTime now = QDateTime::currentDateTime();
    QString lines;
    int first = RowCount();
    int last = -1;
    // Oldest first, so the log reads in the order the alarms came.
    for (int row = RowCount() - 1; row >= 0 && m_unacknowledged > 0; --row) {
        if (!Row(row).IsUnacknowledged())
            continue;
        AcknowledgeRow(m_rows[static_cast<std::size_t>(row)], now, &lines);
        first = std::min(first, row);
        last = std::max(last, row);
    }
    FinishAcknowledging(now, lines, first, last);
}

int EventLog::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RowCount();
}

int EventLog::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant EventLog::data(const QModelIndex& index, int role) const
{
    // A row past the end gives no data.
    if (!index.isValid() || index.row() >= RowCount())
        return {};
    const EventRow& row = Row(index.row());
    // Bold covers every column of a waiting row.
    if (role == Qt::FontRole && row.IsUnacknowledged())
        return m_boldFont;
    // An icon appears only in the State column, for states the strip has an image for.
    if (role == Qt::DecorationRole && index.column() == kState && row.state >= 0 &&
        row.state < m_stateIcons.size())
        return m_stateIcons[row.state];
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case kTime:
        return row.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case kDvr:
        return row.dvr;
    case kChannel:
        return row.channel >= 0 ? QString::number(row.channel + 1) : QString();
    case kTitle:
        return row.title;
    case kWhat:
        return row.What();
    case kState:
        return row.state >= 0 ? QString::number(row.state) : QString();
    case kAcknowledged:
        return row.acknowledged.isValid() ? row.acknowledged.toString(QStringLiteral("HH:mm:ss")) : QString();
    default:
        return {};
    }
}

QVariant EventLog::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Must follow the column order, kTime to kAcknowledged.
    static const char* const kNames[kColumnCount] = {"Time",  "DVR",   "Ch",          "Title",
                                                     "Event", "State", "Acknowledged"};
    return section >= 0 && section < kColumnCount ? QString::fromLatin1(kNames[section]) : QVariant();
}

} // namespace events
