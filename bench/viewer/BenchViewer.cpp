// The live path as a whole: simulated DVR, live connection, frame queue, decode thread and
// renderer, against libavcodec decoding the same stream alone; then sixteen CIF viewers at
// 25 frames per second, with the CPU time and memory they take and where that time goes by
// kind of thread; then ten viewers of a 1920 x 1080 stream at 25 frames per second, with the
// rate each keeps and its queue.
//
// The simulated DVRs run in a child process, so that what is measured of this process is the
// client's alone; --dvrs-in-process runs them in this one instead (as the benchmark once did).
#include "BenchSite.h"
#include "RatioReporter.h"
#include "SimulatedDvrs.h"
#include "ThreadUsage.h"
#include "platform/Trace.h"
#include "platform/UiCall.h"
#include "protocol/DvrConnectInfo.h"
#include "protocol/IDvrOwner.h"
#include "res/ResourcePaths.h"
#include "sim/SimDvr.h"
#include "sim/video/VideoLoop.h"
#include "video/CDlgLiveViewer.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLoopFrames = 60;

// The DVRs every case watches, made once for the whole run: first the unthrottled one of the
// single viewer, then the four of the sixteen CIF viewers.
constexpr std::size_t kWholePathDvr = 0;
constexpr std::size_t kFirstCifDvr = 1;
constexpr int kCifDvrs = 4;
constexpr int kCifChannelsPerDvr = 4;
SimulatedDvrs g_dvrs;

std::vector<sim::SimDvrConfig> DvrConfigs()
{
    std::vector<sim::SimDvrConfig> configs;
    sim::SimDvrConfig unthrottled;
    unthrottled.name = QStringLiteral("DVR 1");
    unthrottled.channelCount = 1;
    unthrottled.frameRate = 100000;
    unthrottled.loopFrames = kLoopFrames;
    configs.push_back(unthrottled);
    for (int d = 0; d < kCifDvrs; ++d) {
        sim::SimDvrConfig cif;
        cif.name = QStringLiteral("DVR %1").arg(d + 2);
        cif.channelCount = kCifChannelsPerDvr;
        cif.frameRate = 25;
        cif.loopFrames = kLoopFrames;
        configs.push_back(cif);
    }
    return configs;
}

class QuietOwner : public IDvrOwner
{
public:
    void QueueDvrEvent(const _DVR_EVENT_DATA&) override {}
    void OnDvrEvent(_DVR_CONNECT_INFO*, int, int) override {}
    void OnDvrLost(_DVR_CONNECT_INFO*) override {}
};

// Runs the UI thread's event loop, as the program does, until done or the limit.
bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    if (done())
        return true;
    const auto end = Clock::now() + limit;
    QEventLoop loop;
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || Clock::now() > end)
            loop.quit();
    });
    check.start();
    loop.exec();
    return done();
}

// Runs the UI thread's event loop for a while and does nothing else, so that the time
// measured is the program's alone (no checks waking the thread meanwhile).
void ServeFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// This thread's CPU time alone: what other threads of the process do meanwhile is not in it.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The records of some of the simulated DVRs and the viewers attached to them, as the main
// frame would hold them.
class LiveSite
{
public:
    LiveSite(std::size_t firstDvr, int dvrs, int channelsPerDvr) : m_channelsPerDvr(channelsPerDvr)
    {
        for (int d = 0; d < dvrs; ++d) {
            const std::uint16_t port = g_dvrs.CommandPort(firstDvr + std::size_t(d));
            if (port == 0)
                return;
            auto record = std::make_unique<_DVR_CONNECT_INFO>(&m_owner, "admin", "1234", "127.0.0.1", port);
            record->SetDvrName(QStringLiteral("DVR %1").arg(firstDvr + std::size_t(d) + 1));
            record->StartCommandConnection();
            m_records.push_back(std::move(record));
        }
        const bool loggedIn = ServeUntil(
            [&] {
                for (const auto& record : m_records)
                    if (!record->IsLoggedIn() || record->LivePort() == 0)
                        return false;
                return true;
            },
            std::chrono::seconds(20));
        if (!loggedIn)
            return;
        OpenViewers();
        m_ready = true;
    }

    ~LiveSite()
    {
        for (auto& record : m_records)
            record->DestroyConnections();
        m_viewers.clear();
        m_records.clear();
    }

