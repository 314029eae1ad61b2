#include "SiteFixture.h"
#include "dvrlist/CDlgDVRList.h"
#include "platform/Dialogs.h"
#include "platform/VideoWindow.h"
#include "protocol/CommandCodes.h"
#include "protocol/DvrConnectInfo.h"
#include "sim/video/ReferenceDecoder.h"
#include "sim/video/VideoLoop.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "video/CDlgLiveViewer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTime>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using sim::ConnectionKind;

namespace {

// What a viewer of a simulated channel can show: every picture of the channel's loop, as a
// plain decode gives it, stretched over the video area.
std::vector<QImage> ChannelPictures(int channel, QSize area)
{
    sim::VideoLoop loop;
    sim::VideoLoopOptions options;
    options.channel = channel + 1;
    options.frameRate = 25;
    options.frameCount = 60;
    std::string error;
    EXPECT_TRUE(loop.Encode(options, &error)) << error;
    std::vector<QImage> pictures;
    for (const sim::YuvPicture& picture : sim::ReferenceDecoder::DecodeAll(loop.CodedFrames()))
        pictures.push_back(viewertest::ReferenceRgb(picture, area));
    return pictures;
}

double ClosestPicture(const QImage& shown, const std::vector<QImage>& pictures)
{
    double best = 255;
    for (const QImage& picture : pictures)
        best = std::min(best, viewertest::Compare(shown, picture, viewertest::Inside(shown.size())).mean);
    return best;
}

std::vector<int> RequestedChannels(const sim::SimDvr& dvr)
{
    std::vector<int> channels;
    for (const sim::LoggedPacket& packet : dvr.Log().Packets(ConnectionKind::Live, protocol::REQ_LIVE_FRAME))
        if (!packet.payload.isEmpty())
            channels.push_back(static_cast<std::uint8_t>(packet.payload[0]));
    return channels;
}

class LiveViewing : public SiteFixture
{
protected:
    void SetUp() override { ASSERT_TRUE(viewertest::PutBackBmp()); }

    static QImage Shown(CDlgLiveViewer* viewer) { return viewer->VideoArea()->grab().toImage(); }

    platform::DialogScript m_dialogs;
};

// A viewer opened on a channel shows that channel's pictures, is raised rather than doubled
// when opened again, and closing it closes the DVR's live connection.
TEST_F(LiveViewing, AViewerShowsItsChannelAndTheLastOneClosesTheLiveConnection)
{
    testsupport::Watchdog watchdog(120s);
    sim::SimDvrConfig config;
    config.channelCount = 8;
    sim::SimDvr& dvr = LoggedInDvr("Lobby", config);
    CreateFrame();
    WaitLoggedIn({"Lobby"});

    m_frame->OpenLiveViewer("Lobby", 5, QPoint(20, 30));
    ASSERT_EQ(m_frame->LiveViewerCount(), 1);
    CDlgLiveViewer* viewer = Viewer("Lobby", 5);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Lobby - Camera 6"));
    EXPECT_EQ(viewer->size(), QSize(352, 240));
    EXPECT_TRUE(dvr.WaitForSessions(ConnectionKind::Live, 1));

    const std::vector<QImage> own = ChannelPictures(5, QSize(352, 240));
    const std::vector<QImage> other = ChannelPictures(2, QSize(352, 240));
    ASSERT_TRUE(WaitFor([&] { return ClosestPicture(Shown(viewer), own) < 3.0; }))
        << ClosestPicture(Shown(viewer), own);
    const QImage shown = testsupport::SaveWidgetPng(viewer, QStringLiteral("live-viewer-site.png"));
    EXPECT_TRUE(viewertest::BorderIs(shown, qRgb(0, 255, 0)));
    EXPECT_GT(ClosestPicture(shown, other), 6.0) << "the picture is channel 6's, not channel 3's";

    // Opened again (an event on the same channel): the same window, not a second one.
    viewer->move(viewer->pos() + QPoint(40, 0));
    const QPoint placed = viewer->pos();
    m_frame->OpenLiveViewer("Lobby", 5, QPoint(0, 0));
    EXPECT_EQ(m_frame->LiveViewerCount(), 1);
    EXPECT_EQ(Viewer("Lobby", 5), viewer);
    EXPECT_EQ(viewer->pos(), placed);

    // A channel the DVR does not know, and a DVR without a record, open nothing.
    m_frame->OpenLiveViewer("Lobby", 16, QPoint(0, 0));
    m_frame->OpenLiveViewer("Nowhere", 0, QPoint(0, 0));
    EXPECT_EQ(m_frame->LiveViewerCount(), 1);

    m_frame->CloseLiveViewer("Lobby", 5);
    EXPECT_EQ(m_frame->LiveViewerCount(), 0);
    EXPECT_EQ(m_frame->FindDvrByName("Lobby")->Live(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return dvr.SessionCount(ConnectionKind::Live, false) == 0; }));
    EXPECT_TRUE(m_dialogs.Messages().empty());
}

