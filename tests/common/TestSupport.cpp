/*
 * Support for the tests: paths to fixtures and artifacts, a loop that drives the UI event loop and
 * sent calls until a condition holds, a watchdog thread that aborts a hung test, and scoped guards
 * for the working directory and the file size limit. Each guard's destructor undoes what its
 * constructor changed.
 */
#include "TestSupport.h"

#include "platform/UiCall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace testsupport {

QString DataPath(const QString& relative)
{
    return QDir(QStringLiteral(TESKEMAP_TEST_DATA_DIR)).filePath(relative);
}

QString ArtifactPath(const QString& name)
{
    // The environment variable overrides the folder set at build time; mkpath runs on every call.
    QString dir = qEnvironmentVariable("TESKEMAP_ARTIFACTS", QStringLiteral(TESKEMAP_ARTIFACTS_DIR));
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

QImage SaveWidgetPng(QWidget* widget, const QString& name)
{
    QImage image = widget->grab().toImage();
    image.save(ArtifactPath(name));
    return image;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    // done() is checked before the time, so a condition that already holds returns true even with
    // a zero limit.
    while (!done()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        platform::ServeSentCalls();
        // The short sleep keeps the poll from spinning a core between rounds.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Watchdog::State
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

Watchdog::Watchdog(std::chrono::seconds limit) : m_state(std::make_unique<State>())
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    // The raw State pointer stays valid because the destructor joins this thread before m_state is
    // freed.
    m_state->thread = std::thread([state = m_state.get(), limit, name] {
        std::unique_lock lock(state->mutex);
        if (!state->done.wait_for(lock, limit, [state] { return state->finished; })) {
            std::fprintf(stderr, "watchdog: %s still running after %llds: hang\n", name.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::abort();
        }
    });
}

Watchdog::~Watchdog()
{
    {
        // finished is set under the lock so the waiting thread cannot miss it between its check
        // and its wait.
        std::lock_guard lock(m_state->mutex);
        m_state->finished = true;
    }
    m_state->done.notify_all();
    m_state->thread.join();
}

ScopedWorkDir::ScopedWorkDir() : m_previous(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
}

ScopedWorkDir::~ScopedWorkDir()
{
    QDir::setCurrent(m_previous);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (getrlimit(RLIMIT_FSIZE, &m_previous) != 0)
        return;
    rlimit limited = m_previous;
    // Only the soft limit changes, so setrlimit fails when bytes exceeds the hard limit.
    limited.rlim_cur = bytes;
    m_set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_set)
        setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_previousHandler);
}

} // namespace testsupport
