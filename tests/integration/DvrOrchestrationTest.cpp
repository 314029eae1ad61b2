#include "SiteFixture.h"
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "dvrlist/CDlgAddressManager.h"
#include "dvrlist/CDlgDVRList.h"
#include "protocol/DvrConnectInfo.h"
#include "res/ResourceIds.h"
#include "tests/common/ModalDriver.h"

#include <QAction>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

constexpr int kLoggedIn = CDlgDVRList::kImageLoggedIn;
constexpr int kLoggingIn = CDlgDVRList::kImageLoggingIn;
constexpr int kDisconnected = CDlgDVRList::kImageDisconnected;
constexpr int kChannel = CDlgDVRList::kFirstChannelImage;

sim::SimDvrConfig Channels(const QStringList& names, std::uint32_t maskA = 0, std::uint32_t maskB = 0)
{
    sim::SimDvrConfig config;
    config.channelCount = static_cast<int>(names.size());
    config.channelNames = names;
    config.maskA = maskA;
    config.maskB = maskB;
    return config;
}

class DvrOrchestration : public SiteFixture
{};

TEST_F(DvrOrchestration, EnabledDvrsGoFromLoggingInToLoggedInWithTheirChannels)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& lobby = StartDvr(Channels({"Entrance", "Lift", "Stairs"}, /*maskA*/ 0x2, /*maskB*/ 0x1));
    auto utf16 = Channels({"정문", "Car park"});
    utf16.utf16Names = true;
    sim::SimDvr& gate = StartDvr(utf16);
    sim::SimDvr& off = StartDvr();
    WriteSection("Lobby", lobby);
    WriteSection("Gate", gate);
    WriteSection("Off", off, /*enabled*/ false);

    CreateFrame();
    EXPECT_EQ(DvrImage("Lobby"), kLoggingIn);
    EXPECT_EQ(DvrImage("Gate"), kLoggingIn);
    EXPECT_EQ(DvrImage("Off"), -1);

    ASSERT_TRUE(WaitFor([&] { return DvrImage("Lobby") == kLoggedIn && DvrImage("Gate") == kLoggedIn; }));
    EXPECT_EQ(ChannelNames("Lobby"), QStringList({"Entrance", "Lift", "Stairs"}));
    // Channel 0 only in mask B (signal loss), channel 1 in mask A (video disconnected), channel 2 normal.
    EXPECT_EQ(ChannelImages("Lobby"), QList<int>({kChannel + 0, kChannel + 1, kChannel + 2}));
    EXPECT_EQ(ChannelNames("Gate"), QStringList({"정문", "Car park"}));
    EXPECT_EQ(m_frame->Dvrs().size(), 2u);
    EXPECT_EQ(off.AcceptedCount(), 0);
    // Each logged-in DVR has its command and event connection.
    EXPECT_TRUE(lobby.WaitForSessions(sim::ConnectionKind::Event, 1));
    EXPECT_TRUE(gate.WaitForSessions(sim::ConnectionKind::Command, 1));
}

TEST_F(DvrOrchestration, EventsChangeTheChannelPictures)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& dvr = StartDvr(Channels({"A", "B", "C", "D"}));
    WriteSection("Hall", dvr);
    CreateFrame();
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Hall") == kLoggedIn; }));
    ASSERT_TRUE(dvr.WaitForSessions(sim::ConnectionKind::Event, 1));

    dvr.SendEvent(0x07030002, 2); // sets 0x08: state 3
    dvr.SendEvent(0x07030003, 3); // sets 0x10: state 4
    ASSERT_TRUE(WaitFor([&] {
        return ChannelImages("Hall") == QList<int>({kChannel + 2, kChannel + 2, kChannel + 3, kChannel + 4});
    }));
    dvr.SendEvent(0x07030009, 2);  // clears 0x08
    dvr.SendEvent(0x07030002, 16); // no such channel: dropped
    ASSERT_TRUE(WaitFor([&] { return ChannelImages("Hall")[2] == kChannel + 2; }));
    EXPECT_EQ(ChannelImages("Hall"), QList<int>({kChannel + 2, kChannel + 2, kChannel + 2, kChannel + 4}));
}

