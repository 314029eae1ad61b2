/*
 * Sends the trace to a file for this object's lifetime. Construction opens the file and installs
 * the object as sink, keeping the previous sink. Destruction restores that sink, then closes the
 * file.
 */
#include "TraceFile.h"

#include <QFile>

namespace soak {

TraceFile::TraceFile(const QString& path)
{
    m_file = std::fopen(QFile::encodeName(path).constData(), "w");
    m_previous = platform::SetTraceSink(this);
}

TraceFile::~TraceFile()
{
    platform::SetTraceSink(m_previous);
    if (m_file)
        std::fclose(m_file);
}

void TraceFile::Write(const QString& text)
{
    ++m_lines;
    const QByteArray bytes = text.toUtf8();
    std::lock_guard lock(m_mutex);
    if (!m_file)
        return;
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), m_file);
    if (!bytes.endsWith('\n'))
        std::fputc('\n', m_file);
}

} // namespace soak
