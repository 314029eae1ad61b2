// The soak: the whole client in this process for a number of minutes against 17 simulated
// DVRs in a child process of their own (so the memory sampled here is the client's alone),
// DVRs flapping, events popping viewers up at their marks, the operator opening and closing
// viewers, changing map tabs and applying the Camera Manager. It samples the process's
// resident memory, heap in use and threads and ends with one summary line. scripts/soak runs it.
#include "DvrCountPoller.h"
#include "DvrProcess.h"
#include "ProcessSample.h"
#include "SoakOperator.h"
#include "SoakSite.h"
#include "TraceFile.h"
#include "UiWatchdog.h"
#include "ViewerCounter.h"
#include "app/CMainFrame.h"
#include "app/CTeskEMapApp.h"
#include "app/HeapRelease.h"
#include "dvrlist/CDlgDVRList.h"
#include "platform/Dialogs.h"
#include "platform/Trace.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr double kMaxGrowthPercent = 10.0;
// Memory swings by several per cent from one sample to the next even in a steady state.
constexpr int kSettledSamples = 6;
constexpr auto kSettledSampleGap = std::chrono::seconds(5);
// Closing everything down; longer is a deadlock.
constexpr unsigned kTeardownSeconds = 180;

// The driver's own log beside stdout, so that what it said survives however it is run.
std::FILE* g_log = nullptr;

void Say(const QString& line)
{
    const QByteArray bytes = line.toLocal8Bit();
    std::printf("%s\n", bytes.constData());
    std::fflush(stdout);
    if (g_log) {
        std::fprintf(g_log, "%s\n", bytes.constData());
        std::fflush(g_log);
    }
}

// Messages of a soak that could not be set up.
void SayError(const QString& line)
{
    const QByteArray bytes = (QStringLiteral("soak: ") + line).toLocal8Bit();
    std::fprintf(stderr, "%s\n", bytes.constData());
    if (g_log) {
        std::fprintf(g_log, "%s\n", bytes.constData());
        std::fflush(g_log);
    }
}

void TeardownHung(int)
{
    static const char text[] = "soak: HANG ABORT: closing the client took longer than it may\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
    if (g_log) [[maybe_unused]]
        const ssize_t logged = ::write(fileno(g_log), text, sizeof text - 1);
    std::abort();
}

// The memory of a steady state: each sample right after giving freed memory back, so that
// both ends are taken the same way; medians and their spread.
struct Settled
{
    double rssMb = 0, rssMin = 0, rssMax = 0;
    double heapMb = 0, heapMin = 0, heapMax = 0;
    int threads = 0;

