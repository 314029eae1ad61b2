// The operator's day from an empty folder to a watched site, through the window only: the
// address manager, the map manager, a drag from the tree, clicks on the map, the pop-up box,
// events and a broken link. A picture of the window is saved at every step.
#define QTEST_QPA_MOUSE_HANDLING
#include "OperatorUi.h"
#include "SiteFixture.h"
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "dvrlist/CDlgAddressManager.h"
#include "dvrlist/CDlgDVRList.h"
#include "emap/CDlgMapInfo.h"
#include "emap/CDlgMapManager.h"
#include "emap/CDlgMapViewer.h"
#include "emap/CMainView.h"
#include "emap/MapGeometry.h"
#include "platform/Dialogs.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"
#include "tests/common/ModalDriver.h"
#include "tests/emap/MapTestSupport.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "video/CDlgLiveViewer.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::ClickControl;

namespace {

constexpr std::uint32_t kMotion = 0x07030002;      // sets 0x08: state 3
constexpr std::uint32_t kMotionClear = 0x07030009; // clears it: back to 2
constexpr int kLoggedIn = CDlgDVRList::kImageLoggedIn;
constexpr int kDisconnected = CDlgDVRList::kImageDisconnected;

class OperatorStory : public SiteFixture
{
protected:
    void TearDown() override
    {
        EXPECT_EQ(m_modal.Mishandled(), 0);
        EXPECT_EQ(m_modal.Pending(), 0);
        for (const auto& message : m_dialogs.Messages())
            ADD_FAILURE() << "unexpected box: " << message.text.toStdString();
    }

    void Shot(const char* step)
    {
        QCoreApplication::processEvents();
        const QString name = QStringLiteral("story-%1.png").arg(QLatin1String(step));
        EXPECT_TRUE(operatorui::WindowShot(*m_frame).save(testsupport::ArtifactPath(name))) << step;
    }

    QStringList TreeNames() const { return operatorui::TreeNames(*m_frame); }

    // The operator opens a DVR's item: selects it and presses the right arrow.
    void ExpandDvr(const QString& dvr)
    {
        QTreeWidget* tree = m_frame->DvrListPage()->Tree();
        QTreeWidgetItem* item = DvrItem(dvr);
        ASSERT_NE(item, nullptr) << dvr.toStdString();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        QTest::keyClick(tree, Qt::Key_Right);
        ASSERT_TRUE(item->isExpanded()) << dvr.toStdString();
    }

    // The tree's picture of the channel: its state number shifted past the DVR pictures.
    int ChannelState(const QString& dvr, int channel) const
    {
        return ChannelImages(dvr).value(channel, -1) - CDlgDVRList::kFirstChannelImage;
    }

    CDlgMapViewer* Page() const { return m_frame->MainView()->Page(); }
    const CameraMark* Mark(const QString& dvr, int channel) const
    {
        return maptest::FindMark(*Page(), dvr, channel);
    }
    int MarkState(const QString& dvr, int channel) const
    {
        const CameraMark* mark = Mark(dvr, channel);
        return mark ? mark->state : -1;
    }
    QPoint MarkPixel(const CameraMark& mark) const
    {
        return emap::PerMilleToPixels({mark.x, mark.y}, Page()->size());
    }

