// The live path as a whole: simulated DVR, live connection, frame queue, decode thread and
// renderer, against libavcodec decoding the same stream alone; then sixteen CIF viewers at
// 25 frames per second, with the CPU time and memory they take; then ten viewers of a
// 1920 x 1080 stream at 25 frames per second, with the rate each keeps and its queue.
#include "BenchSite.h"
#include "RatioReporter.h"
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
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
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

// DVRs of the site and the viewers attached to them, as the main frame would hold them.
class LiveSite
{
public:
    LiveSite(int dvrs, int channelsPerDvr, int frameRate) : m_channelsPerDvr(channelsPerDvr)
    {
        for (int d = 0; d < dvrs; ++d) {
            sim::SimDvrConfig config;
            config.channelCount = channelsPerDvr;
            config.frameRate = frameRate;
            config.loopFrames = kLoopFrames;
            auto dvr = std::make_unique<sim::SimDvr>(config);
            if (!dvr->Start())
                return;
            auto record = std::make_unique<_DVR_CONNECT_INFO>(&m_owner, "admin", "1234", "127.0.0.1",
                                                              dvr->CommandPort());
            record->SetDvrName(QStringLiteral("DVR %1").arg(d + 1));
            record->StartCommandConnection();
            m_dvrs.push_back(std::move(dvr));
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
        for (auto& dvr : m_dvrs)
            dvr->Stop();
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
    std::vector<std::unique_ptr<sim::SimDvr>> m_dvrs;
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
    LiveSite site(1, 1, 100000);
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
// few seconds of steady state: CPU time of the whole process (simulators included) as a
// share of one core, and beside it the CPU time plain libavcodec needs to decode the same
// number of frames; the frame rate each viewer reached; and the memory one viewer holds.
// The memory is what sixteen running viewers add to a site whose DVRs are logged in and
// have made their video (a first set of viewers is opened and closed before).
void SixteenCifViewers(benchmark::State& state)
{
    constexpr double kSeconds = 5.0;
    constexpr int kViewers = 16;
    for (auto _ : state) {
        malloc_trim(0);
        const double rssBeforeSite = ResidentMegabytes();
        LiveSite site(4, 4, 25);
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
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = Clock::now();
        ServeFor(std::chrono::milliseconds(int(kSeconds * 1000)));
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = ProcessCpuSeconds() - cpuBefore;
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
        // The whole site (simulated DVRs, connections, viewers) per viewer, as seen from outside.
        state.counters["site_rss_MB_each"] = (rssDuring - rssBeforeSite) / kViewers;
        state.counters["fps_each"] = fpsEach;
        state.counters["fps_least"] = fpsLeast;
        state.SetIterationTime(wall);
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

void PrintSummary()
{
    const Summary& s = g_summary;
    if (!s.cifCpuRatio.empty())
        std::printf("\nSixteen CIF viewers (medians of %zu): CPU %.2f times libavcodec decoding the same "
                    "frames alone (aim at most 2.0); %.1f MB resident per viewer (aim at most 8; the whole "
                    "site, simulated DVRs included, %.1f MB per viewer); %.1f frames/s each\n",
                    s.cifCpuRatio.size(), Median(s.cifCpuRatio), Median(s.cifRssPerViewer),
                    Median(s.cifSiteRssPerViewer), Median(s.cifFpsEach));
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

int main(int argc, char** argv)
{
    BenchSite site(argc, argv);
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
    PrintSummary();
    benchmark::Shutdown();
    return 0;
}