    // Every channel of every DVR in a viewer of its own, as opened from the map.
    void OpenViewers()
    {
        for (std::size_t d = 0; d < m_records.size(); ++d) {
            for (int channel = 0; channel < m_channelsPerDvr; ++channel) {
                auto viewer =
                    std::make_unique<CDlgLiveViewer>(nullptr, nullptr, m_records[d]->DvrName(), channel);
                viewer->OnInitDialog();
                viewer->show();
                m_records[d]->OpenLiveChannel(channel, viewer.get());
                m_viewers.push_back(std::move(viewer));
            }
        }
    }

    // As the operator closes them: off the live connection first, then the window.
    void CloseViewers()
    {
        for (std::size_t d = 0; d < m_records.size(); ++d)
            for (int channel = 0; channel < m_channelsPerDvr; ++channel)
                m_records[d]->CloseLiveChannel(channel);
        m_viewers.clear();
    }

    bool Ready() const { return m_ready; }
    const std::vector<std::unique_ptr<CDlgLiveViewer>>& Viewers() const { return m_viewers; }

    std::uint64_t MinShown() const
    {
        std::uint64_t least = ~std::uint64_t(0);
        for (const auto& viewer : m_viewers)
            least = std::min(least, viewer->FramesShown());
        return least;
    }
    std::uint64_t TotalShown() const
    {
        std::uint64_t total = 0;
        for (const auto& viewer : m_viewers)
            total += viewer->FramesShown();
        return total;
    }

private:
    QuietOwner m_owner;
    const int m_channelsPerDvr;
    std::vector<std::unique_ptr<_DVR_CONNECT_INFO>> m_records;
    std::vector<std::unique_ptr<CDlgLiveViewer>> m_viewers;
    bool m_ready = false;
};

const sim::VideoLoop& CifLoop()
{
    static const sim::VideoLoop loop = [] {
        sim::VideoLoop made;
        sim::VideoLoopOptions options;
        options.channel = 1;
        options.frameRate = 25;
        options.frameCount = kLoopFrames;
        made.Encode(options);
        return made;
    }();
    return loop;
}

// Decodes the loop once with plain libavcodec: the reference for one loop through the path.
class PlainDecoder
{
public:
    PlainDecoder()
    {
        const AVCodec* codec = avcodec_find_decoder_by_name("h264");
        m_context = avcodec_alloc_context3(codec);
        m_context->thread_count = 1;
        m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        m_ok = avcodec_open2(m_context, codec, nullptr) >= 0;
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
    }
    ~PlainDecoder()
    {
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_context);
    }
    bool Ok() const { return m_ok; }
    int DecodeLoop(const sim::VideoLoop& loop)
    {
        int pictures = 0;
        for (const auto& coded : loop.CodedFrames()) {
            m_packet->data = const_cast<std::uint8_t*>(coded.data());
            m_packet->size = int(coded.size());
            avcodec_send_packet(m_context, m_packet);
            while (avcodec_receive_frame(m_context, m_frame) == 0)
                ++pictures;
        }
        return pictures;
    }

private:
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    bool m_ok = false;
};

// The CPU time plain libavcodec takes for `frames` frames of the loop, on this thread's own
// clock (the site's threads may still run), scaled from the whole loops decoded to the
// frames asked for.
double ReferenceCpuSeconds(const sim::VideoLoop& loop, std::uint64_t frames)
{
    if (frames == 0)
        return 0;
    PlainDecoder decoder;
    const double before = ThreadCpuSeconds();
    std::uint64_t decoded = 0;
    while (decoded < frames) {
        const int pictures = decoder.DecodeLoop(loop);
        if (pictures <= 0)
            return 0;
        decoded += std::uint64_t(pictures);
    }
    return (ThreadCpuSeconds() - before) * double(frames) / double(decoded);
}