TEST_F(DvrOrchestration, ALostDvrShowsDisconnectedAndComesBackWithItsChannelsOnce)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& dvr = StartDvr(Channels({"A", "B", "C"}));
    WriteSection("Yard", dvr);
    CreateFrame();
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Yard") == kLoggedIn; }));
    ASSERT_TRUE(dvr.WaitForSessions(sim::ConnectionKind::Event, 1));
    const int accepted = dvr.AcceptedCount();

    dvr.DropConnections(sim::ConnectionKind::Command);
    // The link came back at a later tick: the channels are shown once, not twice.
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Yard") == kLoggedIn && accepted < dvr.AcceptedCount(); }));
    EXPECT_EQ(ChannelNames("Yard"), QStringList({"A", "B", "C"}));
    EXPECT_EQ(m_frame->Dvrs().size(), 1u);
    // The old connections were closed with the old record: one command and one event connection.
    EXPECT_TRUE(dvr.WaitForSessions(sim::ConnectionKind::Command, 1));
    EXPECT_TRUE(WaitFor([&] { return dvr.SessionCount(sim::ConnectionKind::Any, false) == 2; }));
}

// A DVR stops reading its command connection (once between packets, once in the middle of
// one) while it keeps sending keepalives: the answers pile up until a send gives up. The link
// is ended and made again, and the DVR never reads a packet that follows half of one.
TEST_F(DvrOrchestration, ACommandLinkWhoseDvrStopsReadingIsMadeAgain)
{
    testsupport::Watchdog watchdog(180s);
    sim::SimDvrConfig config = Channels({"A", "B"});
    config.receiveBufferBytes = 2048; // full after a few hundred answers
    sim::SimDvr& whole = StartDvr(config);
    sim::SimDvr& half = StartDvr(config);
    WriteSection("Whole", whole);
    WriteSection("Half", half);
    CreateFrame();
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Whole") == kLoggedIn && DvrImage("Half") == kLoggedIn; }));

    for (sim::SimDvr* dvr : {&whole, &half}) {
        const bool midPacket = dvr == &half;
        SCOPED_TRACE(midPacket ? "stops in a packet" : "stops between packets");
        const int accepted = dvr->AcceptedCount();
        dvr->UpdateConfig([&](sim::SimDvrConfig& c) {
            c.stopReading = sim::ConnectionKind::Command;
            c.stopMidPacket = midPacket;
            c.keepaliveMs = 1;
        });
        // A new command connection has logged in beside the old one, which is still unread.
        ASSERT_TRUE(WaitFor([&] { return dvr->SessionCount(sim::ConnectionKind::Command) >= 2; }, 60s))
            << "the link that can not be written to went on";
        EXPECT_LT(accepted, dvr->AcceptedCount());
        dvr->UpdateConfig([](sim::SimDvrConfig& c) {
            c.stopReading.reset();
            c.keepaliveMs = 0;
        });
        // The DVR reads what piled up on the old link to its end.
        ASSERT_TRUE(WaitFor([&] {
            return dvr->SessionCount(sim::ConnectionKind::Command, false) == 1 &&
                   DvrImage(midPacket ? "Half" : "Whole") == kLoggedIn;
        }));
        EXPECT_EQ(dvr->MisframedCount(), 0);
    }
    EXPECT_EQ(m_frame->Dvrs().size(), 2u);
}

TEST_F(DvrOrchestration, ADroppedLinkShowsTheDvrDisconnectedWithoutChannels)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& dvr = StartDvr(Channels({"A", "B"}));
    WriteSection("Yard", dvr);
    CreateFrame(10s); // no reconnection during this test
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Yard") == kLoggedIn; }));
    ASSERT_TRUE(dvr.WaitForSessions(sim::ConnectionKind::Event, 1));

    dvr.DropConnections(sim::ConnectionKind::Event); // the event link alone takes the DVR down
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Yard") == kDisconnected; }));
    EXPECT_TRUE(ChannelNames("Yard").isEmpty());
    EXPECT_FALSE(HasRecord("Yard"));
    EXPECT_TRUE(m_frame->Dvrs().empty());
    // Its command connection was closed with it.
    EXPECT_TRUE(WaitFor([&] { return dvr.SessionCount(sim::ConnectionKind::Any, false) == 0; }));
}

