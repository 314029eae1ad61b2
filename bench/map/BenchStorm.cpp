// An alarm storm from simulated DVRs through the whole client: event packets to the marks shown
// on a 2560 x 1600 map page with 16 marks and pop-ups on. Per case it reports the events per
// second the client took against the rate offered, the event connections' backlog when the storm
// ended, the time from the last event to the page showing every mark's final state, and the
// longest a call posted to the UI thread waited meanwhile.
#include "BenchSite.h"
#include "app/CMainFrame.h"
#include "config/CameraEntry.h"
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "dvrlist/CDlgDVRList.h"
#include "emap/CDlgMapViewer.h"
#include "emap/CMainView.h"
#include "platform/UiCall.h"
#include "protocol/ChannelFlags.h"
#include "protocol/DvrConnectInfo.h"
#include "sim/SimDvr.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>
#include <array>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QSize kPage(2560, 1600);
constexpr int kMarks = 16;
constexpr auto kStorm = std::chrono::seconds(3);
// The most the client may be left to catch up before the case gives up.
constexpr auto kCatchUpLimit = std::chrono::seconds(60);
// "As fast as it takes them": the sender keeps at most this many events unread.
constexpr std::uint64_t kWindow = 256;

// Set and clear codes of the five alarm bits.
struct AlarmPair
{
    std::uint32_t set, clear, bit;
};
constexpr std::array<AlarmPair, 5> kAlarms = {{
    {0x07030002, 0x07030009, protocol::kFlagEvent08},
    {0x07030003, 0x0703000B, protocol::kFlagEvent10},
    {0x07030004, 0x0703000C, protocol::kFlagEvent20},
    {0x07030008, 0x0703000D, protocol::kFlagEvent40},
    {0x0703000A, 0x0703000E, protocol::kFlagEvent80},
}};

// Counts the events the event connections have handed over, after each was handled.
class CountingFrame : public CMainFrame
{
public:
    void OnDvrEvent(_DVR_CONNECT_INFO* record, int channel, int state) override
    {
        CMainFrame::OnDvrEvent(record, channel, state);
        m_taken.fetch_add(1, std::memory_order_release);
    }
    std::uint64_t Taken() const { return m_taken.load(std::memory_order_acquire); }

private:
    std::atomic<std::uint64_t> m_taken{0};
};

