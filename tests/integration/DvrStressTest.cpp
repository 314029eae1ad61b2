#include "SiteFixture.h"
#include "dvrlist/CDlgDVRList.h"
#include "platform/Dialogs.h"
#include "platform/UiCall.h"
#include "protocol/DvrConnectInfo.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "video/CDlgLiveViewer.h"

#include <QFile>
#include <QTreeWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

class DvrStress : public SiteFixture
{
protected:
    // Every box runs a real nested event loop, as one in front of an operator does: posted
    // teardowns and served calls run in the middle of whatever asked.
    void SetUp() override { m_dialogs.SetNestedLoop(std::chrono::milliseconds(15)); }

    // Every record the tree shows is one the frame holds, once, under its own name.
    void ExpectConsistent()
    {
        const auto& records = m_frame->Dvrs();
        std::set<const _DVR_CONNECT_INFO*> held(records.begin(), records.end());
        EXPECT_EQ(held.size(), records.size()) << "a record is listed twice";
        QTreeWidget* tree = m_frame->DvrListPage()->Tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = tree->topLevelItem(i);
            const _DVR_CONNECT_INFO* record = CDlgDVRList::ItemRecord(item);
            if (!record)
                continue;
            EXPECT_TRUE(held.count(record)) << "the tree shows a record the frame does not hold";
            EXPECT_EQ(record->DvrName(), item->text(0));
        }
    }

    platform::DialogScript m_dialogs;
};

// Eight DVRs dropping their links at random while the operator enables and disables DVRs:
// nothing may crash, hang, race or leak, and afterwards every DVR comes back once.
TEST_F(DvrStress, RandomDropsWhileDvrsAreAddedAndRemoved)
{
    testsupport::Watchdog watchdog(150s);
    constexpr int kDvrs = 8;
    QStringList names;
    for (int i = 0; i < kDvrs; ++i) {
        sim::SimDvrConfig config;
        config.channelCount = 1 + i % 4;
        config.randomEventMs = 40;
        config.keepaliveMs = 200;
        names << QString("DVR %1").arg(i);
        WriteSection(names.back(), StartDvr(config));
    }
    CreateFrame(50ms);

    std::atomic<bool> stop{false};
    std::thread dropper([&] {
        std::mt19937 random(7);
        const sim::ConnectionKind kinds[] = {sim::ConnectionKind::Command, sim::ConnectionKind::Event,
                                             sim::ConnectionKind::Any};
        while (!stop) {
            m_dvrs[random() % kDvrs]->DropConnections(kinds[random() % 3]);
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 120));
        }
    });

    std::mt19937 random(11);
    const auto end = std::chrono::steady_clock::now() + 20s;
    int rounds = 0;
    // Twenty seconds, and never fewer than 40 rounds, however slow the build under test is.
    while (std::chrono::steady_clock::now() < end || rounds < 40) {
        const QString& name = names[random() % kDvrs];
        SetEnabled(name, random() % 3 != 0);
        // What the address manager's closing does.
        m_frame->DvrListPage()->RemoveDisabledDvrs();
        m_frame->ConnectEnabledDvrs();
        WaitFor([] { return false; }, std::chrono::milliseconds(random() % 60));
        ExpectConsistent();
        ++rounds;
    }
    stop = true;
    dropper.join();

    // Calm again: every DVR enabled and logged in, each shown once with its channels.
    for (const QString& name : names)
        SetEnabled(name, true);
    m_frame->ConnectEnabledDvrs();
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const QString& name : names)
                if (DvrImage(name) != CDlgDVRList::kImageLoggedIn)
                    return false;
            return true;
        },
        60s));
    ExpectConsistent();
    EXPECT_EQ(m_frame->Dvrs().size(), static_cast<size_t>(kDvrs));
    EXPECT_EQ(m_frame->DvrListPage()->Tree()->topLevelItemCount(), kDvrs);
    for (int i = 0; i < kDvrs; ++i)
        EXPECT_EQ(ChannelNames(names[i]).size(), 1 + i % 4) << names[i].toStdString();
}

