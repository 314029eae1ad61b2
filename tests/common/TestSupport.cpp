#include "TestSupport.h"

#include "platform/UiCall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <thread>

namespace testsupport {

QString DataPath(const QString& relative)
{
    return QDir(QStringLiteral(TESKEMAP_TEST_DATA_DIR)).filePath(relative);
}

QString ArtifactPath(const QString& name)
{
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
    while (!done()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        platform::ServeSentCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

ScopedWorkDir::ScopedWorkDir() : m_previous(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
}

ScopedWorkDir::~ScopedWorkDir()
{
    QDir::setCurrent(m_previous);
}

} // namespace testsupport