// Both watched channels are served in turn from the first request on, one request at a time.
TEST_F(LiveViewing, TwoViewersOfADvrShareItsLiveConnectionInTurn)
{
    testsupport::Watchdog watchdog(120s);
    sim::SimDvrConfig config;
    config.channelCount = 8;
    config.holdLiveStart = true; // no frame is asked for before both viewers are attached
    sim::SimDvr& dvr = LoggedInDvr("Lobby", config);
    CreateFrame();
    WaitLoggedIn({"Lobby"});

    m_frame->OpenLiveViewer("Lobby", 0, QPoint(0, 0));
    m_frame->OpenLiveViewer("Lobby", 5, QPoint(360, 0));
    ASSERT_TRUE(dvr.Log().WaitForCount(ConnectionKind::Command, protocol::REQ_LIVE_START, 1));
    dvr.UpdateConfig([](sim::SimDvrConfig& c) { c.holdLiveStart = false; });
    ASSERT_TRUE(dvr.Log().WaitForCount(ConnectionKind::Live, protocol::REQ_LIVE_FRAME, 8));
    const std::vector<int> requested = RequestedChannels(dvr);
    EXPECT_EQ(std::vector<int>(requested.begin(), requested.begin() + 8),
              std::vector<int>({6, 1, 6, 1, 6, 1, 6, 1}));
    EXPECT_EQ(dvr.MaxOutstandingFrameRequests(), 1);
    EXPECT_EQ(dvr.AcceptedCount(), 3) << "command, event and one live connection";

    // Both viewers get pictures.
    for (int channel : {0, 5}) {
        CDlgLiveViewer* viewer = Viewer("Lobby", channel);
        ASSERT_NE(viewer, nullptr);
        const std::vector<QImage> own = ChannelPictures(channel, QSize(352, 240));
        EXPECT_TRUE(WaitFor([&] { return ClosestPicture(Shown(viewer), own) < 3.0; })) << channel;
    }

    // The operator closes one: the other keeps the connection and is asked for alone.
    Viewer("Lobby", 0)->close();
    EXPECT_EQ(m_frame->LiveViewerCount(), 1);
    ASSERT_NE(m_frame->FindDvrByName("Lobby")->Live(), nullptr);
    const std::size_t before = RequestedChannels(dvr).size();
    ASSERT_TRUE(dvr.Log().WaitForCount(ConnectionKind::Live, protocol::REQ_LIVE_FRAME, int(before) + 6));
    const std::vector<int> after = RequestedChannels(dvr);
    EXPECT_EQ(std::vector<int>(after.end() - 4, after.end()), std::vector<int>({6, 6, 6, 6}));

    m_frame->CloseAllLiveViewers();
    EXPECT_EQ(m_frame->LiveViewerCount(), 0);
    EXPECT_EQ(m_frame->FindDvrByName("Lobby")->Live(), nullptr);
}

// A lost DVR takes all its viewers with it and leaves other DVRs' viewers alone; viewers
// asked for from another thread (an event) open on the UI thread; the arrangements place
// real viewers.
TEST_F(LiveViewing, LosingADvrClosesItsViewersOnly)
{
    testsupport::Watchdog watchdog(120s);
    sim::SimDvr& lobby = LoggedInDvr("Lobby");
    LoggedInDvr("Gate");
    CreateFrame();
    WaitLoggedIn({"Lobby", "Gate"});

    std::thread eventThread([&] {
        m_frame->SendOpenLiveViewer("Lobby", 0, QPoint(0, 0));
        m_frame->SendOpenLiveViewer("Lobby", 1, QPoint(0, 0));
        m_frame->SendOpenLiveViewer("Gate", 2, QPoint(0, 0));
    });
    ASSERT_TRUE(WaitFor([&] { return m_frame->LiveViewerCount() == 3; }));
    eventThread.join();
    ASSERT_TRUE(lobby.WaitForSessions(ConnectionKind::Live, 1));

    m_frame->TileLiveViewers();
    const QSize work = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_EQ(Viewer("Gate", 2)->frameGeometry(),
              QRect(0, work.height() / 2, work.width() / 2, work.height() / 2));
    m_frame->CascadeLiveViewers();
    EXPECT_EQ(Viewer("Lobby", 1)->frameGeometry().topLeft(), QPoint(30, 30));

    lobby.DropConnections(ConnectionKind::Command);
    ASSERT_TRUE(WaitFor([&] { return m_frame->LiveViewerCount() == 1; }));
    EXPECT_NE(Viewer("Gate", 2), nullptr);
    EXPECT_TRUE(WaitFor([&] { return lobby.SessionCount(ConnectionKind::Live, false) == 0; }));

    // Asking from another thread to close the last one.
    std::thread closer([&] { m_frame->SendCloseLiveViewer("Gate", 2); });
    ASSERT_TRUE(WaitFor([&] { return m_frame->LiveViewerCount() == 0; }));
    closer.join();
}