// Runs the UI thread until done() or the limit; false on the limit.
bool Serve(const std::function<bool()>& done, Clock::duration limit)
{
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        platform::ServeSentCalls();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

QImage Plan()
{
    QImage map(kPage, QImage::Format_RGB32);
    map.fill(QColor(240, 236, 220));
    QPainter painter(&map);
    painter.setPen(QPen(QColor(60, 60, 70), 3));
    for (int x = 0; x < kPage.width(); x += 40)
        painter.drawLine(x, 0, x, kPage.height());
    for (int y = 0; y < kPage.height(); y += 40)
        painter.drawLine(0, y, kPage.width(), y);
    return map;
}

// dvrCount simulated DVRs in the address book sharing 16 channels, all marked on one map.
class StormSite
{
public:
    explicit StormSite(int dvrCount) : m_perDvr(kMarks / dvrCount)
    {
        using config::IniFile;
        config::EnsureFolders();
        for (const QString& section : config::ListSections(IniFile::Address))
            config::DeleteSection(IniFile::Address, section);
        config::DeleteSection(IniFile::Camera, "Hall");
        config::WriteText(IniFile::Map, "Hall", "ENABLED", "1");
        config::WriteText(IniFile::Map, "Hall", "IMAGE", "hall.bmp");
        const QString planPath = QDir(config::MapsFolder()).filePath("hall.bmp");
        if (!QFile::exists(planPath))
            Plan().save(planPath, "BMP");
        for (int d = 0; d < dvrCount; ++d) {
            sim::SimDvrConfig config;
            config.name = QStringLiteral("Gate %1").arg(d + 1);
            config.channelCount = m_perDvr;
            config.frameRate = 25;
            auto dvr = std::make_unique<sim::SimDvr>(config);
            if (!dvr->Start())
                return;
            const QString name = config.name;
            config::WriteText(IniFile::Address, name, "ENABLED", "1");
            config::WriteText(IniFile::Address, name, "IP", "127.0.0.1");
            config::WriteText(IniFile::Address, name, "PORT", QString::number(dvr->CommandPort()));
            config::WriteText(IniFile::Address, name, "ACCOUNT", "admin");
            config::WriteText(IniFile::Address, name, "PASSWORD", "1234");
            for (int channel = 0; channel < m_perDvr; ++channel) {
                const int i = d * m_perDvr + channel;
                config::WriteText(IniFile::Camera, "Hall", config::CameraEntry::Key(name, channel),
                                  config::CameraEntry::Value(125 + 250 * (i % 4), 125 + 250 * (i / 4)),
                                  config::KeyMatch::Exact);
            }
            m_dvrs.push_back(std::move(dvr));
        }
        m_frame = std::make_unique<CountingFrame>();
        if (!m_frame->Create())
            return;
        m_frame->show();
        // The page at the size asked for, whatever the tabs and the DVR list bar take.
        CDlgMapViewer* page = m_frame->MainView()->Page();
        for (int i = 0; i < 3 && page->size() != kPage; ++i) {
            QCoreApplication::processEvents();
            m_frame->resize(m_frame->size() + (kPage - page->size()));
            QCoreApplication::processEvents();
        }
        if (page->size() != kPage)
            return;
        m_frame->DvrListPage()->PopupBox()->setChecked(true);
        m_ready = Serve(
            [&] {
                for (const auto& dvr : m_dvrs) {
                    const _DVR_CONNECT_INFO* record = m_frame->FindDvrByName(dvr->Config().name);
                    if (!record || !record->IsLoggedIn() ||
                        dvr->SessionCount(sim::ConnectionKind::Event) != 1)
                        return false;
                }
                return static_cast<int>(page->Marks().size()) == kMarks;
            },
            std::chrono::seconds(20));
        page->installEventFilter(&m_paints);
    }
    ~StormSite()
    {
        if (m_frame) {
            m_frame->close();
            m_frame.reset();
        }
        for (auto& dvr : m_dvrs)
            dvr->Stop();
    }

    bool Ready() const { return m_ready; }
    int DvrCount() const { return static_cast<int>(m_dvrs.size()); }
    int PerDvr() const { return m_perDvr; }
    sim::SimDvr& Dvr(int d) { return *m_dvrs[static_cast<std::size_t>(d)]; }
    CountingFrame& Frame() { return *m_frame; }
    const std::vector<CameraMark>& Marks() const { return m_frame->MainView()->Page()->Marks(); }

    // Paints of the page: the mark states each one left on the screen (a mark that changes is
    // painted again, so after any paint every mark shows the state it then has), and since when
    // the screen has shown them.
    struct PaintWatch : QObject
    {
        std::function<std::vector<int>()> states;
        std::vector<int> shown;
        Clock::time_point shownSince{};
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && states) {
                std::vector<int> now = states();
                if (now != shown) {
                    shown = std::move(now);
                    shownSince = Clock::now();
                }
            }
            return false;
        }
    };
    PaintWatch& Paints() { return m_paints; }

private:
    int m_perDvr;
    std::vector<std::unique_ptr<sim::SimDvr>> m_dvrs;
    std::unique_ptr<CountingFrame> m_frame;
    PaintWatch m_paints;
    bool m_ready = false;
};

struct Figures
{
    double offered = 0; // events per second asked; 0: as fast as the client takes them
    double kept = 0;
    double backlog = 0;
    double shownMs = 0;
    double uiStallMs = 0;
    double rssGrowthMb = 0;
};
std::map<std::string, std::vector<Figures>> g_figures;

