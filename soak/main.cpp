// The soak: the whole client in one process with 17 simulated DVRs for a number of minutes,
// DVRs flapping, events popping viewers up at their marks, the operator opening and closing
// viewers, changing map tabs and applying the Camera Manager. It samples the process's
// resident memory and threads and ends with one summary line. scripts/soak runs it.
#include "DvrProcess.h"
#include "ProcessSample.h"
#include "SoakOperator.h"
#include "SoakSite.h"
#include "TraceFile.h"
#include "UiWatchdog.h"
#include "ViewerCounter.h"
#include "app/CMainFrame.h"
#include "app/CTeskEMapApp.h"
#include "dvrlist/CDlgDVRList.h"
#include "platform/Dialogs.h"
#include "platform/Trace.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr double kMaxGrowthPercent = 10.0;

void Say(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Runs the event loop (timers, posted and sent calls) until done or the limit; true when done.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= limit.count())
            return false;
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void RunFor(std::chrono::milliseconds duration)
{
    RunUntil([] { return false; }, duration);
}

struct Options
{
    double minutes = 10;
    QString logDir = QStringLiteral(".");
    unsigned seed = 1;
};

bool ParseOptions(const QStringList& args, Options* options)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--log-dir") && i + 1 < args.size()) {
            options->logDir = args[++i];
        } else if (arg == QLatin1String("--seed") && i + 1 < args.size()) {
            options->seed = args[++i].toUInt();
        } else {
            bool ok = false;
            options->minutes = arg.toDouble(&ok);
            if (!ok || options->minutes <= 0)
                return false;
        }
    }
    return true;
}