// A channel whose pictures stop while its DVR stays connected (it answers keepalives and
// goes on sending the other channel): its viewer says so within 4 s of its last picture,
// over that picture dimmed, with the time it came; the other viewer goes on. Once the
// channel sends again, the next picture is shown as it is.
TEST_F(LiveViewing, AViewerWhosePicturesStopSaysSoAndRecovers)
{
    using namespace std::chrono;
    testsupport::Watchdog watchdog(120s);
    sim::SimDvrConfig config;
    config.channelCount = 4;
    config.keepaliveMs = 250;
    sim::SimDvr& dvr = LoggedInDvr("Lobby", config);
    CreateFrame();
    WaitLoggedIn({"Lobby"});
    m_frame->OpenLiveViewer("Lobby", 1, QPoint(0, 0));
    m_frame->OpenLiveViewer("Lobby", 2, QPoint(360, 0));
    CDlgLiveViewer* stalled = Viewer("Lobby", 1);
    CDlgLiveViewer* other = Viewer("Lobby", 2);
    ASSERT_NE(stalled, nullptr);
    ASSERT_NE(other, nullptr);
    const std::vector<QImage> own = ChannelPictures(1, QSize(352, 240));
    ASSERT_TRUE(WaitFor([&] { return ClosestPicture(Shown(stalled), own) < 3.0; }));
    // A picture was shown by now: the last one comes no earlier than this (less the margin below).
    const QTime flowing = QTime::currentTime();

    dvr.UpdateConfig([](sim::SimDvrConfig& c) { c.stalledChannels = 1u << 1; });
    const int keepalives = dvr.Log().Count(ConnectionKind::Command, protocol::RES_KEEPALIVE);
    const std::uint64_t otherShown = other->FramesShown();
    // Looks at the viewer until it says that pictures stopped, at most 4 s after the last
    // one: that picture came between the look before its count last moved and the look that
    // saw it move (or, on a slow run where it never moves, before the stall). Its time is taken
    // before it is drawn, and drawing may take long on a loaded machine, hence a second's margin:
    // a time taken when the notice came would still be 3 s late.
    std::uint64_t count = stalled->FramesShown();
    QImage lastPicture = Shown(stalled);
    QTime previousLook = QTime::currentTime();
    // Until the count moves, the last picture is the one shown before the stall.
    QTime from = flowing.addMSecs(-1000);
    QTime to = previousLook;
    auto lastMoved = steady_clock::now();
    WaitFor(
        [&] {
            const QTime now = QTime::currentTime();
            if (stalled->FramesShown() != count) {
                count = stalled->FramesShown();
                lastPicture = Shown(stalled);
                from = previousLook.addMSecs(-1000);
                to = QTime::currentTime();
                lastMoved = steady_clock::now();
            }
            previousLook = now;
            return !stalled->Renderer().NoVideoCaption().isEmpty() || steady_clock::now() - lastMoved > 4s;
        },
        60s);
    const QString caption = stalled->Renderer().NoVideoCaption();
    ASSERT_FALSE(caption.isEmpty()) << "nothing said 4 s after the last picture";
    const QTime since = QTime::fromString(caption.mid(15), QStringLiteral("HH:mm:ss"));
    EXPECT_TRUE(viewertest::ShownTimeWithin(since, from, to))
        << caption.toStdString() << " for a picture between " << from.toString(u"HH:mm:ss.zzz").toStdString()
        << " and " << to.toString(u"HH:mm:ss.zzz").toStdString();

    QImage dimmed = lastPicture;
    QPainter(&dimmed).fillRect(dimmed.rect(), QColor(0, 0, 0, CVideoRenderer::kNoVideoShade));
    ASSERT_TRUE(WaitFor(
        [&] { return viewertest::Compare(Shown(stalled), dimmed, QRect(4, 4, 344, 86)).mean < 2.0; }));
    const QImage shown = testsupport::SaveWidgetPng(stalled, QStringLiteral("viewer-no-video.png"));
    EXPECT_LT(viewertest::Compare(shown, dimmed, QRect(4, 150, 344, 86)).mean, 2.0);
    EXPECT_GT(viewertest::LookAtCaption(shown, QRect(4, 90, 344, 60)).yellowPixels, 400);
    EXPECT_TRUE(viewertest::BorderIs(shown, qRgb(0, 255, 0)));

    // The DVR is still there: the other channel flows, keepalives are answered, both viewers stay.
    EXPECT_TRUE(WaitFor([&] { return other->FramesShown() > otherShown + 25; }));
    EXPECT_TRUE(other->Renderer().NoVideoCaption().isEmpty());
    EXPECT_TRUE(dvr.Log().WaitForCount(ConnectionKind::Command, protocol::RES_KEEPALIVE, keepalives + 2));
    EXPECT_EQ(DvrImage("Lobby"), CDlgDVRList::kImageLoggedIn);
    EXPECT_EQ(m_frame->LiveViewerCount(), 2);
    EXPECT_EQ(stalled->Renderer().NoVideoCaption(), caption);

    // The channel sends again (from where its count stands now): the next picture, as it is.
    dvr.UpdateConfig([](sim::SimDvrConfig& c) { c.stalledChannels = 0; });
    EXPECT_TRUE(WaitFor([&] {
        return stalled->Renderer().NoVideoCaption().isEmpty() && ClosestPicture(Shown(stalled), own) < 3.0;
    })) << ClosestPicture(Shown(stalled), own);
    m_frame->CloseAllLiveViewers();
}

