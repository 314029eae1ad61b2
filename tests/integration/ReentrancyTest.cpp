// The frame's operations that wait for other threads (serving their calls meanwhile) or show a
// box (running a nested event loop) meet other frame code in the middle: none may keep using a
// viewer or a record that code took away.
#include "SiteFixture.h"
#include "dvrlist/CDlgDVRList.h"
#include "platform/Dialogs.h"
#include "platform/UiCall.h"
#include "protocol/DvrConnectInfo.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "video/CDlgLiveViewer.h"

#include <QFile>
#include <QPointer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using sim::ConnectionKind;

namespace {

class Reentrancy : public SiteFixture
{
protected:
    sim::SimDvr& Dvr(const QString& name, int channels = 4)
    {
        sim::SimDvrConfig config;
        config.channelCount = channels;
        config.frameRate = 5;
        return LoggedInDvr(name, config);
    }

    // DVR "Lobby" logged in with a viewer on channel 0, whose live connection has a receive
    // thread: closing it waits, and serves calls meanwhile.
    void LobbyWithAViewer()
    {
        ASSERT_TRUE(viewertest::PutBackBmp());
        Dvr("Lobby");
        CreateFrame(std::chrono::seconds(10));
        WaitLoggedIn({"Lobby"});
        m_frame->OpenLiveViewer("Lobby", 0, QPoint(0, 0));
        ASSERT_EQ(ViewerCount("Lobby", 0), 1);
        ASSERT_NE(m_frame->FindDvrByName("Lobby")->Live(), nullptr);
    }

    int ViewerCount(const QString& dvr, int channel) const
    {
        int count = 0;
        for (CDlgLiveViewer* viewer : m_frame->LiveViewers())
            count += viewer->DvrName() == dvr && viewer->Channel() == channel;
        return count;
    }

