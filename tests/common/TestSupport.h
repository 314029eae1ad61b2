#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <sys/resource.h>

class QWidget;
class QImage;

namespace testsupport {

// Path of a committed fixture below tests/data.
QString DataPath(const QString& relative);

// Path below the artifact folder (build/test-artifacts), created on demand.
QString ArtifactPath(const QString& name);

// Renders a widget (and its children) into a PNG below the artifact folder; returns the picture.
QImage SaveWidgetPng(QWidget* widget, const QString& name);

// Runs the UI event loop (and sent calls) until done() holds or the time is up.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Ends the process with a message when a test is still running after the limit, so a hang
// fails fast with its name instead of running into the CI's limit.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Makes a fresh temporary folder the working directory while it lives.
class ScopedWorkDir
{
public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// While it lives, no file of the process may grow beyond the given size: writes past it fail as on
// a full disk, also for root, while every file stays readable (the signal the kernel sends for
// them is ignored meanwhile). A test asserts IsSet() before it relies on the limit.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Whether the limit took: a process whose hard limit is lower cannot raise it.
    bool IsSet() const { return m_set; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_set = false;
};

} // namespace testsupport