// rate: events per second in all, 0 for as fast as taken.
void Storm(benchmark::State& state, const char* name, int dvrCount, int rate)
{
    StormSite site(dvrCount);
    if (!site.Ready()) {
        state.SkipWithError("the simulated DVRs did not log in, or the page is not 2560 x 1600");
        return;
    }
    CountingFrame& frame = site.Frame();
    for (auto _ : state) {
        const int dvrs = site.DvrCount();
        // The flag words the DVRs' channels end with, by sender (each owns its DVR's words).
        std::vector<std::array<std::uint32_t, 16>> flags(static_cast<std::size_t>(dvrs));
        std::atomic<std::uint64_t> sent{0};
        std::atomic<int> finished{0};
        std::atomic<bool> stormOver{false};
        std::uint64_t backlogAtEnd = 0;
        Clock::time_point lastEvent{};
        const std::uint64_t takenBefore = frame.Taken();
        const long rssBefore = ResidentKilobytes();
        const auto start = Clock::now() + std::chrono::milliseconds(50);
        const auto end = start + kStorm;

        std::vector<std::thread> senders;
        for (int d = 0; d < dvrs; ++d) {
            senders.emplace_back([&, d] {
                sim::SimDvr& dvr = site.Dvr(d);
                auto& words = flags[static_cast<std::size_t>(d)];
                std::array<int, 16> count{};
                const double perDvr = rate > 0 ? double(rate) / dvrs : 0;
                for (std::uint64_t i = 0;; ++i) {
                    Clock::time_point due = start;
                    if (perDvr > 0) {
                        due = start + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(double(i) / perDvr));
                        if (due >= end)
                            break;
                        std::this_thread::sleep_until(due);
                    } else {
                        if (Clock::now() >= end)
                            break;
                        while (sent.load() - (frame.Taken() - takenBefore) >= kWindow && Clock::now() < end)
                            std::this_thread::sleep_for(std::chrono::microseconds(50));
                    }
                    // Each channel keeps one alarm on and turns a second one on and off, so its
                    // viewer stays up while its state moves between alarms.
                    const int channel = static_cast<int>(i % static_cast<std::uint64_t>(site.PerDvr()));
                    const int k = count[static_cast<std::size_t>(channel)]++;
                    const AlarmPair& held = kAlarms[static_cast<std::size_t>(channel % 5)];
                    const AlarmPair& moving =
                        kAlarms[static_cast<std::size_t>((channel + 1 + (k / 2) % 4) % 5)];
                    std::uint32_t code = 0;
                    std::uint32_t& word = words[static_cast<std::size_t>(channel)];
                    if (k == 0) {
                        code = held.set;
                        word |= held.bit;
                    } else if (k % 2 == 1) {
                        code = moving.set;
                        word |= moving.bit;
                    } else {
                        const AlarmPair& last =
                            kAlarms[static_cast<std::size_t>((channel + 1 + ((k - 1) / 2) % 4) % 5)];
                        code = last.clear;
                        word &= ~last.bit;
                    }
                    dvr.SendEvent(code, static_cast<std::uint32_t>(channel));
                    sent.fetch_add(1);
                }
                if (finished.fetch_add(1) + 1 == dvrs) {
                    lastEvent = Clock::now();
                    backlogAtEnd = sent.load() - (frame.Taken() - takenBefore);
                    stormOver.store(true, std::memory_order_release);
                }
            });
        }

        // The UI thread's answer time, probed from outside as an operator's click would be.
        struct Probe
        {
            std::atomic<bool> stop{false};
            double worstMs = 0; // UI thread only
        };
        auto probe = std::make_shared<Probe>();
        std::thread prober([probe] {
            while (!probe->stop.load()) {
                const auto posted = Clock::now();
                platform::PostToUi([probe, posted] {
                    probe->worstMs =
                        std::max(probe->worstMs,
                                 std::chrono::duration<double, std::milli>(Clock::now() - posted).count());
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });

        // The final states once the storm is over, in the order of the marks.
        auto finalStates = [&] {
            std::vector<int> states;
            for (const CameraMark& mark : site.Marks()) {
                const int d = mark.dvrName.mid(5).toInt() - 1;
                const std::uint32_t word =
                    d >= 0 && d < dvrs && mark.channel >= 0 && mark.channel < 16
                        ? flags[static_cast<std::size_t>(d)][static_cast<std::size_t>(mark.channel)]
                        : protocol::kFlagMaskA;
                states.push_back(protocol::ChannelImageNumberOf(word));
            }
            return states;
        };
        auto allTaken = [&] {
            return frame.Taken() - takenBefore == sent.load();
        };
        auto& paints = site.Paints();
        paints.shown.clear();
        paints.states = [&] {
            std::vector<int> states;
            for (const CameraMark& mark : site.Marks())
                states.push_back(mark.state);
            return states;
        };
        const bool caughtUp = Serve(
            [&] {
                return stormOver.load(std::memory_order_acquire) && allTaken() &&
                       paints.shown == finalStates();
            },
            kStorm + kCatchUpLimit);
        const long rssAfter = ResidentKilobytes();
        paints.states = nullptr;
        probe->stop = true;
        prober.join();
        for (std::thread& sender : senders)
            sender.join();
        QCoreApplication::processEvents();

        Figures f;
        f.offered = rate;
        // What the client read while the storm lasted.
        f.kept =
            double(sent.load() - backlogAtEnd) / std::chrono::duration<double>(lastEvent - start).count();
        f.backlog = double(backlogAtEnd);
        f.shownMs =
            caughtUp
                ? std::max(0.0,
                           std::chrono::duration<double, std::milli>(paints.shownSince - lastEvent).count())
                : std::chrono::duration<double, std::milli>(kCatchUpLimit).count();
        f.uiStallMs = probe->worstMs;
        f.rssGrowthMb = double(rssAfter - rssBefore) / 1024.0;
        state.SetIterationTime(std::chrono::duration<double>(lastEvent - start).count());
        state.counters["kept/s"] = f.kept;
        state.counters["backlog"] = f.backlog;
        state.counters["shown_ms"] = f.shownMs;
        state.counters["ui_stall_ms"] = f.uiStallMs;
        g_figures[name].push_back(f);
        if (!caughtUp) {
            for (const CameraMark& mark : site.Marks()) {
                const int d = mark.dvrName.mid(5).toInt() - 1;
                const std::uint32_t word =
                    d >= 0 && d < dvrs && mark.channel >= 0 && mark.channel < 16
                        ? flags[static_cast<std::size_t>(d)][static_cast<std::size_t>(mark.channel)]
                        : 0;
                std::fprintf(stderr, "%s %d: shows %d, ends in %d\n", qPrintable(mark.dvrName),
                             mark.channel + 1, mark.state, protocol::ChannelImageNumberOf(word));
            }
            state.SkipWithError("the marks did not show the final states within the limit");
            return;
        }
        // The next storm starts from quiet marks: every alarm off.
        for (int d = 0; d < dvrs; ++d)
            for (int channel = 0; channel < site.PerDvr(); ++channel)
                for (const AlarmPair& alarm : kAlarms)
                    if (flags[static_cast<std::size_t>(d)][static_cast<std::size_t>(channel)] & alarm.bit)
                        site.Dvr(d).SendEvent(alarm.clear, static_cast<std::uint32_t>(channel));
        Serve([&] { return frame.LiveViewerCount() == 0; }, std::chrono::seconds(30));
    }
}

} // namespace

BENCHMARK_CAPTURE(Storm, one DVR at 500 per s, "Storm/1 DVR/500 per s", 1, 500)
    ->Name("Storm/1 DVR/500 per s")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Storm, one DVR at 1000 per s, "Storm/1 DVR/1000 per s", 1, 1000)
    ->Name("Storm/1 DVR/1000 per s")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Storm, four DVRs at 1000 per s, "Storm/4 DVRs/1000 per s in all", 4, 1000)
    ->Name("Storm/4 DVRs/1000 per s in all")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Storm, one DVR as fast as taken, "Storm/1 DVR/as fast as taken", 1, 0)
    ->Name("Storm/1 DVR/as fast as taken")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    BenchSite site(argc, argv);
    // Viewers popped up on the offscreen platform say at every raise that it cannot.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.contains(QLatin1String("does not support raise")))
            return;
        if (previous)
            previous(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The aims: the rate offered kept, no backlog worth a frame, final states shown within a second.
    int missed = 0;
    std::printf("\nAlarm storm, page %d x %d, %d marks, pop-ups on, %lld s per storm (medians):\n",
                kPage.width(), kPage.height(), kMarks, static_cast<long long>(kStorm.count()));
    for (const auto& [name, runs] : g_figures) {
        auto median = [&](double Figures::*field) {
            std::vector<double> values;
            for (const Figures& f : runs)
                values.push_back(f.*field);
            return Median(values);
        };
        const double offered = median(&Figures::offered);
        const double kept = median(&Figures::kept);
        const double backlog = median(&Figures::backlog);
        const double shown = median(&Figures::shownMs);
        const bool met =
            (offered == 0 || kept >= 0.97 * offered) && (offered == 0 || backlog <= 100) && shown <= 1000;
        missed += met ? 0 : 1;
        std::printf("%-34s kept %7.0f ev/s", name.c_str(), kept);
        if (offered > 0)
            std::printf(" (%.2f of offered)", kept / offered);
        std::printf(
            ", backlog at end %6.0f, final states shown %7.0f ms after the last event, UI stalled up to "
            "%5.0f ms, RSS +%.0f MB%s\n",
            backlog, shown, median(&Figures::uiStallMs), median(&Figures::rssGrowthMb),
            met ? "" : "  MISSED");
    }
    benchmark::Shutdown();
    return missed;
}