// Eighteen viewers at most: the nineteenth is refused with the message.
TEST_F(LiveViewing, TheNineteenthViewerIsRefused)
{
    testsupport::Watchdog watchdog(180s);
    sim::SimDvrConfig config;
    config.channelCount = 16;
    config.frameRate = 5;
    LoggedInDvr("Lobby", config);
    LoggedInDvr("Gate", config);
    CreateFrame();
    WaitLoggedIn({"Lobby", "Gate"});

    for (int channel = 0; channel < 16; ++channel)
        m_frame->OpenLiveViewer("Lobby", channel, QPoint(0, 0));
    m_frame->OpenLiveViewer("Gate", 0, QPoint(0, 0));
    m_frame->OpenLiveViewer("Gate", 1, QPoint(0, 0));
    ASSERT_EQ(m_frame->LiveViewerCount(), 18);
    EXPECT_TRUE(m_dialogs.Messages().empty());

    m_frame->OpenLiveViewer("Gate", 2, QPoint(0, 0));
    EXPECT_EQ(m_frame->LiveViewerCount(), 18);
    ASSERT_EQ(m_dialogs.Messages().size(), 1u);
    EXPECT_EQ(m_dialogs.Messages()[0].text,
              QStringLiteral("Live Viewer count limited. Close another viewer and try again, Please."));
    EXPECT_EQ(m_dialogs.Messages()[0].buttons, platform::MsgButtons::Ok);
    EXPECT_EQ(m_frame->FindDvrByName("Gate")->Viewer(2), nullptr);

    m_frame->CloseAllLiveViewers();
    EXPECT_EQ(m_frame->LiveViewerCount(), 0);
}

// A live connection that breaks while its viewer stays open is made again at a
// reconnection tick, and the viewer gets pictures again.
TEST_F(LiveViewing, ABrokenLiveConnectionIsReplacedWhileItsViewerIsOpen)
{
    testsupport::Watchdog watchdog(120s);
    sim::SimDvr& dvr = LoggedInDvr("Lobby");
    CreateFrame();
    WaitLoggedIn({"Lobby"});
    m_frame->OpenLiveViewer("Lobby", 1, QPoint(0, 0));
    ASSERT_TRUE(dvr.Log().WaitForCount(ConnectionKind::Live, protocol::REQ_LIVE_FRAME, 5));
    const int accepted = dvr.AcceptedCount();

    // An impossible length: the client ends the connection as failed.
    ASSERT_EQ(dvr.SendOversizedLength(ConnectionKind::Live), 1);
    ASSERT_TRUE(WaitFor([&] { return dvr.AcceptedCount() > accepted; }));
    ASSERT_TRUE(dvr.WaitForSessions(ConnectionKind::Live, 1));
    const int requests = dvr.Log().Count(ConnectionKind::Live, protocol::REQ_LIVE_FRAME);
    EXPECT_TRUE(dvr.Log().WaitForCount(ConnectionKind::Live, protocol::REQ_LIVE_FRAME, requests + 5));
    EXPECT_EQ(DvrImage("Lobby"), CDlgDVRList::kImageLoggedIn) << "the DVR itself stays connected";
    EXPECT_EQ(m_frame->LiveViewerCount(), 1);
}

} // namespace
