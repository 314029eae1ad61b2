/*
 * Sets up the benchmark setting in a fixed order: the platform variable before the application is
 * built, then the UI thread bound, the temporary directory made current with the sample background
 * copied in, and trace lines silenced.
 */
#include "BenchSite.h"

#include "platform/UiCall.h"
#include "res/ResourcePaths.h"

#include <QDir>
#include <QFile>
#include <algorithm>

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

BenchSite::~BenchSite()
{
    platform::SetTraceSink(nullptr);
    platform::ReleaseUiThread();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // For 4, 1, 3, 2: sorted 1, 2, 3, 4, middle index 2, result (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
