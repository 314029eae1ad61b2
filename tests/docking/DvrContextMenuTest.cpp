#include "dvrlist/CDlgDVRList.h"
#include "platform/Dialogs.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"
#include "tests/integration/SiteFixture.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "video/CDlgLiveViewer.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int kLoggedIn = CDlgDVRList::kImageLoggedIn;
constexpr int kDisconnected = CDlgDVRList::kImageDisconnected;
constexpr int kHeld = CDlgDVRList::kImageHeld;

// The DVR tree's menu, opened with the right button through the frame's window.
class DvrContextMenu : public SiteFixture
{
protected:
    void SetUp() override { ASSERT_TRUE(viewertest::PutBackBmp()); }

    sim::SimDvr& Dvr(const QString& name)
    {
        sim::SimDvrConfig config;
        config.name = name;
        config.channelNames = {"Door", "Desk", "Dock"};
        config.channelCount = 3;
        sim::SimDvr& dvr = StartDvr(config);
        WriteSection(name, dvr);
        return dvr;
    }

    QTreeWidget* Tree() const { return m_frame->DvrListPage()->Tree(); }
    QMenu* Menu() const { return m_frame->findChild<QMenu*>(res::ControlName(res::IDR_POPUP_MENU)); }
    QAction* Entry(int id) const { return res::FindControl<QAction>(Menu(), id); }

    // A right click at a point of the tree's viewport; the menu it opened, or null.
    QMenu* RightClick(QPoint viewportPoint)
    {
        const QPoint at = Tree()->viewport()->mapTo(m_frame.get(), viewportPoint);
        QTest::mouseClick(m_frame->windowHandle(), Qt::RightButton, {}, at);
        return WaitFor([&] { return Menu() && Menu()->isVisible(); }, 2s) ? Menu() : nullptr;
    }
    QMenu* RightClickDvr(const QString& name)
    {
        return RightClick(Tree()->visualItemRect(DvrItem(name)).center());
    }

    // Chooses a menu entry with the mouse and waits until the menu has gone.
    void Choose(QMenu* menu, int id)
    {
        QAction* action = res::FindControl<QAction>(menu, id);
        ASSERT_NE(action, nullptr);
        // A menu takes a release only after the mouse has moved in it since it opened.
        const QRect entry = menu->actionGeometry(action);
        for (int x = entry.left() + 2; x < entry.right(); x += 8)
            QTest::mouseMove(menu->windowHandle(), QPoint(x, entry.center().y()));
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, entry.center());
        ASSERT_TRUE(WaitFor([&] { return Menu() == nullptr; }));
    }

    platform::DialogScript m_dialogs;
};

TEST_F(DvrContextMenu, OpensOnlyOnADvrItemAndSelectsIt)
{
    testsupport::Watchdog watchdog(60s);
    Dvr("Gate");
    Dvr("Hall");
    CreateFrame();
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Gate") == kLoggedIn && DvrImage("Hall") == kLoggedIn; }));
    // Looked up each time: a repeated channel list rebuilds the channel items.
    const auto channel = [&] {
        return DvrItem("Gate")->child(1);
    };
    DvrItem("Gate")->setExpanded(true);
    ASSERT_TRUE(WaitFor([&] {
        return channel() && Tree()->itemAt(Tree()->visualItemRect(channel()).center()) == channel();
    }));

    // Below the items, and on a channel item: nothing opens.
    EXPECT_EQ(RightClick(QPoint(20, Tree()->viewport()->height() - 5)), nullptr);
    EXPECT_EQ(RightClick(Tree()->visualItemRect(channel()).center()), nullptr);

    QMenu* menu = RightClickDvr("Hall");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Tree()->currentItem(), DvrItem("Hall"));
    EXPECT_EQ(menu->title(), "POPUP_MENU");
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Connect");
    EXPECT_EQ(menu->actions()[1]->text(), "Disconnect");
    // A connected DVR has nothing to connect.
    EXPECT_FALSE(Entry(res::ID_POPUP_CONNECT)->isEnabled());
    EXPECT_TRUE(Entry(res::ID_POPUP_DISCONNECT)->isEnabled());

    // The menu over the frame, where it stands.
    QImage shot = m_frame->grab().toImage();
    {
        QPainter painter(&shot);
        painter.drawPixmap(m_frame->mapFromGlobal(menu->pos()), menu->grab());
    }
    shot.save(testsupport::ArtifactPath("dvr-context-menu.png"));
    menu->close();
    ASSERT_TRUE(WaitFor([&] { return Menu() == nullptr; }));
}