    // A left-button drag of the channel's tree item, released on the page at the point.
    void DragChannelOntoMap(const QString& dvr, int channel, QPoint onPage)
    {
        QTreeWidget* tree = m_frame->DvrListPage()->Tree();
        ASSERT_NE(DvrItem(dvr), nullptr) << dvr.toStdString();
        QTreeWidgetItem* item = DvrItem(dvr)->child(channel);
        ASSERT_NE(item, nullptr) << dvr.toStdString() << " " << channel;
        QWidget* viewport = tree->viewport();
        const QPoint at = tree->visualItemRect(item).center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        QTest::mouseMove(viewport, at + QPoint(4, 0));
        QTest::mouseMove(viewport, at + QPoint(20, 0));
        ASSERT_TRUE(Page()->PendingDrop()) << "the drag did not begin";
        QTest::mouseMove(Page(), onPage);
        QTest::mouseRelease(Page(), Qt::LeftButton, {}, onPage);
        // Written where it was let go, and drawn there at once.
        const QPoint perMille = emap::PixelsToPerMille(onPage, Page()->size());
        EXPECT_EQ(
            maptest::ReadMark(m_frame->MainView()->CurrentMapName(), dvr, channel),
            QStringLiteral("%1|%2|-1|-1").arg(QString::number(perMille.x()), QString::number(perMille.y())));
        const CameraMark* mark = Mark(dvr, channel);
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(QPoint(mark->x, mark->y), perMille);
        // Off the mark again, so it is drawn as it stands rather than hovered.
        QTest::mouseMove(Page(), QPoint(2, 2));
    }