// One viewer on an unthrottled DVR: how fast frames go through the whole path. Each
// iteration is one loop of the stream (60 frames), measured on the wall clock.
void WholePath(benchmark::State& state)
{
    LiveSite site(kWholePathDvr, 1, 1);
    if (!site.Ready()) {
        state.SkipWithError("the simulated DVR did not log in");
        return;
    }
    // Past the first pictures and the surfaces' creation.
    ServeUntil([&] { return site.MinShown() >= kLoopFrames; }, std::chrono::seconds(20));
    for (auto _ : state) {
        const std::uint64_t target = site.MinShown() + kLoopFrames;
        const auto start = Clock::now();
        if (!ServeUntil([&] { return site.MinShown() >= target; }, std::chrono::seconds(20))) {
            state.SkipWithError("frames stopped arriving");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kLoopFrames);
}

void LibavcodecAlone(benchmark::State& state)
{
    const sim::VideoLoop& loop = CifLoop();
    PlainDecoder decoder;
    if (!decoder.Ok() || loop.FrameCount() == 0) {
        state.SkipWithError("no decoder or no stream");
        return;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(decoder.DecodeLoop(loop));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * loop.FrameCount());
}

// What the multi-viewer cases measured, one entry per repetition, for the summary.
struct Summary
{
    std::vector<double> cifCpuRatio;
    std::vector<double> cifCpuPct;
    std::vector<double> cifRefCpuPct;
    std::vector<double> cifFrames;    // shown in the measured time, all viewers together
    std::vector<double> cifDvrCpuPct; // the simulated DVRs' process, when it is a child
    std::array<std::vector<double>, kThreadKinds> cifKindCpuPct;
    std::array<std::vector<double>, kThreadKinds> cifKindMicrosPerFrame;
    std::array<std::vector<double>, kThreadKinds> cifKindSwitchesPerFrame;
    std::array<std::vector<double>, kThreadKinds> cifKindThreads;
    std::vector<double> cifSwitchesPerFrame;
    std::vector<double> cifMicrosPerFrame;
    std::vector<double> cifRefMicrosPerFrame;
    std::vector<double> cifRssPerViewer;
    std::vector<double> cifSiteRssPerViewer;
    std::vector<double> cifFpsEach;
    std::vector<double> hdFpsLeast;
    std::vector<double> hdFpsEach;
    std::vector<double> hdQueueHigh;
    std::vector<double> hdQueueEnd;
    std::vector<double> hdCpuPct;
    std::vector<double> hdRefCpuPct;
};
Summary g_summary;

// Sixteen viewers, four DVRs with four CIF channels each at 25 frames per second, for a
// few seconds of steady state: CPU time of the process (the client's alone, unless the DVRs
// run in it) as a share of one core, and beside it the CPU time plain libavcodec needs to
// decode the same number of frames; the same time by kind of thread, with the context
// switches per frame shown; the frame rate each viewer reached; and the memory one viewer
// holds. The memory is what sixteen running viewers add to a site whose DVRs are logged in
// and have made their video (a first set of viewers is opened and closed before).
constexpr double kCifSeconds = 5.0;

void SixteenCifViewers(benchmark::State& state)
{
    constexpr int kViewers = kCifDvrs * kCifChannelsPerDvr;
    for (auto _ : state) {
        malloc_trim(0);
        const double rssBeforeSite = ResidentMegabytes();
        LiveSite site(kFirstCifDvr, kCifDvrs, kCifChannelsPerDvr);
        if (!site.Ready()) {
            state.SkipWithError("the simulated DVRs did not log in");
            return;
        }
        ServeUntil([&] { return site.MinShown() >= 25; }, std::chrono::seconds(20));
        site.CloseViewers();
        // What the first viewers freed goes back first, so only the viewers are counted.
        malloc_trim(0);
        const double rssBefore = ResidentMegabytes();
        site.OpenViewers();
        ServeUntil([&] { return site.MinShown() >= 25; }, std::chrono::seconds(20));

        const std::uint64_t shownBefore = site.TotalShown();
        std::vector<std::uint64_t> eachBefore;
        for (const auto& viewer : site.Viewers())
            eachBefore.push_back(viewer->FramesShown());
        const ThreadUsage threadsBefore = ThreadUsage::Now();
        const double dvrCpuBefore = g_dvrs.ChildCpuSeconds();
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = Clock::now();
        ServeFor(std::chrono::milliseconds(int(kCifSeconds * 1000)));
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        const UsageByKind byKind = ThreadUsage::Now().Since(threadsBefore);
        const double dvrCpu = g_dvrs.ChildCpuSeconds() - dvrCpuBefore;
        const double rssDuring = ResidentMegabytes();
        const std::uint64_t frames = site.TotalShown() - shownBefore;
        double fpsLeast = 1e9;
        for (std::size_t i = 0; i < site.Viewers().size(); ++i)
            fpsLeast = std::min(fpsLeast, double(site.Viewers()[i]->FramesShown() - eachBefore[i]) / wall);

        const double refCpu = ReferenceCpuSeconds(CifLoop(), frames);

        const double ratio = refCpu > 0 ? cpu / refCpu : 0;
        const double perViewer = (rssDuring - rssBefore) / kViewers;
        const double fpsEach = double(frames) / wall / double(site.Viewers().size());
        state.counters["cpu_pct"] = 100.0 * cpu / wall;
        state.counters["ref_cpu_pct"] = 100.0 * refCpu / wall;
        state.counters["cpu_ratio"] = ratio;
        state.counters["rss_MB_each"] = perViewer;
        // The viewers with the DVRs' connections (logins included) per viewer; the DVRs made
        // their video before the run.
        state.counters["site_rss_MB_each"] = (rssDuring - rssBeforeSite) / kViewers;
        state.counters["fps_each"] = fpsEach;
        state.counters["fps_least"] = fpsLeast;
        double switches = 0;
        for (std::size_t k = 0; k < kThreadKinds; ++k) {
            const KindUsage& kind = byKind[k];
            const double perFrame = frames > 0 ? 1.0 / double(frames) : 0;
            g_summary.cifKindCpuPct[k].push_back(100.0 * kind.cpuSeconds / wall);
            g_summary.cifKindMicrosPerFrame[k].push_back(1e6 * kind.cpuSeconds * perFrame);
            g_summary.cifKindSwitchesPerFrame[k].push_back(kind.switches * perFrame);
            g_summary.cifKindThreads[k].push_back(kind.threads);
            state.counters[std::string(ThreadKindName(ThreadKind(k))) + "_pct"] =
                100.0 * kind.cpuSeconds / wall;
            switches += kind.switches;
        }
        state.counters["ctxsw_per_frame"] = frames > 0 ? switches / double(frames) : 0;
        state.SetIterationTime(wall);
        g_summary.cifCpuPct.push_back(100.0 * cpu / wall);
        g_summary.cifRefCpuPct.push_back(100.0 * refCpu / wall);
        g_summary.cifFrames.push_back(double(frames));
        g_summary.cifDvrCpuPct.push_back(100.0 * dvrCpu / wall);
        g_summary.cifSwitchesPerFrame.push_back(frames > 0 ? switches / double(frames) : 0);
        g_summary.cifMicrosPerFrame.push_back(frames > 0 ? 1e6 * cpu / double(frames) : 0);
        g_summary.cifRefMicrosPerFrame.push_back(frames > 0 ? 1e6 * refCpu / double(frames) : 0);
        g_summary.cifCpuRatio.push_back(ratio);
        g_summary.cifRssPerViewer.push_back(perViewer);
        g_summary.cifSiteRssPerViewer.push_back((rssDuring - rssBeforeSite) / kViewers);
        g_summary.cifFpsEach.push_back(fpsEach);
    }
}

constexpr int kHdWidth = 1920;
constexpr int kHdHeight = 1080;
constexpr int kHdRate = 25;

const sim::VideoLoop& HdLoop()
{
    static const sim::VideoLoop loop = [] {
        sim::VideoLoop made;
        sim::VideoLoopOptions options;
        options.channel = 1;
        options.width = kHdWidth;
        options.height = kHdHeight;
        options.frameRate = kHdRate;
        options.frameCount = 30;
        made.Encode(options);
        return made;
    }();
    return loop;
}

// Ten viewers of one 1920 x 1080 stream at 25 frames per second. The frames are handed
// to every viewer as a live connection does (display state, then the frame), by one thread
// that keeps the stream's pace, so what is measured is the viewers' work alone. Reports
// the frames each viewer showed per second (the least of them and the mean), the highest
// number of frames any viewer had waiting, how many wait at the end, and the process's CPU
// beside what plain libavcodec needs to decode the same frames.
void TenHdViewers(benchmark::State& state)
{
    constexpr int kViewers = 10;
    constexpr double kSeconds = 6.0;
    const sim::VideoLoop& loop = HdLoop();
    if (loop.FrameCount() == 0) {
        state.SkipWithError("no 1920 x 1080 stream");
        return;
    }
    std::vector<std::vector<std::uint8_t>> frames;
    for (int s = 0; s < 256; ++s)
        frames.push_back(loop.MediaFrame(s));

    for (auto _ : state) {
        std::vector<std::unique_ptr<CDlgLiveViewer>> viewers;
        for (int i = 0; i < kViewers; ++i) {
            auto viewer = std::make_unique<CDlgLiveViewer>(nullptr, nullptr, QStringLiteral("HD"), i);
            viewer->OnInitDialog();
            viewer->show();
            viewers.push_back(std::move(viewer));
        }
        std::atomic<bool> stop{false};
        std::atomic<bool> measuring{false};
        std::atomic<std::size_t> queueHigh{0};
        std::thread feeder([&] {
            const auto period = std::chrono::microseconds(1000000 / kHdRate);
            auto due = Clock::now();
            for (std::size_t n = 0; !stop.load(); ++n) {
                const std::vector<std::uint8_t>& frame = frames[n % frames.size()];
                for (auto& viewer : viewers) {
                    viewer->SetDisplayState(2);
                    viewer->PushFrame(frame.data(), std::uint32_t(frame.size()));
                }
                // Right after a frame is queued everywhere, where the queues are longest.
                if (measuring.load())
                    for (auto& viewer : viewers)
                        queueHigh.store(std::max(queueHigh.load(), viewer->QueueSize()));
                due += period;
                std::this_thread::sleep_until(due);
            }
        });
        auto totalShown = [&] {
            std::uint64_t total = 0;
            for (const auto& viewer : viewers)
                total += viewer->FramesShown();
            return total;
        };
        auto leastShown = [&] {
            std::uint64_t least = ~std::uint64_t(0);
            for (const auto& viewer : viewers)
                least = std::min(least, viewer->FramesShown());
            return least;
        };
        // Past the first pictures and the surfaces' creation.
        ServeUntil([&] { return leastShown() >= 2 * kHdRate; }, std::chrono::seconds(20));

        std::vector<std::uint64_t> shownBefore;
        for (const auto& viewer : viewers)
            shownBefore.push_back(viewer->FramesShown());
        const std::uint64_t totalBefore = totalShown();
        measuring = true;
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = Clock::now();
        ServeFor(std::chrono::milliseconds(int(kSeconds * 1000)));
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        double fpsLeast = 1e9;
        std::size_t queueEnd = 0;
        for (std::size_t i = 0; i < viewers.size(); ++i) {
            fpsLeast = std::min(fpsLeast, double(viewers[i]->FramesShown() - shownBefore[i]) / wall);
            queueEnd = std::max(queueEnd, viewers[i]->QueueSize());
        }
        const std::uint64_t shown = totalShown() - totalBefore;
        const double fpsEach = double(shown) / wall / kViewers;
        measuring = false;
        stop = true;
        feeder.join();
        viewers.clear();

        const double refCpu = ReferenceCpuSeconds(loop, shown);

        state.counters["fps_least"] = fpsLeast;
        state.counters["fps_each"] = fpsEach;
        state.counters["queue_high"] = double(queueHigh.load());
        state.counters["queue_end"] = double(queueEnd);
        state.counters["cpu_pct"] = 100.0 * cpu / wall;
        state.counters["ref_cpu_pct"] = 100.0 * refCpu / wall;
        state.SetIterationTime(wall);
        g_summary.hdFpsLeast.push_back(fpsLeast);
        g_summary.hdFpsEach.push_back(fpsEach);
        g_summary.hdQueueHigh.push_back(double(queueHigh.load()));
        g_summary.hdQueueEnd.push_back(double(queueEnd));
        g_summary.hdCpuPct.push_back(100.0 * cpu / wall);
        g_summary.hdRefCpuPct.push_back(100.0 * refCpu / wall);
    }
}

// Where the sixteen viewers' CPU time goes, by kind of thread, with libavcodec alone beside it.
void PrintThreadTable(const Summary& s, bool dvrsInProcess)
{
    std::printf(
        "\nSixteen CIF viewers, CPU by kind of thread (medians of %zu; %.0f frames shown in %.0f s; the "
        "simulated DVRs %s; other also holds threads that ended and what the per-thread clock ticks "
        "round away):\n",
        s.cifCpuPct.size(), Median(s.cifFrames), kCifSeconds,
        dvrsInProcess ? "in this process, under other" : "in a child process, not counted");
    std::printf("  %-18s %7s %13s %14s %20s\n", "threads", "count", "% of a core", "us per frame",
                "switches per frame");
    for (std::size_t k = 0; k < kThreadKinds; ++k)
        std::printf("  %-18s %7.0f %13.1f %14.1f %20.2f\n", ThreadKindName(ThreadKind(k)),
                    Median(s.cifKindThreads[k]), Median(s.cifKindCpuPct[k]),
                    Median(s.cifKindMicrosPerFrame[k]), Median(s.cifKindSwitchesPerFrame[k]));
    std::printf("  %-18s %7s %13.1f %14.1f %20.2f\n", "process", "", Median(s.cifCpuPct),
                Median(s.cifMicrosPerFrame), Median(s.cifSwitchesPerFrame));
    std::printf("  %-18s %7s %13.1f %14.1f\n", "libavcodec alone", "", Median(s.cifRefCpuPct),
                Median(s.cifRefMicrosPerFrame));
    if (!dvrsInProcess)
        std::printf("  %-18s %7s %13.1f\n", "simulated DVRs", "", Median(s.cifDvrCpuPct));
    if (Median(s.cifKindThreads[std::size_t(ThreadKind::Decode)]) == 0 ||
        Median(s.cifKindThreads[std::size_t(ThreadKind::Receive)]) == 0)
        std::printf("  (threads of the client not found by their names count as other)\n");
}

void PrintSummary(bool dvrsInProcess)
{
    const Summary& s = g_summary;
    if (!s.cifCpuRatio.empty()) {
        std::printf("\nSixteen CIF viewers (medians of %zu): CPU %.2f times libavcodec decoding the same "
                    "frames alone (aim at most 2.0; %s %.1f %% of a core, libavcodec %.1f %%); %.1f MB "
                    "resident per viewer (aim at most 8; with the DVRs' connections, %.1f MB per viewer); "
                    "%.1f frames/s each\n",
                    s.cifCpuRatio.size(), Median(s.cifCpuRatio),
                    dvrsInProcess ? "the process, simulated DVRs included," : "the client alone",
                    Median(s.cifCpuPct), Median(s.cifRefCpuPct), Median(s.cifRssPerViewer),
                    Median(s.cifSiteRssPerViewer), Median(s.cifFpsEach));
        PrintThreadTable(s, dvrsInProcess);
    }
    if (!s.hdFpsLeast.empty())
        std::printf("Ten 1920 x 1080 viewers at %d frames/s (medians of %zu): %.1f frames/s shown by the "
                    "slowest viewer, %.1f on average; queue high-water %.0f frames, %.0f at the end; "
                    "CPU %.0f %% of a core, libavcodec alone on the same frames %.0f %%\n",
                    kHdRate, s.hdFpsLeast.size(), Median(s.hdFpsLeast), Median(s.hdFpsEach),
                    Median(s.hdQueueHigh), Median(s.hdQueueEnd), Median(s.hdCpuPct), Median(s.hdRefCpuPct));
}

} // namespace