// "Disconnect" drops one DVR for good, and the tree shows it held down, apart from one whose link
// failed; "Connect" brings it back; the reconnection tick goes on serving the others meanwhile.
TEST_F(DvrContextMenu, DisconnectHoldsADvrDownUntilConnectIsChosen)
{
    testsupport::Watchdog watchdog(120s);
    sim::SimDvr& gate = Dvr("Gate");
    sim::SimDvr& hall = Dvr("Hall");
    CreateFrame(200ms);
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Gate") == kLoggedIn && DvrImage("Hall") == kLoggedIn; }));
    m_frame->OpenLiveViewer("Gate", 1, QPoint(10, 10));
    m_frame->OpenLiveViewer("Hall", 2, QPoint(40, 10));
    ASSERT_EQ(m_frame->LiveViewerCount(), 2);
    ASSERT_TRUE(gate.WaitForSessions(sim::ConnectionKind::Live, 1));

    QMenu* menu = RightClickDvr("Gate");
    ASSERT_NE(menu, nullptr);
    Choose(menu, res::ID_POPUP_DISCONNECT);
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Gate") == kHeld; }));
    EXPECT_TRUE(DvrItem("Gate")->toolTip(0).contains("Disconnected by the operator"));
    EXPECT_FALSE(HasRecord("Gate"));
    EXPECT_TRUE(ChannelNames("Gate").isEmpty());
    ASSERT_EQ(m_frame->LiveViewerCount(), 1);
    EXPECT_EQ(m_frame->LiveViewers()[0]->DvrName(), "Hall");
    EXPECT_TRUE(WaitFor([&] { return gate.SessionCount(sim::ConnectionKind::Any, false) == 0; }));

    // Over several ticks Hall loses its link, shows it failed while it refuses connections and
    // comes back; Gate is left alone and stays held.
    const int gateAccepted = gate.AcceptedCount();
    hall.SetAcceptMode(sim::AcceptMode::Refuse);
    hall.DropConnections(sim::ConnectionKind::Command);
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Hall") == kDisconnected; }));
    EXPECT_EQ(DvrImage("Gate"), kHeld);
    EXPECT_FALSE(DvrItem("Hall")->toolTip(0).contains("operator"));
    const int hallAccepted = hall.AcceptedCount();
    hall.SetAcceptMode(sim::AcceptMode::Normal);
    ASSERT_TRUE(
        WaitFor([&] { return hall.AcceptedCount() > hallAccepted && DvrImage("Hall") == kLoggedIn; }));
    for (int tick = 0; tick < 5; ++tick)
        WaitFor([] { return false; }, 200ms);
    EXPECT_EQ(gate.AcceptedCount(), gateAccepted);
    EXPECT_EQ(DvrImage("Gate"), kHeld);

    // The entries follow the DVR's state.
    menu = RightClickDvr("Gate");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(Entry(res::ID_POPUP_CONNECT)->isEnabled());
    EXPECT_FALSE(Entry(res::ID_POPUP_DISCONNECT)->isEnabled());

    // Disabled in the address book meanwhile: not connected, and the operator is told.
    SetEnabled("Gate", false);
    Choose(menu, res::ID_POPUP_CONNECT);
    ASSERT_TRUE(WaitFor([&] { return !m_dialogs.Messages().empty(); }));
    EXPECT_EQ(m_dialogs.Messages()[0].text, "Gate is disabled in the address book and is not connected.");
    EXPECT_FALSE(HasRecord("Gate"));
    EXPECT_EQ(gate.AcceptedCount(), gateAccepted);
    // No longer held: the tick would try it once it is enabled.
    EXPECT_TRUE(WaitFor([&] { return DvrImage("Gate") == kDisconnected; }));

    SetEnabled("Gate", true);
    Choose(RightClickDvr("Gate"), res::ID_POPUP_CONNECT);
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Gate") == kLoggedIn; }));
    EXPECT_EQ(ChannelNames("Gate"), QStringList({"Door", "Desk", "Dock"}));
    EXPECT_EQ(m_dialogs.Messages().size(), 1u);
}

} // namespace