    platform::DialogScript m_dialogs;
    testsupport::ModalDriver m_modal;
};

TEST_F(OperatorStory, FromAnEmptyFolderToAWatchedSite)
{
    testsupport::Watchdog watchdog(240s);
    // Pictures of an earlier run must not pass for this one's.
    QDir artifacts(QFileInfo(testsupport::ArtifactPath(QStringLiteral("story-01-empty.png"))).path());
    for (const QString& old : artifacts.entryList({QStringLiteral("story-*.png")}, QDir::Files))
        artifacts.remove(old);

    // Nothing but the viewers' background, which the installed launcher puts in a new site.
    ASSERT_TRUE(viewertest::PutBackBmp());
    ASSERT_EQ(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"back.bmp"}));

    sim::SimDvrConfig lobbyConfig;
    lobbyConfig.channelCount = 4;
    lobbyConfig.channelNames = QStringList{"Door", "Hall", "Stairs", "Yard"};
    lobbyConfig.frameRate = 25;
    sim::SimDvr& lobby = StartDvr(lobbyConfig);
    sim::SimDvrConfig gateConfig;
    gateConfig.channelCount = 2;
    gateConfig.channelNames = QStringList{"Barrier", "Booth"};
    gateConfig.frameRate = 25;
    sim::SimDvr& gate = StartDvr(gateConfig);

    // What the application's start does before it makes the frame.
    ASSERT_TRUE(config::EnsureFolders());
    CreateFrame(1s);
    // The Events bar put away from the View menu: the map page keeps the window's height, so the
    // marks placed near its bottom lie near the screen's corner.
    m_frame->Command(res::ID_VIEW_EVENTS)->trigger();
    m_frame->resize(1100, 760);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    EXPECT_TRUE(TreeNames().isEmpty());
    EXPECT_EQ(m_frame->MainView()->Tabs()->count(), 0);
    Shot("01-empty");

    // Two DVRs added in the address manager: they appear in the tree and log in.
    operatorui::CameraManager(m_modal, *m_frame, [&](CDlgAddressManager& manager) {
        operatorui::AddAddress(m_modal, manager, "Lobby", lobby);
        operatorui::AddAddress(m_modal, manager, "Gate", gate);
        ASSERT_EQ(manager.List()->topLevelItemCount(), 2);
        ClickControl(&manager, res::IDC_ADDRESS_CLOSE);
    });
    EXPECT_EQ(TreeNames(), QStringList({"Lobby", "Gate"}));
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Lobby") == kLoggedIn && DvrImage("Gate") == kLoggedIn; }));
    EXPECT_EQ(ChannelNames("Lobby"), lobbyConfig.channelNames);
    EXPECT_EQ(ChannelNames("Gate"), gateConfig.channelNames);
    ASSERT_TRUE(lobby.WaitForSessions(sim::ConnectionKind::Event, 1));
    ExpandDvr("Lobby");
    ExpandDvr("Gate");
    Shot("02-dvrs-added");

    // A map with its plan, added in the map manager from a folder elsewhere.
    QTemporaryDir elsewhere;
    const QString plan = elsewhere.filePath("Ground.bmp");
    ASSERT_TRUE(maptest::PlanImage(900, 600).save(plan));
    m_dialogs.AnswerOpenFile(plan);
    m_modal.Expect<CDlgMapManager>([&](CDlgMapManager& manager) {
        m_modal.Expect<CDlgMapInfo>([](CDlgMapInfo& info) {
            QTest::keyClicks(res::FindControl<QLineEdit>(&info, res::IDC_MAP_INFO_NAME), "Ground Floor");
            ClickControl(&info, res::IDC_MAP_INFO_BROWSE);
            QTest::keyClicks(res::FindControl<QLineEdit>(&info, res::IDC_MAP_INFO_DESCRIPTION), "Entrance");
            ClickControl(&info, res::IDC_MAP_INFO_OK);
        });
        ClickControl(&manager, res::IDC_MAP_ADD);
        ClickControl(&manager, res::IDC_MAP_CLOSE);
    });
    m_frame->Command(res::ID_MAP_MANAGER)->trigger();
    ASSERT_EQ(m_modal.Pending(), 0);
    ASSERT_EQ(m_frame->MainView()->Tabs()->count(), 1);
    EXPECT_EQ(m_frame->MainView()->Tabs()->tabText(0), "Ground Floor");
    EXPECT_EQ(m_frame->MainView()->CurrentMapName(), "Ground Floor");
    EXPECT_TRUE(QFile::exists(config::MapsFolder() + "/Ground.bmp"));
    Shot("03-map-added");

    // Channels dragged from the tree onto the map become marks there, in their state's colour;
    // placed so that a viewer opened at one covers no other.
    const QSize page = Page()->size();
    DragChannelOntoMap("Lobby", 1, QPoint(page.width() / 10, page.height() / 8));
    DragChannelOntoMap("Lobby", 2, QPoint(page.width() / 2, page.height() * 3 / 5));
    DragChannelOntoMap("Gate", 0, QPoint(page.width() / 2, page.height() / 8));
    ASSERT_NE(Mark("Lobby", 1), nullptr);
    ASSERT_NE(Mark("Lobby", 2), nullptr);
    ASSERT_NE(Mark("Gate", 0), nullptr);
    EXPECT_EQ(Mark("Lobby", 1)->title, "Hall");
    EXPECT_EQ(MarkState("Lobby", 1), 2);
    EXPECT_EQ(MarkState("Lobby", 2), 2);
    EXPECT_EQ(config::ReadSection(config::IniFile::Camera, "Ground Floor").size(), 3);
    Shot("04-marks-placed");

    // A right click on a mark: that channel's live pictures, at the mark.
    const CameraMark hall = *Mark("Lobby", 1);
    QTest::mouseClick(Page(), Qt::RightButton, {}, MarkPixel(hall) + QPoint(3, 3));
    CDlgLiveViewer* hallViewer = Viewer("Lobby", 1);
    ASSERT_NE(hallViewer, nullptr);
    EXPECT_EQ(m_frame->LiveViewerCount(), 1);
    EXPECT_EQ(hallViewer->pos(), Page()->mapToGlobal(MarkPixel(hall)));
    ASSERT_TRUE(WaitFor([&] { return Viewer("Lobby", 1) == hallViewer && hallViewer->FramesShown() > 3; }));
    QTest::mouseClick(Page(), Qt::RightButton, {}, MarkPixel(*Mark("Gate", 0)) + QPoint(3, 3));
    ASSERT_NE(Viewer("Gate", 0), nullptr);
    Shot("05-viewers-from-marks");

    // With the pop-up box ticked, motion on the other marked channel recolours its mark and the
    // tree, and pops its viewer up at the mark.
    QCheckBox* popup = m_frame->DvrListPage()->PopupBox();
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(6, popup->height() / 2));
    ASSERT_TRUE(popup->isChecked());
    EXPECT_EQ(lobby.SendEvent(kMotion, 2), 1);
    ASSERT_TRUE(WaitFor(
        [&] { return Viewer("Lobby", 2) && MarkState("Lobby", 2) == 3 && ChannelState("Lobby", 2) == 3; }));
    EXPECT_EQ(m_frame->LiveViewerCount(), 3);
    // The mark is near the screen's bottom-right corner: the viewer is moved into that corner, so
    // that all of it can be seen.
    const QRect screenArea = Viewer("Lobby", 2)->screen()->availableGeometry();
    const QPoint markCorner = Page()->mapToGlobal(MarkPixel(*Mark("Lobby", 2)));
    ASSERT_FALSE(screenArea.contains(QRect(markCorner, Viewer("Lobby", 2)->frameGeometry().size())));
    EXPECT_EQ(Viewer("Lobby", 2)->frameGeometry().bottomRight(), screenArea.bottomRight());
    ASSERT_TRUE(WaitFor([&] { return Viewer("Lobby", 2) && Viewer("Lobby", 2)->FramesShown() > 3; }));
    Shot("06-motion-pop-up");

    // The motion ends: mark and tree are normal again and the popped-up viewer closes; the
    // operator's stay.
    EXPECT_EQ(lobby.SendEvent(kMotionClear, 2), 1);
    ASSERT_TRUE(WaitFor(
        [&] { return !Viewer("Lobby", 2) && MarkState("Lobby", 2) == 2 && ChannelState("Lobby", 2) == 2; }));
    EXPECT_EQ(m_frame->LiveViewerCount(), 2);
    EXPECT_EQ(Viewer("Lobby", 1), hallViewer);
    Shot("07-motion-cleared");

    // The DVR's link breaks and stays down for a while: its viewers close, its item shows
    // disconnected without channels; the other DVR and its viewer are untouched.
    lobby.SetAcceptMode(sim::AcceptMode::Refuse);
    EXPECT_GT(lobby.DropConnections(sim::ConnectionKind::Any), 0);
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Lobby") == kDisconnected; }));
    EXPECT_TRUE(ChannelNames("Lobby").isEmpty());
    EXPECT_EQ(Viewer("Lobby", 1), nullptr);
    EXPECT_EQ(m_frame->LiveViewerCount(), 1);
    EXPECT_NE(Viewer("Gate", 0), nullptr);
    EXPECT_EQ(DvrImage("Gate"), kLoggedIn);
    Shot("08-link-broken");

    // It comes back by itself, with its channels shown once: they are listed in the same step
    // that shows it logged in.
    lobby.SetAcceptMode(sim::AcceptMode::Normal);
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Lobby") == kLoggedIn; }, 30s));
    EXPECT_EQ(ChannelNames("Lobby"), lobbyConfig.channelNames);
    EXPECT_EQ(TreeNames(), QStringList({"Lobby", "Gate"}));
    ExpandDvr("Lobby");
    Shot("09-back-again");

    // Disabled in the address manager: it leaves the tree, and the other stays logged in.
    operatorui::CameraManager(m_modal, *m_frame, [&](CDlgAddressManager& manager) {
        operatorui::ToggleAddress(manager, "Lobby");
        ClickControl(&manager, res::IDC_ADDRESS_CLOSE);
    });
    EXPECT_EQ(TreeNames(), QStringList({"Gate"}));
    EXPECT_EQ(m_frame->FindDvrByName("Lobby"), nullptr);
    EXPECT_EQ(DvrImage("Gate"), kLoggedIn);
    EXPECT_NE(Viewer("Gate", 0), nullptr);
    EXPECT_TRUE(WaitFor([&] { return lobby.SessionCount(sim::ConnectionKind::Any, false) == 0; }));
    EXPECT_EQ(config::ReadInt(config::IniFile::Address, "Lobby", "ENABLED", 1), 0);
    EXPECT_EQ(config::ReadInt(config::IniFile::Address, "Gate", "ENABLED", 0), 1);
    Shot("10-dvr-disabled");
}

} // namespace
