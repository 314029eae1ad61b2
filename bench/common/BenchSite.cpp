#include "BenchSite.h"

#include "platform/UiCall.h"
#include "res/ResourcePaths.h"

#include <QDir>
#include <QFile>

int& BenchSite::OffscreenUnlessSet(int& argc)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

BenchSite::BenchSite(int& argc, char** argv) : m_app(OffscreenUnlessSet(argc), argv)
{
    platform::BindUiThread();
    QDir::setCurrent(m_work.path());
    QFile::copy(QString::fromLatin1(res::kSampleBackground), QStringLiteral("back.bmp"));
    platform::SetTraceSink(&m_quiet);
}
