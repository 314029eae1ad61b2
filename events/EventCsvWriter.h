#pragma once

#include <QDate>
#include <QFile>
#include <QString>
#include <memory>

namespace events {

// Appends lines to the day's file in the log folder (one file a day, a header line first in a
// new one). Lines are buffered by the caller and handed over in batches; each batch is flushed,
// so a crash loses at most the batch being gathered. Used from one thread at a time.
class EventCsvWriter
{
public:
    explicit EventCsvWriter(QString folder);
    ~EventCsvWriter();

    QString Folder() const { return m_folder; }
    // Makes the folder and opens the day's file; false when it cannot be written.
    bool Open(const QDate& day);
    // Appends the lines (CRLF included) to the day's file and flushes; false on a failure.
    bool Append(const QDate& day, const QString& lines);
    QString FilePath(const QDate& day) const;

private:
    QString m_folder;
    QDate m_day;
    std::unique_ptr<QFile> m_file;
};

} // namespace events