// Disabled in the book, a DVR leaves the tree whether it was connected or its link had failed:
// a left item would show a DVR the program no longer watches until it ends.
TEST_F(DvrOrchestration, DisablingADvrRemovesItsItemWhateverItsConnection)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& connected = StartDvr();
    sim::SimDvrConfig refusing;
    refusing.acceptMode = sim::AcceptMode::Refuse;
    sim::SimDvr& unreachable = StartDvr(refusing);
    WriteSection("Connected", connected);
    WriteSection("Unreachable", unreachable);
    CreateFrame(10s);
    ASSERT_TRUE(WaitFor(
        [&] { return DvrImage("Connected") == kLoggedIn && DvrImage("Unreachable") == kDisconnected; }));

    // The address book changes, and the operator's Camera Manager command applies it.
    SetEnabled("Connected", false);
    SetEnabled("Unreachable", false);
    sim::SimDvr& added = StartDvr();
    WriteSection("Added", added);
    testsupport::ModalDriver modal;
    modal.Expect<CDlgAddressManager>([](CDlgAddressManager& manager) { manager.close(); }); // writes nothing
    m_frame->Command(res::ID_CAMERA_MANAGER)->trigger();
    EXPECT_EQ(modal.Pending(), 0);
    EXPECT_EQ(DvrItem("Connected"), nullptr);
    EXPECT_EQ(DvrItem("Unreachable"), nullptr);
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Added") == kLoggedIn; }));
    ASSERT_EQ(m_frame->Dvrs().size(), 1u);
    EXPECT_EQ(m_frame->Dvrs()[0]->DvrName(), QStringLiteral("Added"));
    EXPECT_TRUE(WaitFor([&] { return connected.SessionCount(sim::ConnectionKind::Any, false) == 0; }));

    // Disabled, the disconnected DVR is never tried again, not even once it answers: an
    // attempt would now be accepted and counted.
    unreachable.SetAcceptMode(sim::AcceptMode::Normal);
    m_frame->ReconnectNextDvr();
    m_frame->ReconnectNextDvr();
    EXPECT_EQ(m_frame->Dvrs().size(), 1u);
    EXPECT_FALSE(WaitFor([&] { return unreachable.AcceptedCount() > 0; }, 1s));
    // Enabled again and applied, it is back and connects, which shows the count would see an
    // attempt.
    SetEnabled("Unreachable", true);
    modal.Expect<CDlgAddressManager>([](CDlgAddressManager& manager) { manager.close(); });
    m_frame->Command(res::ID_CAMERA_MANAGER)->trigger();
    EXPECT_TRUE(WaitFor([&] { return unreachable.AcceptedCount() > 0; }));
    EXPECT_TRUE(WaitFor([&] { return DvrImage("Unreachable") == kLoggedIn; }));
}

TEST_F(DvrOrchestration, TwoSectionsWithTheSameAddressGiveOneRecord)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& dvr = StartDvr();
    WriteSection("First", dvr);
    WriteSection("Second", dvr);
    CreateFrame(10s);
    EXPECT_EQ(m_frame->Dvrs().size(), 1u);
    EXPECT_NE(DvrItem("First"), nullptr);
    EXPECT_EQ(DvrItem("Second"), nullptr);
    ASSERT_TRUE(WaitFor([&] { return DvrImage("First") == kLoggedIn; }));
}

TEST_F(DvrOrchestration, ADvrWithAnEmptyPasswordGetsAnItemAndNeverConnects)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& dvr = StartDvr();
    WriteSection("NoPassword", "127.0.0.1", dvr.CommandPort(), "admin", "");
    CreateFrame(50ms);
    EXPECT_EQ(DvrImage("NoPassword"), kLoggingIn);
    EXPECT_TRUE(HasRecord("NoPassword"));
    // Several ticks later: still idle, never retried (its item has a record).
    WaitFor([] { return false; }, 400ms);
    EXPECT_EQ(dvr.AcceptedCount(), 0);
    EXPECT_EQ(DvrImage("NoPassword"), kLoggingIn);
    EXPECT_EQ(m_frame->Dvrs().size(), 1u);
}

