#pragma once

#include "EventCsvWriter.h"
#include "EventRow.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QTimer>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class QWidget;

namespace events {

// The event list: rows newest first (row 0), at most kMaxRows kept in memory, alarms waiting
// for their acknowledgement, and the CSV log every row and acknowledgement is appended to.
//
// Threads: Post may be called from any thread (a DVR's receive thread); it only queues the row
// under a short lock and never waits on the list or the file. Everything else runs on the UI
// thread: the queued rows are taken in batches, at most one every kBatchIntervalMs, inserted
// into the list and appended to the log, which is flushed per batch. Nothing here waits or
// shows a box from inside a call; the box of a log that cannot be written is posted.
class EventLog : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kMaxRows = 10000;
    static constexpr int kBatchIntervalMs = 100;
    enum Column
    {
        kTime,
        kDvr,
        kChannel,
        kTitle,
        kWhat,
        kState,
        kAcknowledged,
        kColumnCount
    };

    explicit EventLog(QString folder = QStringLiteral("events"), QObject* parent = nullptr);
    // Writes what is still queued.
    ~EventLog() override;

    // UI thread, once at start: opens today's log. When it cannot be written, one trace line
    // and one box (posted, parented to boxParent) say so; the list works all the same.
    bool OpenLog(QWidget* boxParent);
    QString Folder() const { return m_writer.Folder(); }

    // Any thread. A row without a time gets the current one.
    void Post(EventRow row);

    // UI thread.
    // Takes the queued rows now (the batch timer does it otherwise).
    void TakePosted();
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const EventRow& Row(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    int UnacknowledgedCount() const { return m_unacknowledged; }
    // Acknowledges the listed rows that wait for it, now.
    void Acknowledge(const QList<int>& rows);
    void AcknowledgeAll();
    // Batches taken so far (each one list update).
    int BatchCount() const { return m_batches; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void UnacknowledgedChanged(int count);

private:
    void ScheduleBatch();
    void WriteRows(const std::vector<EventRow>& batch);
    void Write(const QDate& day, const QString& lines);
    void NoteWriteFailure();
    void AcknowledgeRow(EventRow& row, const QDateTime& now, QString* lines);
    void FinishAcknowledging(const QDateTime& now, const QString& lines, int first, int last);

    EventCsvWriter m_writer;
    std::deque<EventRow> m_rows;
    int m_unacknowledged = 0;
    int m_batches = 0;
    bool m_writeFailureTold = false;
    // Unacknowledged rows' lettering, made once: the list asks for it for every cell it paints.
    QFont m_boldFont;

    std::mutex m_postedMutex;
    std::vector<EventRow> m_posted;
    std::atomic<bool> m_batchScheduled{false};
    QTimer m_batchTimer;
    QElapsedTimer m_sinceBatch;
    QList<QPixmap> m_stateIcons;
    // Posted calls check this on the UI thread before touching the log.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace events