// One loop of the stream per iteration for both, so their times compare directly.
BENCHMARK(WholePath)->Name("OneViewer/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(LibavcodecAlone)
    ->Name("OneViewer/ref:libavcodec alone")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(SixteenCifViewers)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(TenHdViewers)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// Takes --dvrs-in-process out of the arguments; whether it was there.
bool TakeInProcessFlag(int& argc, char** argv)
{
    bool found = false;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--dvrs-in-process") == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return found;
}

int main(int argc, char** argv)
{
    const bool dvrsInProcess = TakeInProcessFlag(argc, argv);
    std::string error;
    // The child first, while this process has no threads to fork with.
    if (!dvrsInProcess && !g_dvrs.StartInChild(DvrConfigs(), &error)) {
        std::fprintf(stderr, "bench_viewer: %s\n", error.c_str());
        return 2;
    }
    BenchSite site(argc, argv);
    if (dvrsInProcess && !g_dvrs.StartHere(DvrConfigs(), &error)) {
        std::fprintf(stderr, "bench_viewer: %s\n", error.c_str());
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Time::Wall);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    const double ours = reporter.Seconds("OneViewer", "ours");
    const double alone = reporter.Seconds("OneViewer", "ref:libavcodec alone");
    if (ours > 0 && alone > 0)
        std::printf(
            "\nOne viewer, whole path: %.0f frames/s; libavcodec alone on the same stream: %.0f frames/s "
            "(%.3f of it)\n",
            kLoopFrames / ours, kLoopFrames / alone, alone / ours);
    PrintSummary(dvrsInProcess);
    benchmark::Shutdown();
    g_dvrs.Stop();
    return 0;
}