TEST_F(DvrOrchestration, ADvrThatRefusesConnectionsNoLongerHoldsBackTheOnesAfterIt)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvrConfig refusing;
    refusing.acceptMode = sim::AcceptMode::Refuse;
    sim::SimDvr& first = StartDvr(refusing);
    sim::SimDvr& second = StartDvr(refusing);
    WriteSection("First", first);
    WriteSection("Second", second);
    CreateFrame(100ms);
    ASSERT_TRUE(
        WaitFor([&] { return DvrImage("First") == kDisconnected && DvrImage("Second") == kDisconnected; }));

    second.SetAcceptMode(sim::AcceptMode::Normal);
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Second") == kLoggedIn; }, 10s));
    EXPECT_EQ(DvrImage("First"), kDisconnected);
}

TEST_F(DvrOrchestration, AFirstDisconnectedDvrThatWasDisabledHoldsBackNobody)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvrConfig refusing;
    refusing.acceptMode = sim::AcceptMode::Refuse;
    sim::SimDvr& first = StartDvr(refusing);
    sim::SimDvr& second = StartDvr(refusing);
    WriteSection("First", first);
    WriteSection("Second", second);
    CreateFrame(100ms);
    ASSERT_TRUE(
        WaitFor([&] { return DvrImage("First") == kDisconnected && DvrImage("Second") == kDisconnected; }));

    SetEnabled("First", false);
    first.SetAcceptMode(sim::AcceptMode::Normal);
    second.SetAcceptMode(sim::AcceptMode::Normal);
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Second") == kLoggedIn; }, 10s));
    EXPECT_EQ(DvrImage("First"), kDisconnected);
    EXPECT_EQ(first.AcceptedCount(), 0);
}

} // namespace

namespace {

// The address book's entry of a connected DVR is edited to another port: applying the book
// replaces its connection, so no record goes on talking to the old DVR unseen.
TEST_F(DvrOrchestration, AnEditedAddressReplacesTheDvrsConnection)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& before = StartDvr();
    WriteSection("Gate", before);
    CreateFrame(10s);
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Gate") == kLoggedIn; }));

    sim::SimDvr& after = StartDvr();
    WriteSection("Gate", after);
    m_frame->ConnectEnabledDvrs(); // what the Camera Manager applies
    ASSERT_EQ(m_frame->Dvrs().size(), 1u);
    EXPECT_EQ(m_frame->Dvrs()[0]->Port(), after.CommandPort());
    EXPECT_TRUE(WaitFor([&] { return before.SessionCount(sim::ConnectionKind::Any, false) == 0; }));
    EXPECT_TRUE(WaitFor([&] { return DvrImage("Gate") == kLoggedIn; }));
    EXPECT_EQ(m_frame->DvrListPage()->Tree()->topLevelItemCount(), 1);
}

// A DVR disconnected from the tree's menu stays down, shown held, when the address book is
// applied; deleted from the book it leaves the tree, and added back it connects.
TEST_F(DvrOrchestration, ApplyingTheBookLeavesADisconnectedDvrDown)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvr& dvr = StartDvr();
    WriteSection("Gate", dvr);
    CreateFrame(10s);
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Gate") == kLoggedIn; }));

    m_frame->DisconnectDvr("Gate");
    m_frame->ConnectEnabledDvrs();
    EXPECT_TRUE(m_frame->Dvrs().empty());
    EXPECT_EQ(DvrImage("Gate"), CDlgDVRList::kImageHeld);
    m_frame->ConnectDvr("Gate");
    EXPECT_TRUE(WaitFor([&] { return DvrImage("Gate") == kLoggedIn; }));

    m_frame->DisconnectDvr("Gate");
    ASSERT_EQ(DvrImage("Gate"), CDlgDVRList::kImageHeld);
    ASSERT_TRUE(config::DeleteSection(config::IniFile::Address, "Gate"));
    testsupport::ModalDriver modal;
    modal.Expect<CDlgAddressManager>([](CDlgAddressManager& manager) { manager.close(); });
    m_frame->Command(res::ID_CAMERA_MANAGER)->trigger();
    EXPECT_EQ(DvrItem("Gate"), nullptr);
    EXPECT_EQ(m_frame->DvrListPage()->Tree()->topLevelItemCount(), 0);

    WriteSection("Gate", dvr);
    modal.Expect<CDlgAddressManager>([](CDlgAddressManager& manager) { manager.close(); });
    m_frame->Command(res::ID_CAMERA_MANAGER)->trigger();
    EXPECT_TRUE(WaitFor([&] { return DvrImage("Gate") == kLoggedIn; }));
}

} // namespace
