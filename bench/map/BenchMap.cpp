/*
 * Benchmarks the map page's repaint under a moving cursor against a plain page-sized pixmap draw
 * and against repainting with the map set again before every paint. It then times two event
 * latencies end to end with a simulated DVR: from an event packet to a mark's state changing, and
 * to the first frame in a popped-up live viewer. Those latencies are timed by hand, kept in
 * globals and checked in main against a 150 ms median aim, while RatioReporter judges the paint
 * ratio against an aim of 5. The exit code counts the missed aims.
 */
#include "BenchSite.h"
#include "RatioReporter.h"
#include "app/CMainFrame.h"
#include "config/CameraEntry.h"
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "dvrlist/CDlgDVRList.h"
#include "emap/CDlgMapViewer.h"
#include "emap/CMainView.h"
#include "emap/MapGeometry.h"
#include "platform/Trace.h"
#include "platform/UiCall.h"
#include "protocol/DvrConnectInfo.h"
#include "res/ResourcePaths.h"
#include "sim/SimDvr.h"
#include "video/CDlgLiveViewer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The map source is larger than the page, so painting it means scaling; kMarks marks are laid out
// on a 10 by 10 grid.
const QSize kPage(1600, 1000);
const QSize kMap(4000, 3000);
constexpr int kMarks = 100;

// Lines every 50 pixels: 80 vertical and 60 horizontal on the 4000 by 3000 image.
QImage BigMap()
{
    QImage map(kMap, QImage::Format_RGB32);
    map.fill(QColor(240, 236, 220));
    QPainter painter(&map);
    painter.setPen(QPen(QColor(60, 60, 70), 3));
    for (int x = 0; x < kMap.width(); x += 50)
        painter.drawLine(x, 0, x, kMap.height());
    for (int y = 0; y < kMap.height(); y += 50)
        painter.drawLine(0, y, kMap.width(), y);
    return map;
}

