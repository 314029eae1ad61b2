#pragma once

#include <QString>
#include <QStringList>
#include <mutex>

namespace platform {

// Where diagnostic lines go. One call, one line, as the caller wrote it (usually ending "\r\n").
class TraceSink
{
public:
    virtual ~TraceSink() = default;
    virtual void Write(const QString& text) = 0;
};

// Writes one diagnostic line to the installed sink; stderr when none is installed.
// Safe from any thread.
void Trace(const QString& text);

// Installs a sink (null restores stderr) and returns the previous one.
TraceSink* SetTraceSink(TraceSink* sink);

// Collects every trace line while it lives; restores the previous sink afterwards.
class TraceCapture : public TraceSink
{
public:
    TraceCapture();
    ~TraceCapture() override;
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    void Write(const QString& text) override;
    QStringList Lines() const;
    int Count(const QString& text) const;
    bool Contains(const QString& text) const { return Count(text) > 0; }
    void Clear();

private:
    mutable std::mutex m_mutex; // written from receive threads
    QStringList m_lines;
    TraceSink* m_previous;
};

} // namespace platform
