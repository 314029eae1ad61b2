/*
 * Routes diagnostic lines to one process-wide sink, swapped under a mutex, with stderr as the
 * fallback. TraceCapture installs itself for its lifetime and then restores the previous sink, so
 * captures nest in stack order.
 */
#include "Trace.h"

#include <cstdio>

namespace platform {
namespace {

std::mutex g_sinkMutex;
TraceSink* g_sink = nullptr;

} // namespace

// The sink runs with g_sinkMutex held, so it must not call Trace or SetTraceSink. Trailing CR and
// LF are stripped only for stderr, so "x\r\n" prints as "x" and one newline.
void Trace(const QString& text)
{
    std::lock_guard lock(g_sinkMutex);
    if (g_sink) {
        g_sink->Write(text);
        return;
    }
    QString line = text;
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

TraceSink* SetTraceSink(TraceSink* sink)
{
    std::lock_guard lock(g_sinkMutex);
    TraceSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

TraceCapture::TraceCapture() : m_previous(SetTraceSink(this)) {}

TraceCapture::~TraceCapture()
{
    SetTraceSink(m_previous);
}

void TraceCapture::Write(const QString& text)
{
    std::lock_guard lock(m_mutex);
    m_lines.append(text);
}

QStringList TraceCapture::Lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

int TraceCapture::Count(const QString& text) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_lines.count(text));
}

void TraceCapture::Clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

} // namespace platform