// Live viewers opened and closed by the operator, by events from another thread and all at
// once, while DVRs drop their links and live connections break, the address book is applied,
// back.bmp comes and goes (its box runs a nested loop) and the 18-viewer limit is reached:
// every viewer stays attached to a record of its DVR, none is doubled, and nothing crashes,
// hangs, races or leaks.
TEST_F(DvrStress, LiveViewersComeAndGoWhileDvrsDrop)
{
    testsupport::Watchdog watchdog(150s);
    ASSERT_TRUE(viewertest::PutBackBmp());
    constexpr int kDvrs = 5; // 20 channels: more than 18 viewers are asked for
    constexpr int kChannels = 4;
    QStringList names;
    for (int i = 0; i < kDvrs; ++i) {
        sim::SimDvrConfig config;
        config.channelCount = kChannels;
        config.frameRate = 25;
        names << QString("DVR %1").arg(i);
        WriteSection(names.back(), StartDvr(config));
    }
    CreateFrame(50ms);

    std::atomic<bool> stop{false};
    std::thread dropper([&] {
        std::mt19937 random(5);
        while (!stop) {
            sim::SimDvr& dvr = *m_dvrs[random() % kDvrs];
            switch (random() % 4) {
            case 0:
                dvr.DropConnections(sim::ConnectionKind::Command);
                break;
            case 1:
                dvr.DropConnections(sim::ConnectionKind::Live);
                break;
            default:
                dvr.SendOversizedLength(sim::ConnectionKind::Live);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 200));
        }
    });
    // A receive thread asking for viewers, as a DVR event does.
    std::atomic<bool> eventsDone{false};
    std::thread events([&] {
        std::mt19937 random(9);
        while (!stop) {
            const QString& name = names[random() % kDvrs];
            const int channel = int(random() % kChannels);
            if (random() % 2)
                m_frame->SendOpenLiveViewer(name, channel, QPoint(0, 0));
            else
                m_frame->SendCloseLiveViewer(name, channel);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
        }
        eventsDone = true;
    });

    std::mt19937 random(3);
    const auto end = std::chrono::steady_clock::now() + 15s;
    int rounds = 0;
    // Fifteen seconds, and never fewer than 20 rounds, however slow the build under test is.
    while (std::chrono::steady_clock::now() < end || rounds < 20) {
        const QString& name = names[random() % kDvrs];
        const int channel = int(random() % kChannels);
        switch (random() % 8) {
        case 0:
        case 1:
            m_frame->OpenLiveViewer(name, channel, QPoint(0, 0));
            break;
        case 6:
            // What the Camera Manager applies when it closes.
            SetEnabled(name, random() % 3 != 0);
            m_frame->DvrListPage()->RemoveDisabledDvrs();
            m_frame->ConnectEnabledDvrs();
            break;
        case 7:
            if (QFile::exists("back.bmp"))
                QFile::remove("back.bmp");
            else
                viewertest::PutBackBmp();
            break;
        case 2:
            m_frame->CloseLiveViewer(name, channel);
            break;
        case 3:
            if (!m_frame->LiveViewers().empty())
                m_frame->LiveViewers()[random() % m_frame->LiveViewers().size()]->close();
            break;
        case 4:
            m_frame->TileLiveViewers();
            break;
        default:
            if (random() % 4 == 0)
                m_frame->CloseAllLiveViewers();
            break;
        }
        WaitFor([] { return false; }, std::chrono::milliseconds(random() % 40));

        std::set<std::pair<QString, int>> open;
        for (CDlgLiveViewer* viewer : m_frame->LiveViewers()) {
            EXPECT_TRUE(open.insert({viewer->DvrName(), viewer->Channel()}).second) << "a viewer is doubled";
            bool attached = false;
            for (const _DVR_CONNECT_INFO* record : m_frame->Dvrs())
                attached |= record->Viewer(viewer->Channel()) == static_cast<IFrameSink*>(viewer);
            EXPECT_TRUE(attached) << "a viewer no record feeds";
        }
        ++rounds;
    }
    stop = true;
    dropper.join();
    // Its last call may be waiting for the UI thread, which is this one.
    platform::UiWaitUntil([&] { return eventsDone.load(); });
    events.join();
    EXPECT_FALSE(m_dialogs.Messages().empty()) << "no box ran its nested loop";

    m_frame->CloseAllLiveViewers();
    EXPECT_EQ(m_frame->LiveViewerCount(), 0);
    for (const _DVR_CONNECT_INFO* record : m_frame->Dvrs())
        EXPECT_EQ(record->Live(), nullptr);
    // Viewers closed by the operator go once their close event is over.
    EXPECT_TRUE(WaitFor([] { return CDecodeThread::LiveFrameCopies() == 0; }, 10s));
}

} // namespace
