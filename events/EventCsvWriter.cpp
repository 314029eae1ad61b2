/*
 * Keeps one day's file open in append mode. Append goes through Open, which reopens the file
 * whenever the day changes or the previous write failed, and the header goes only into an empty
 * file.
 */
#include "EventCsvWriter.h"

#include "EventCsv.h"

#include <QDir>

namespace events {

EventCsvWriter::EventCsvWriter(QString folder) : m_folder(std::move(folder)) {}

EventCsvWriter::~EventCsvWriter() = default;

QString EventCsvWriter::FilePath(const QDate& day) const
{
    return QDir(m_folder).filePath(csv::DayFileName(day));
}

bool EventCsvWriter::Open(const QDate& day)
{
    // Same day and still open: the file is reused without touching the folder.
    if (m_file && m_day == day && m_file->isOpen())
        return true;
    // Closed first, so a failed open leaves no file, and the next call tries again.
    m_file.reset();
    if (!QDir().mkpath(m_folder))
        return false;
    auto file = std::make_unique<QFile>(FilePath(day));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // Size 0 means a new or empty file, so reopening an existing day's file after a restart adds
    // no second header.
    if (file->size() == 0) {
        const QByteArray header = csv::Line(csv::Header()).toUtf8();
        if (file->write(header) != header.size() || !file->flush())
            return false;
    }
    // Kept only once the open and the header both succeeded.
    m_file = std::move(file);
    m_day = day;
    return true;
}

bool EventCsvWriter::Append(const QDate& day, const QString& lines)
{
    if (!Open(day))
        return false;
    const QByteArray bytes = lines.toUtf8();
    if (m_file->write(bytes) != bytes.size() || !m_file->flush()) {
        // Opened again next time: the folder may have come back.
        m_file.reset();
        return false;
    }
    return true;
}

} // namespace events