// A page as the operator has it: a large plan, a hundred marks, the cursor moving over them.
struct Page
{
    Page()
    {
        page.resize(kPage);
        page.SetMapBitmap(BigMap());
        // Mark i belongs to DVR i / 16 + 1, channel i % 16, placed at per-mille (50 + (i % 10) *
        // 100, 50 + (i / 10) * 100); mark 23 is DVR 2, channel 7, "Camera 8", at (350, 250).
        for (int i = 0; i < kMarks; ++i)
            page.AddMark(QStringLiteral("DVR %1").arg(i / 16 + 1), i % 16,
                         QStringLiteral("Camera %1").arg(i % 16 + 1), i % 8, 50 + (i % 10) * 100,
                         50 + (i / 10) * 100);
        target.fill(Qt::black);
    }
    // Over mark i, as a mouse move reports it.
    void HoverMark(int i)
    {
        // The same per-mille spot as in the constructor, turned into page pixels and offset by 3
        // pixels each way.
        const QPoint p =
            emap::PerMilleToPixels({50 + (i % 10) * 100, 50 + (i / 10) * 100}, kPage) + QPoint(3, 3);
        QMouseEvent move(QEvent::MouseMove, p, page.mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // sendEvent delivers at once, so the hover is handled before the render that follows.
        QCoreApplication::sendEvent(&page, &move);
    }

    CDlgMapViewer page;
    QImage target{kPage, QImage::Format_RGB32};
};

void PaintPage(benchmark::State& state)
{
    Page page;
    page.page.render(&page.target); // the first paint scales the map
    // Stepping through all 100 marks moves the cursor on each iteration, so each render follows a
    // hover change.
    int i = 0;
    for (auto _ : state) {
        page.HoverMark(i++ % kMarks);
        page.page.render(&page.target);
        // Keeps the rendered pixels in use so the render cannot be optimized away.
        benchmark::DoNotOptimize(page.target.constBits());
    }
}

// What a paint cost if every repaint scaled the whole map again.
void PaintPageRescaled(benchmark::State& state)
{
    Page page;
    // One copy of the page's map, set back before each paint so that each iteration pays for the
    // scaling again.
    const QImage map = page.page.MapBitmap();
    int i = 0;
    for (auto _ : state) {
        page.page.SetMapBitmap(map);
        page.HoverMark(i++ % kMarks);
        page.page.render(&page.target);
        benchmark::DoNotOptimize(page.target.constBits());
    }
}

// The floor: one page-sized picture drawn onto the page.
void PagePixmap(benchmark::State& state)
{
    // The same size and fill as the map's background, drawn with no scaling and no marks.
    QImage source(kPage, QImage::Format_RGB32);
    source.fill(QColor(240, 236, 220));
    const QPixmap pixmap = QPixmap::fromImage(source);
    QImage target(kPage, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawPixmap(0, 0, pixmap);
        // Ending the painter inside the loop finishes the draw before the bits are read.
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// Runs the UI thread until done() or the limit; false on the limit.
bool Serve(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    // Each pass handles queued Qt events, then calls sent to the UI thread, then sleeps 100
    // microseconds so the wait does not spin a core.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The limit is checked only after done() has been tested, so a condition already true
        // returns true at once.
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        platform::ServeSentCalls();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// A simulated DVR in the address book, a map with its four channels and the main frame.
class EventSite
{
public:
    EventSite()
    {
        sim::SimDvrConfig config;
        config.name = QStringLiteral("Gate");
        config.channelCount = 4;
        config.frameRate = 25;
        m_dvr = std::make_unique<sim::SimDvr>(config);
        // On a failed start, or a failed frame below, the constructor returns with m_ready false
        // and the benchmarks skip; the destructor checks each pointer.
        if (!m_dvr->Start())
            return;
        using config::IniFile;
        config::EnsureFolders();
        // The address entry points the client at the simulator on the local host through its
        // command port.
        config::WriteText(IniFile::Address, "Gate", "ENABLED", "1");
        config::WriteText(IniFile::Address, "Gate", "IP", "127.0.0.1");
        config::WriteText(IniFile::Address, "Gate", "PORT", QString::number(m_dvr->CommandPort()));
        config::WriteText(IniFile::Address, "Gate", "ACCOUNT", "admin");
        config::WriteText(IniFile::Address, "Gate", "PASSWORD", "1234");
        config::WriteText(IniFile::Map, "Hall", "ENABLED", "1");
        config::WriteText(IniFile::Map, "Hall", "IMAGE", "hall.bmp");
        // The map file is written where the map entry's IMAGE names it, scaled to 1600 by 1200.
        BigMap().scaled(1600, 1200).save(QDir(config::MapsFolder()).filePath("hall.bmp"), "BMP");
        // Channel c's camera sits at (200 + 200c, 500): 200, 400, 600 and 800 across one row.
        for (int channel = 0; channel < 4; ++channel)
            config::WriteText(IniFile::Camera, "Hall", config::CameraEntry::Key("Gate", channel),
                              config::CameraEntry::Value(200 + 200 * channel, 500), config::KeyMatch::Exact);
        m_frame = std::make_unique<CMainFrame>();
        if (!m_frame->Create())
            return;
        m_frame->resize(1200, 800);
        m_frame->show();
        // Ready only once the record is logged in and the simulator sees exactly one event
        // connection, within Serve's 10 seconds.
        m_ready = Serve([&] {
            const _DVR_CONNECT_INFO* record = m_frame->FindDvrByName("Gate");
            return record && record->IsLoggedIn() && m_dvr->SessionCount(sim::ConnectionKind::Event) == 1;
        });
        if (m_ready)
            m_frame->MainView()->ReloadMarks();
    }
    ~EventSite()
    {
        // The frame is closed and freed before the simulator it is connected to stops.
        if (m_frame) {
            m_frame->close();
            m_frame.reset();
        }
        if (m_dvr)
            m_dvr->Stop();
    }

    bool Ready() const { return m_ready; }
    sim::SimDvr& Dvr() { return *m_dvr; }
    CMainFrame& Frame() { return *m_frame; }
    int MarkState(int channel) const
    {
        // Only the channel is compared, which is enough with one DVR; the first match wins and -1
        // means no mark has it.
        for (const CameraMark& mark : m_frame->MainView()->Page()->Marks())
            if (mark.channel == channel)
                return mark.state;
        return -1;
    }
    CDlgLiveViewer* Viewer(int channel) const
    {
        // nullptr while no viewer for that channel is open.
        for (CDlgLiveViewer* viewer : m_frame->LiveViewers())
            if (viewer->Channel() == channel)
                return viewer;
        return nullptr;
    }

private:
    std::unique_ptr<sim::SimDvr> m_dvr;
    std::unique_ptr<CMainFrame> m_frame;
    bool m_ready = false;
};

// Every latency measured, for the medians printed at the end (the reporter compares CPU time).
std::vector<double> g_markLatencies;
std::vector<double> g_pictureLatencies;

constexpr std::uint32_t kSet08 = 0x07030002; // state 3
// The clear code for the same alarm; after it the benchmark waits for the mark to return to state
// 2.
constexpr std::uint32_t kClear08 = 0x07030009;

void EventToMarkState(benchmark::State& state)
{
    EventSite site;
    if (!site.Ready()) {
        state.SkipWithError("the simulated DVR did not log in");
        return;
    }
    for (auto _ : state) {
        // Timed from just before the packet is sent until Serve sees state 3, so the UI thread's
        // handling is included.
        const auto start = std::chrono::steady_clock::now();
        site.Dvr().SendEvent(kSet08, 1);
        if (!Serve([&] { return site.MarkState(1) == 3; })) {
            state.SkipWithError("no mark state");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // With UseManualTime this span, not the loop's own timing, is what the reporter records.
        state.SetIterationTime(seconds);
        g_markLatencies.push_back(seconds);
        // The clear and its wait lie outside the timed span, so each iteration starts from the
        // same mark state.
        site.Dvr().SendEvent(kClear08, 1);
        Serve([&] { return site.MarkState(1) == 2; });
    }
}

void EventToFirstPicture(benchmark::State& state)
{
    EventSite site;
    if (!site.Ready()) {
        state.SkipWithError("the simulated DVR did not log in");
        return;
    }
    // With the pop-up box checked, an event on a channel opens that channel's live viewer.
    site.Frame().DvrListPage()->PopupBox()->setChecked(true);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        site.Dvr().SendEvent(kSet08, 2);
        if (!Serve([&] {
                const CDlgLiveViewer* viewer = site.Viewer(2);
                // Done only once a frame has been shown, not when the viewer merely exists.
                return viewer && viewer->FramesShown() > 0;
            })) {
            state.SkipWithError("no picture");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        g_pictureLatencies.push_back(seconds);
        // Back to normal: the viewer closes, and with it the live connection.
        site.Dvr().SendEvent(kClear08, 2);
        // Waiting for no viewers means the next iteration opens a fresh viewer and live
        // connection.
        Serve([&] { return site.Frame().LiveViewerCount() == 0; });
    }
}

} // namespace

// The three PaintPage entries share one case, so RatioReporter divides both "ours" roles by the
// pixmap reference.
BENCHMARK(PaintPage)->Name("PaintPage/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintPageRescaled)->Name("PaintPage/ours:rescaled every paint")->Unit(benchmark::kMicrosecond);
BENCHMARK(PagePixmap)->Name("PaintPage/ref:one page-sized pixmap")->Unit(benchmark::kMicrosecond);
// The event benchmarks' roles are neither "ours" nor "ref:", so the ratio table leaves them out;
// their medians print from the globals instead.
BENCHMARK(EventToMarkState)
    ->Name("EventLatency/mark state")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK(EventToFirstPicture)
    ->Name("EventLatency/first picture")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

int main(int argc, char** argv)
{
    // The site must outlive every benchmark, which build windows and rely on the UI thread it
    // binds.
    BenchSite site(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(RatioReporter::Time::Cpu);
    // A repaint for the cursor costs a few page-sized copies at most.
    reporter.SetAim("PaintPage", "one page-sized pixmap", 5.0);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    int missed = reporter.PrintRatios();
    // 150 ms, the aim for each latency median.
    constexpr double kAimSeconds = 0.150;
    const std::pair<const char*, const std::vector<double>*> latencies[] = {
        {"mark state", &g_markLatencies}, {"first picture in the popped-up viewer", &g_pictureLatencies}};
    for (const auto& [what, values] : latencies) {
        // A latency whose benchmark was filtered out has no values and is neither printed nor
        // counted.
        if (values->empty())
            continue;
        const double seconds = Median(*values);
        const bool met = seconds <= kAimSeconds;
        missed += met ? 0 : 1;
        // E.g. 40 values with a median of 0.0423 s print as "median 42.3 ms of 40 (aim under 150
        // ms)".
        std::printf("Event packet to %s: median %.1f ms of %zu (aim under %.0f ms)%s\n", what, seconds * 1000,
                    values->size(), kAimSeconds * 1000, met ? "" : "  MISSED");
    }
    benchmark::Shutdown();
    // The exit code is the number of missed aims, 0 when every one is met.
    return missed;
}