    // Starts a thread that asks the UI thread for something and waits for it, as a receive
    // thread does, and returns once the request is queued (the UI thread serves it the next
    // time it waits for a thread or runs an event loop).
    void QueueSentCall(std::function<void()> call)
    {
        const std::size_t before = platform::PendingSentCalls();
        m_sender = std::thread([this, call = std::move(call)] {
            call();
            m_senderDone = true;
        });
        for (int i = 0; i < 5000 && platform::PendingSentCalls() <= before; ++i)
            std::this_thread::sleep_for(1ms);
        ASSERT_GT(platform::PendingSentCalls(), before) << "the request never reached the UI thread";
    }
    void JoinSender()
    {
        platform::UiWaitUntil([this] { return m_senderDone.load(); });
        if (m_sender.joinable())
            m_sender.join();
    }
    // Waits without running the event loop, so that posted calls stay queued.
    static bool WaitQuietly(const std::function<bool()>& done)
    {
        for (int i = 0; i < 10000; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    void TearDown() override
    {
        if (m_sender.joinable())
            JoinSender();
    }

    platform::DialogScript m_dialogs;
    std::thread m_sender;
    std::atomic<bool> m_senderDone{false};
};

// The operator closes a DVR's last viewer; closing its live connection serves a request from
// a receive thread to close that same viewer, which must find it gone from the list rather than
// delete it inside its own close event.
TEST_F(Reentrancy, AViewerClosingItselfIsNotDeletedByACallServedMeanwhile)
{
    testsupport::Watchdog watchdog(60s);
    LobbyWithAViewer();
    if (HasFatalFailure())
        return;

    QueueSentCall([this] { m_frame->SendCloseLiveViewer("Lobby", 0); });
    QPointer<CDlgLiveViewer> viewer = m_frame->LiveViewers().front();
    viewer->close();
    ASSERT_EQ(platform::PendingSentCalls(), 0u) << "closing did not wait, so served nothing";
    EXPECT_FALSE(viewer.isNull()) << "deleted inside its own close event";
    JoinSender();
    EXPECT_EQ(m_frame->LiveViewerCount(), 0);
    EXPECT_TRUE(WaitFor([&] { return viewer.isNull(); })) << "deleted once the event is over";
    EXPECT_EQ(m_frame->FindDvrByName("Lobby")->Live(), nullptr);
}

// A viewer that shows a box while it starts (no back.bmp): the box's nested loop lets a posted
// teardown take its DVR away, or a served request open the same channel. The viewer that asked
// must then give up, not join the list with a freed record or make a second viewer.
TEST_F(Reentrancy, AViewerWhoseBoxLetsItsDvrGoIsNotKept)
{
    testsupport::Watchdog watchdog(60s);
    QFile::remove("back.bmp");
    sim::SimDvr& dvr = Dvr("Lobby");
    CreateFrame(10s);
    WaitLoggedIn({"Lobby"});

    bool dropped = false;
    m_dialogs.WhileShown([&] {
        if (dropped)
            return;
        dropped = true;
        dvr.DropConnections(ConnectionKind::Command);
        EXPECT_TRUE(WaitFor([&] { return !HasRecord("Lobby"); }));
    });
    m_frame->OpenLiveViewer("Lobby", 0, QPoint(0, 0));
    ASSERT_TRUE(dropped) << "no box was shown";
    EXPECT_EQ(m_frame->LiveViewerCount(), 0);
    EXPECT_EQ(DvrImage("Lobby"), CDlgDVRList::kImageDisconnected);
}

TEST_F(Reentrancy, AViewerOpenedDuringTheBoxOfAnotherIsTheOnlyOne)
{
    testsupport::Watchdog watchdog(60s);
    QFile::remove("back.bmp");
    Dvr("Lobby");
    CreateFrame(10s);
    WaitLoggedIn({"Lobby"});

    bool asked = false;
    m_dialogs.WhileShown([&] {
        if (asked)
            return;
        asked = true;
        m_sender = std::thread([this] {
            m_frame->SendOpenLiveViewer("Lobby", 0, QPoint(0, 0));
            m_senderDone = true;
        });
        EXPECT_TRUE(WaitFor([&] { return m_senderDone.load(); }));
    });
    m_frame->OpenLiveViewer("Lobby", 0, QPoint(0, 0));
    ASSERT_TRUE(asked) << "no box was shown";
    JoinSender();
    EXPECT_EQ(ViewerCount("Lobby", 0), 1);
    EXPECT_EQ(m_frame->LiveViewerCount(), 1);
    const _DVR_CONNECT_INFO* record = m_frame->FindDvrByName("Lobby");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Viewer(0), static_cast<IFrameSink*>(m_frame->LiveViewers().front()));
}

// While the operator removes a DVR, a receive thread asks for one of its viewers: the DVR is
// going, so no viewer may be attached to it and outlive it.
TEST_F(Reentrancy, AViewerAskedForWhileItsDvrIsRemovedIsNotOpened)
{
    testsupport::Watchdog watchdog(60s);
    LobbyWithAViewer();
    if (HasFatalFailure())
        return;

    SetEnabled("Lobby", false);
    QueueSentCall([this] { m_frame->SendOpenLiveViewer("Lobby", 1, QPoint(0, 0)); });
    // Closing the viewer on channel 0 closes the live connection, which serves the request.
    m_frame->DvrListPage()->RemoveDisabledDvrs();
    ASSERT_EQ(platform::PendingSentCalls(), 0u) << "the operation did not serve the request";
    JoinSender();
    EXPECT_EQ(m_frame->LiveViewerCount(), 0);
    EXPECT_EQ(DvrItem("Lobby"), nullptr);
    EXPECT_TRUE(m_frame->Dvrs().empty());
}

// A walk over the records closes channels; a wait in it serves a call that removes a record
// the walk has not reached yet. The walk must skip it, not close channels of a freed record.
TEST_F(Reentrancy, ARecordRemovedDuringCloseAllIsLeftAlone)
{
    testsupport::Watchdog watchdog(60s);
    ASSERT_TRUE(viewertest::PutBackBmp());
    Dvr("Lobby"); // first in the book, so first in the walk
    Dvr("Gate");  // no viewer, so closing its channels waits for nothing
    CreateFrame(10s);
    WaitLoggedIn({"Lobby", "Gate"});
    m_frame->OpenLiveViewer("Lobby", 0, QPoint(0, 0));
    ASSERT_EQ(m_frame->LiveViewerCount(), 1);

    SetEnabled("Gate", false);
    QueueSentCall([this] { platform::SendToUi([this] { m_frame->DvrListPage()->RemoveDisabledDvrs(); }); });
    // Closing Lobby's only channel closes its live connection, which serves the removal.
    m_frame->CloseAllLiveViewers();
    ASSERT_EQ(platform::PendingSentCalls(), 0u) << "the operation did not serve the request";
    JoinSender();
    EXPECT_EQ(m_frame->LiveViewerCount(), 0);
    EXPECT_EQ(DvrItem("Gate"), nullptr);
    ASSERT_EQ(m_frame->Dvrs().size(), 1u);
    EXPECT_EQ(m_frame->Dvrs()[0]->Live(), nullptr);
}

// Two sections with one address share a record: a viewer opened under the second name is
// fed by it, and goes with it when the DVR is lost.
TEST_F(Reentrancy, AViewerOfASecondSectionGoesWithTheSharedRecord)
{
    testsupport::Watchdog watchdog(60s);
    ASSERT_TRUE(viewertest::PutBackBmp());
    sim::SimDvr& dvr = Dvr("First");
    WriteSection("Second", dvr);
    CreateFrame(10s);
    WaitLoggedIn({"First"});
    m_frame->OpenLiveViewer("Second", 0, QPoint(0, 0));
    ASSERT_EQ(ViewerCount("Second", 0), 1);

    dvr.DropConnections(ConnectionKind::Command);
    ASSERT_TRUE(WaitFor([&] { return !HasRecord("First"); }));
    EXPECT_EQ(m_frame->LiveViewerCount(), 0);
}

// A frame whose loss reports are slow to arrive: the receive thread has claimed the record and
// is still on its way to the lost list when the operator removes the DVR.
class SlowLossFrame : public CMainFrame
{
public:
    void OnDvrLost(_DVR_CONNECT_INFO* record) override
    {
        m_reporting = true;
        std::this_thread::sleep_for(300ms);
        CMainFrame::OnDvrLost(record);
    }
    std::atomic<bool> m_reporting{false};
};

TEST_F(Reentrancy, ARemovedDvrLeavesNoLossReportBehind)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& dvr = Dvr("Lobby");
    auto frame = std::make_unique<SlowLossFrame>();
    SlowLossFrame* slow = frame.get();
    m_frame = std::move(frame);
    m_frame->SetDvrCheckInterval(10s);
    ASSERT_TRUE(m_frame->Create());
    WaitLoggedIn({"Lobby"});