// Qt's own warnings (the offscreen platform has no window raising) join the client's trace.
void ToTrace(QtMsgType, const QMessageLogContext&, const QString& message)
{
    platform::Trace(QStringLiteral("Qt: %1\r\n").arg(message));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Options options;
    {
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        if (!ParseOptions(args, &options)) {
            std::fprintf(stderr, "usage: soak_driver [minutes] [--log-dir dir] [--seed n]\n");
            return 2;
        }
    }
    // The DVRs first, while this process has no threads to fork with.
    soak::SoakSite::Options siteOptions;
    soak::DvrProcess dvrProcess;
    QString error;
    if (!dvrProcess.Start(siteOptions, options.seed * 7919u + 1, &error)) {
        std::fprintf(stderr, "soak: %s\n", error.toLocal8Bit().constData());
        return 2;
    }

    QDir().mkpath(options.logDir);
    const QString logDir = QDir(options.logDir).absolutePath();
    auto trace = std::make_unique<soak::TraceFile>(QDir(logDir).filePath(QStringLiteral("soak-trace.log")));

    qInstallMessageHandler(ToTrace);
    auto app = std::make_unique<CTeskEMapApp>(argc, argv);
    // Boxes are answered after a short nested loop, as an operator's click would be.
    auto dialogs = std::make_unique<platform::DialogScript>();
    dialogs->SetNestedLoop(200ms);

    QTemporaryDir siteDir;
    soak::SoakSite site;
    if (!siteDir.isValid() || !site.Create(siteDir.path(), soak::SoakSite::DvrConfigs(siteOptions),
                                           dvrProcess.CommandPorts(), &error)) {
        std::fprintf(stderr, "soak: %s\n", error.toLocal8Bit().constData());
        return 2;
    }
    Say(QStringLiteral(
            "soak: %1 DVRs in their own process (video loops encoded in %2 s), %3 channels, %4 marks "
            "on %5 maps in %6")
            .arg(site.Names().size())
            .arg(dvrProcess.VideoSeconds(), 0, 'f', 1)
            .arg(site.ChannelCount())
            .arg(site.MarkCount())
            .arg(site.MapNames().size())
            .arg(siteDir.path()));

    auto counter = std::make_unique<soak::ViewerCounter>();
    auto watchdog = std::make_unique<soak::UiWatchdog>(10s, 120s);
    if (!app->InitInstance()) {
        std::fprintf(stderr, "soak: the main frame could not be created\n");
        return 2;
    }
    CMainFrame& frame = *app->MainFrame();
    // Room for the marks' grid and the tree beside it.
    frame.resize(1400, 1000);
    if (!frame.DvrListPage()->PopupBox()->isChecked())
        frame.DvrListPage()->PopupBox()->click();

    soak::SoakOperator operatorAtWindow(frame, site.Names(), options.seed);
    const int dvrCount = static_cast<int>(site.Names().size());
    const auto allLoggedIn = [&] {
        return operatorAtWindow.LoggedInDvrs() == dvrCount;
    };
    QElapsedTimer clock;
    clock.start();
    if (!RunUntil(allLoggedIn, 180s)) {
        std::fprintf(stderr, "soak: only %d of %d DVRs logged in\n", operatorAtWindow.LoggedInDvrs(),
                     dvrCount);
        return 2;
    }
    Say(QStringLiteral("soak: all DVRs logged in after %1 s").arg(clock.elapsed() / 1000.0, 0, 'f', 1));

    // Warm-up: each kind of action once and the first viewers open and running before the
    // memory at the start is taken, so growth measures what the run keeps, not what starting
    // up needs.
    operatorAtWindow.RunEachActionOnce();
    RunUntil(allLoggedIn, 60s);
    operatorAtWindow.OpenViewersUpTo(CMainFrame::kMaxLiveViewers);
    RunFor(20s);
    operatorAtWindow.OpenViewersUpTo(CMainFrame::kMaxLiveViewers);
    RunFor(5s);
    soak::ProcessSample start;
    soak::ProcessSample::Take(&start);
    Say(QStringLiteral("soak: warm-up done, %1 viewers open, %2")
            .arg(frame.LiveViewerCount())
            .arg(start.Text()));

    bool dvrsAnswer = dvrProcess.StartFlapping();
    soak::DvrProcess::Counts flaps;
    operatorAtWindow.Start();

    QElapsedTimer run;
    run.start();
    const auto progress = [&](const char* tag) {
        dvrsAnswer = dvrProcess.Query(&flaps) && dvrsAnswer;
        soak::ProcessSample now;
        soak::ProcessSample::Take(&now);
        Say(QStringLiteral(
                "%1 t=%2s %3 viewers %4 opened %5 closed %6 records %7 drops %8 outages %9 hangs %10 "
                "actions %11 camera-manager %12 tabs %13 boxes %14 trace-lines %15 longest-ui-wait %16ms")
                .arg(QString::fromLatin1(tag))
                .arg(run.elapsed() / 1000)
                .arg(now.Text())
                .arg(frame.LiveViewerCount())
                .arg(counter->Opened())
                .arg(counter->Closed())
                .arg(frame.Dvrs().size())
                .arg(flaps.drops)
                .arg(flaps.outages)
                .arg(watchdog->Hangs())
                .arg(operatorAtWindow.Actions())
                .arg(operatorAtWindow.CameraManagerRuns())
                .arg(operatorAtWindow.TabChanges())
                .arg(dialogs->Messages().size())
                .arg(trace->Lines())
                .arg(watchdog->LongestWait().count()));
    };
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { progress("sample"); });
    sampler.start(5000);
    const auto runLength = std::chrono::milliseconds(static_cast<long long>(options.minutes * 60000));
    RunFor(runLength);
    const double minutesRun = run.elapsed() / 60000.0;
    operatorAtWindow.Stop();
    dvrsAnswer = dvrProcess.StopFlapping(&flaps) && dvrsAnswer;
    sampler.stop();
    progress("sample");

    // The same state as at the start before the memory at the end is taken: every DVR
    // enabled and logged in, 18 viewers open and running.
    operatorAtWindow.ApplyCameraManager(true);
    const bool allBack = RunUntil(allLoggedIn, 180s);
    operatorAtWindow.OpenViewersUpTo(CMainFrame::kMaxLiveViewers);
    RunFor(20s);
    operatorAtWindow.OpenViewersUpTo(CMainFrame::kMaxLiveViewers);
    RunFor(5s);
    soak::ProcessSample end;
    soak::ProcessSample::Take(&end);
    progress("end");
    const long opened = counter->Opened();
    const long closed = counter->Closed();
    const int openNow = frame.LiveViewerCount();

    // Goes as the operator's closing would.
    frame.CloseAllLiveViewers();
    frame.close();
    RunFor(1s);
    const int hangs = watchdog->Hangs();
    watchdog.reset();
    counter.reset();
    const double growth = start.rssMb > 0 ? (end.rssMb - start.rssMb) * 100.0 / start.rssMb : 0;
    const QString summary =
        QStringLiteral(
            "soak: %1 min, viewers opened %2 closed %3, DVR drops survived %4, crashes 0, hangs %5, "
            "RSS start %6 MB end %7 MB (%8%9 %), threads start %10 end %11")
            .arg(minutesRun, 0, 'f', 1)
            .arg(opened)
            .arg(closed)
            .arg(flaps.drops)
            .arg(hangs)
            .arg(start.rssMb, 0, 'f', 1)
            .arg(end.rssMb, 0, 'f', 1)
            .arg(growth >= 0 ? QStringLiteral("+") : QString())
            .arg(growth, 0, 'f', 1)
            .arg(start.threads)
            .arg(end.threads);

    bool failed = hangs > 0 || growth > kMaxGrowthPercent;
    if (!allBack) {
        Say(QStringLiteral("soak: FAIL: only %1 of %2 DVRs came back")
                .arg(operatorAtWindow.LoggedInDvrs())
                .arg(dvrCount));
        failed = true;
    }
    if (opened - closed != openNow) {
        Say(QStringLiteral("soak: FAIL: %1 viewers opened, %2 closed, but %3 listed")
                .arg(opened)
                .arg(closed)
                .arg(openNow));
        failed = true;
    }
    if (growth > kMaxGrowthPercent)
        Say(QStringLiteral("soak: FAIL: resident memory grew by more than %1 %").arg(kMaxGrowthPercent));

    app.reset(); // the frame's connections and threads end here
    dialogs.reset();
    if (!dvrsAnswer) {
        Say(QStringLiteral("soak: FAIL: the DVR process stopped answering"));
        failed = true;
    }
    if (!dvrProcess.Stop(&error)) {
        Say(QStringLiteral("soak: FAIL: %1").arg(error));
        failed = true;
    }
    qInstallMessageHandler(nullptr);
    trace.reset();
    Say(summary);
    return failed ? 1 : 0;
}
