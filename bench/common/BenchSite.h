#pragma once

#include "platform/Trace.h"

#include <QApplication>
#include <QTemporaryDir>
#include <vector>

// What a benchmark of the client's windows runs in: a Qt application (offscreen unless a
// platform is set), the UI thread bound, a fresh working directory holding "back.bmp" for the
// viewers, and no trace lines, which would drown the results.
class BenchSite
{
public:
    BenchSite(int& argc, char** argv);
    // Takes the trace sink away and lets the UI thread go, before the application goes.
    ~BenchSite();
    BenchSite(const BenchSite&) = delete;
    BenchSite& operator=(const BenchSite&) = delete;

private:
    class NoTrace : public platform::TraceSink
    {
    public:
        void Write(const QString&) override {}
    };

    // Chooses the platform before the application is made from the arguments.
    static int& OffscreenUnlessSet(int& argc);

    QApplication m_app;
    QTemporaryDir m_work;
    NoTrace m_quiet;
};

// The middle value (the mean of the two middle ones for an even count); 0 for none.
double Median(std::vector<double> values);