    QString Text() const
    {
        return QStringLiteral(
                   "rss %1 MB threads %2 heap %3 MB (medians of %4 samples; rss %5-%6 MB, heap %7-%8 MB)")
            .arg(rssMb, 0, 'f', 1)
            .arg(threads)
            .arg(heapMb, 0, 'f', 1)
            .arg(kSettledSamples)
            .arg(rssMin, 0, 'f', 1)
            .arg(rssMax, 0, 'f', 1)
            .arg(heapMin, 0, 'f', 1)
            .arg(heapMax, 0, 'f', 1);
    }
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double GrowthPercent(double start, double end)
{
    return start > 0 ? (end - start) * 100.0 / start : 0;
}

QString Signed(double percent)
{
    return (percent >= 0 ? QStringLiteral("+") : QString()) + QString::number(percent, 'f', 1);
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

// keepState brings the state being measured back (viewers an event closed or opened) before
// each sample; false when it could not.
Settled MeasureSettled(const std::function<bool()>& keepState, bool* stateKept)
{
    *stateKept = true;
    std::vector<double> rss;
    std::vector<double> heap;
    Settled settled;
    for (int i = 0; i < kSettledSamples; ++i) {
        if (i > 0)
            RunFor(kSettledSampleGap);
        if (!keepState())
            *stateKept = false;
        app::HeapRelease::ReleaseFreeMemory();
        soak::ProcessSample sample;
        soak::ProcessSample::Take(&sample);
        rss.push_back(sample.rssMb);
        heap.push_back(sample.heapMb);
        settled.threads = sample.threads;
    }
    settled.rssMb = Median(rss);
    settled.rssMin = *std::min_element(rss.begin(), rss.end());
    settled.rssMax = *std::max_element(rss.begin(), rss.end());
    settled.heapMb = Median(heap);
    settled.heapMin = *std::min_element(heap.begin(), heap.end());
    settled.heapMax = *std::max_element(heap.begin(), heap.end());
    return settled;
}

struct Options
{
    double minutes = 10;
    QString logDir = QStringLiteral(".");
    QString logFile;
    unsigned seed = 1;
};

bool ParseOptions(const QStringList& args, Options* options)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--log-dir") && i + 1 < args.size()) {
            options->logDir = args[++i];
        } else if (arg == QLatin1String("--log") && i + 1 < args.size()) {
            options->logFile = args[++i];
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
            std::fprintf(stderr, "usage: soak_driver [minutes] [--log-dir dir] [--log file] [--seed n]\n");
            return 2;
        }
    }
    if (!options.logFile.isEmpty()) {
        g_log = std::fopen(options.logFile.toLocal8Bit().constData(), "a");
        if (!g_log) {
            std::fprintf(stderr, "soak: can not write %s\n", options.logFile.toLocal8Bit().constData());
            return 2;
        }
    }
    // The DVRs first, while this process has no threads to fork with.
    soak::SoakSite::Options siteOptions;
    soak::DvrProcess dvrProcess;
    QString error;
    if (!dvrProcess.Start(siteOptions, options.seed * 7919u + 1, &error)) {
        SayError(error);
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
        SayError(error);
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
        SayError(QStringLiteral("the main frame could not be created"));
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
        // The client failed at its first job: a failed soak, not one that could not be set up.
        Say(QStringLiteral("soak: FAIL: only %1 of %2 DVRs logged in within 180 s")
                .arg(operatorAtWindow.LoggedInDvrs())
                .arg(dvrCount));
        return 1;
    }
    Say(QStringLiteral("soak: all DVRs logged in after %1 s").arg(clock.elapsed() / 1000.0, 0, 'f', 1));

    // Warm-up: each kind of action once and the first viewers open and running before the
    // memory at the start is taken, so growth measures what the run keeps, not what starting
    // up needs.
    operatorAtWindow.RunEachActionOnce();
    RunUntil(allLoggedIn, 60s);
    // A click may open nothing (a DVR still logging in, an event's viewer took the mark); try
    // again for a while.
    const auto topUp = [&](int count, std::chrono::milliseconds limit) {
        return RunUntil([&] { return operatorAtWindow.MakeViewerCount(count); }, limit);
    };
    topUp(CMainFrame::kMaxLiveViewers, 120s);
    RunFor(20s);
    topUp(CMainFrame::kMaxLiveViewers, 120s);
    RunFor(5s);
    // Events open and close viewers of their own, so the count is made again before each sample.
    const int startTab = operatorAtWindow.CurrentTab();
    const int startViewers = CMainFrame::kMaxLiveViewers;
    bool startKept = false;
    const Settled start = MeasureSettled([&] { return topUp(startViewers, 30s); }, &startKept);
    Say(QStringLiteral("soak: warm-up done on tab %1, %2 viewers open%3, %4")
            .arg(startTab)
            .arg(startViewers)
            .arg(startKept ? QString() : QStringLiteral(" (NOT at every sample)"))
            .arg(start.Text()));

    bool dvrsAnswer = dvrProcess.StartFlapping();
    soak::DvrProcess::Counts flaps;
    auto poller = std::make_unique<soak::DvrCountPoller>(dvrProcess, 5000ms);
    operatorAtWindow.Start();

    QElapsedTimer run;
    run.start();
    const auto progress = [&](const char* tag) {
        if (poller)
            flaps = poller->Last();
        soak::ProcessSample now;
        soak::ProcessSample::Take(&now);
        Say(QStringLiteral(
                "%1 t=%2s %3 viewers %4 opened %5 closed %6 records %7 drops %8 outages %9 hangs %10 "
                "actions %11 camera-manager %12 tabs %13 boxes %14 trace-lines %15 longest-ui-wait %16ms "
                "heap-releases %17")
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
                .arg(watchdog->LongestWait().count())
                .arg(app->HeapReleaser() ? app->HeapReleaser()->Releases() : 0));
    };
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { progress("sample"); });
    sampler.start(5000);
    const auto runLength = std::chrono::milliseconds(static_cast<long long>(options.minutes * 60000));
    RunFor(runLength);
    const double minutesRun = run.elapsed() / 60000.0;
    operatorAtWindow.Stop();
    poller->Stop();
    dvrsAnswer = poller->Answered() && dvrsAnswer;
    poller.reset();
    dvrsAnswer = dvrProcess.StopFlapping(&flaps) && dvrsAnswer;
    sampler.stop();
    progress("sample");

    // The same state as at the start before the memory at the end is taken: every DVR
    // enabled and logged in, the start's tab shown with as many viewers open and running.
    operatorAtWindow.ApplyCameraManager(true);
    const bool allBack = RunUntil(allLoggedIn, 180s);
    operatorAtWindow.ShowTab(startTab);
    topUp(startViewers, 120s);
    RunFor(20s);
    topUp(startViewers, 120s);
    RunFor(5s);
    const int endTab = operatorAtWindow.CurrentTab();
    bool endKept = false;
    const Settled end = MeasureSettled([&] { return topUp(startViewers, 30s); }, &endKept);
    const int endViewers = endKept ? startViewers : frame.LiveViewerCount();
    Say(QStringLiteral("soak: end state on tab %1, %2 viewers open%3, %4")
            .arg(endTab)
            .arg(endViewers)
            .arg(endKept ? QString() : QStringLiteral(" (NOT at every sample)"))
            .arg(end.Text()));
    progress("end");
    const long opened = counter->Opened();
    const long closed = counter->Closed();
    const int openNow = frame.LiveViewerCount();

    // A shutdown that deadlocks is a hang, reported at once rather than when the script's
    // limit runs out.
    std::signal(SIGALRM, TeardownHung);
    ::alarm(kTeardownSeconds);
    // Goes as the operator's closing would.
    frame.CloseAllLiveViewers();
    frame.close();
    RunFor(1s);
    const int hangs = watchdog->Hangs();
    watchdog.reset();
    counter.reset();
    const double growth = GrowthPercent(start.rssMb, end.rssMb);
    const double heapGrowth = GrowthPercent(start.heapMb, end.heapMb);
    const QString summary =
        QStringLiteral(
            "soak: %1 min, viewers opened %2 closed %3, DVR drops survived %4, crashes 0, hangs %5, "
            "RSS start %6 MB (%7-%8) end %9 MB (%10-%11) (%12 %), heap in use start %13 MB (%14-%15) end "
            "%16 MB (%17-%18) (%19 %), threads start %20 end %21, viewers start %22 end %23")
            .arg(minutesRun, 0, 'f', 1)
            .arg(opened)
            .arg(closed)
            .arg(flaps.drops)
            .arg(hangs)
            .arg(start.rssMb, 0, 'f', 1)
            .arg(start.rssMin, 0, 'f', 1)
            .arg(start.rssMax, 0, 'f', 1)
            .arg(end.rssMb, 0, 'f', 1)
            .arg(end.rssMin, 0, 'f', 1)
            .arg(end.rssMax, 0, 'f', 1)
            .arg(Signed(growth))
            .arg(start.heapMb, 0, 'f', 1)
            .arg(start.heapMin, 0, 'f', 1)
            .arg(start.heapMax, 0, 'f', 1)
            .arg(end.heapMb, 0, 'f', 1)
            .arg(end.heapMin, 0, 'f', 1)
            .arg(end.heapMax, 0, 'f', 1)
            .arg(Signed(heapGrowth))
            .arg(start.threads)
            .arg(end.threads)
            .arg(startViewers)
            .arg(endViewers);

    bool failed = hangs > 0 || growth > kMaxGrowthPercent || heapGrowth > kMaxGrowthPercent;
    if (endTab != startTab || !startKept || !endKept) {
        Say(QStringLiteral("soak: FAIL: the end state is not the start's: tab %1 with %2 viewers at the "
                           "start%3, tab %4 with %5 at the end%6")
                .arg(startTab)
                .arg(startViewers)
                .arg(startKept ? QString() : QStringLiteral(" (not at every sample)"))
                .arg(endTab)
                .arg(endViewers)
                .arg(endKept ? QString() : QStringLiteral(" (not at every sample)")));
        failed = true;
    }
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
    if (heapGrowth > kMaxGrowthPercent)
        Say(QStringLiteral("soak: FAIL: heap in use grew by more than %1 %").arg(kMaxGrowthPercent));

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
    ::alarm(0);
    Say(summary);
    return failed ? 1 : 0;
}