    SetEnabled("Lobby", false);
    dvr.DropConnections(ConnectionKind::Command);
    ASSERT_TRUE(WaitQuietly([&] { return slow->m_reporting.load(); }));
    m_frame->DvrListPage()->RemoveDisabledDvrs();
    EXPECT_TRUE(m_frame->Dvrs().empty());
    // The report came in while the record was torn down; it went with the record.
    EXPECT_EQ(m_frame->LostDvrCount(), 0u);
    EXPECT_EQ(DvrItem("Lobby"), nullptr);
}

// Eighteen viewers are open and a DVR's teardown is waiting to run when the operator removes
// another DVR. Its removal waits and serves a receive thread's request for a nineteenth
// viewer: that is refused without a box, whose nested loop would run the teardown in the
// middle of the removal and keep the receive thread waiting on the operator.
TEST_F(Reentrancy, ANineteenthViewerAskedForByAnEventShowsNoBox)
{
    testsupport::Watchdog watchdog(120s);
    ASSERT_TRUE(viewertest::PutBackBmp());
    m_dialogs.SetNestedLoop(100ms);
    Dvr("Lobby", 16);
    sim::SimDvr& gate = Dvr("Gate", 2);
    Dvr("Yard", 1);
    Dvr("Spare", 1);
    CreateFrame(10s);
    WaitLoggedIn({"Lobby", "Gate", "Yard", "Spare"});
    for (int channel = 0; channel < 16; ++channel)
        m_frame->OpenLiveViewer("Lobby", channel, QPoint(0, 0));
    m_frame->OpenLiveViewer("Gate", 0, QPoint(0, 0));
    m_frame->OpenLiveViewer("Gate", 1, QPoint(0, 0));
    ASSERT_EQ(m_frame->LiveViewerCount(), CMainFrame::kMaxLiveViewers);

    _DVR_CONNECT_INFO* gateRecord = m_frame->FindDvrByName("Gate");
    gate.DropConnections(ConnectionKind::Command);
    ASSERT_TRUE(WaitQuietly([&] { return gateRecord->Owner() == nullptr; }));
    SetEnabled("Spare", false);
    QueueSentCall([this] { m_frame->SendOpenLiveViewer("Yard", 0, QPoint(0, 0)); });
    m_frame->DvrListPage()->RemoveDisabledDvrs(); // waits for Spare's threads
    ASSERT_EQ(platform::PendingSentCalls(), 0u) << "the operation did not serve the request";
    JoinSender();
    EXPECT_EQ(ViewerCount("Yard", 0), 0);
    EXPECT_EQ(DvrItem("Spare"), nullptr);
    // The event loop runs the teardown, and would show a box put off until then.
    EXPECT_TRUE(WaitFor([&] { return !HasRecord("Gate"); }));
    EXPECT_EQ(m_frame->LiveViewerCount(), 16);
    EXPECT_TRUE(m_dialogs.Messages().empty());
}

// A DVR event asks for a viewer while the operator closes them all: closing waits and serves
// it. The new viewer stays, fed by its DVR; only the viewers open when the command came go,
// so a stream of events can not keep the command going for ever.
TEST_F(Reentrancy, AViewerAskedForDuringCloseAllStays)
{
    testsupport::Watchdog watchdog(60s);
    ASSERT_TRUE(viewertest::PutBackBmp());
    Dvr("Lobby");
    Dvr("Yard");
    CreateFrame(10s);
    WaitLoggedIn({"Lobby", "Yard"});
    m_frame->OpenLiveViewer("Lobby", 0, QPoint(0, 0));

    QueueSentCall([this] { m_frame->SendOpenLiveViewer("Yard", 0, QPoint(0, 0)); });
    m_frame->CloseAllLiveViewers(); // closing Lobby's live connection serves the request
    ASSERT_EQ(platform::PendingSentCalls(), 0u) << "the operation did not serve the request";
    JoinSender();
    ASSERT_EQ(m_frame->LiveViewerCount(), 1);
    CDlgLiveViewer* viewer = m_frame->LiveViewers().front();
    EXPECT_EQ(viewer->DvrName(), QStringLiteral("Yard"));
    EXPECT_EQ(m_frame->FindDvrByName("Yard")->Viewer(0), static_cast<IFrameSink*>(viewer));
    EXPECT_EQ(m_frame->FindDvrByName("Lobby")->Live(), nullptr);
}

// The same while the viewer of that very channel waits its turn to close: its slot still
// holds it, but the new viewer takes the slot, stays and is fed, and the old one goes.
TEST_F(Reentrancy, AViewerAskedForDuringCloseAllForAChannelItIsStillClosingStays)
{
    testsupport::Watchdog watchdog(60s);
    ASSERT_TRUE(viewertest::PutBackBmp());
    Dvr("Yard");
    Dvr("Lobby");
    CreateFrame(10s);
    WaitLoggedIn({"Yard", "Lobby"});
    m_frame->OpenLiveViewer("Yard", 0, QPoint(0, 0)); // closed first, its live connection with it
    m_frame->OpenLiveViewer("Lobby", 0, QPoint(0, 0));
    const QPointer<CDlgLiveViewer> old = Viewer("Lobby", 0);
    ASSERT_FALSE(old.isNull());

    QueueSentCall([this] { m_frame->SendOpenLiveViewer("Lobby", 0, QPoint(0, 0)); });
    m_frame->CloseAllLiveViewers(); // closing Yard's live connection serves the request
    ASSERT_EQ(platform::PendingSentCalls(), 0u) << "the operation did not serve the request";
    JoinSender();
    EXPECT_TRUE(old.isNull());
    ASSERT_EQ(m_frame->LiveViewerCount(), 1) << "the viewer the event asked for was not kept";
    CDlgLiveViewer* viewer = m_frame->LiveViewers().front();
    EXPECT_EQ(viewer, Viewer("Lobby", 0));
    const _DVR_CONNECT_INFO* lobby = m_frame->FindDvrByName("Lobby");
    EXPECT_EQ(lobby->Viewer(0), static_cast<IFrameSink*>(viewer));
    EXPECT_TRUE(WaitFor([&] { return viewer->FramesShown() > 0; }));
    EXPECT_EQ(m_frame->FindDvrByName("Yard")->Live(), nullptr);
}

} // namespace
