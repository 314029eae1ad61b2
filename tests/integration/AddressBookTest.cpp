#include "OperatorUi.h"
#include "SiteFixture.h"
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "dvrlist/CDlgAddressInfo.h"
#include "dvrlist/CDlgAddressManager.h"
#include "dvrlist/CDlgDVRList.h"
#include "emap/CDlgMapViewer.h"
#include "emap/CMainView.h"
#include "platform/Dialogs.h"
#include "protocol/DvrConnectInfo.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"
#include "tests/common/ModalDriver.h"
#include "tests/viewer/ViewerTestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using config::IniFile;
using sim::ConnectionKind;
using testsupport::ClickControl;

namespace {

constexpr int kLoggedIn = CDlgDVRList::kImageLoggedIn;
constexpr int kDisconnected = CDlgDVRList::kImageDisconnected;

// The operator keeps the address book through the Camera Manager command only.
class AddressBook : public SiteFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config::EnsureFolders());
        ASSERT_TRUE(viewertest::PutBackBmp());
    }

    void TearDown() override
    {
        EXPECT_EQ(m_modal.Mishandled(), 0);
        EXPECT_TRUE(m_dialogs.Messages().empty()) << m_dialogs.Messages().front().text.toStdString();
    }

    static QByteArray AddressBytes()
    {
        QFile in(config::IniPath(IniFile::Address));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    platform::DialogScript m_dialogs;
    testsupport::ModalDriver m_modal;
};

TEST_F(AddressBook, ADvrAddedInTheManagerAppearsInTheTreeAndLogsIn)
{
    testsupport::Watchdog watchdog(60s);
    sim::SimDvrConfig config;
    config.channelNames = QStringList{"Door", "Hall"};
    config.channelCount = 2;
    sim::SimDvr& dvr = StartDvr(config);
    CreateFrame(10s);
    EXPECT_TRUE(operatorui::TreeNames(*m_frame).isEmpty());

    operatorui::CameraManager(m_modal, *m_frame, [&](CDlgAddressManager& manager) {
        operatorui::AddAddress(m_modal, manager, "Lobby", dvr);
        ASSERT_EQ(manager.List()->topLevelItemCount(), 1);
        EXPECT_EQ(manager.List()->topLevelItem(0)->checkState(0), Qt::Checked);
        ClickControl(&manager, res::IDC_ADDRESS_CLOSE);
    });
    EXPECT_EQ(operatorui::TreeNames(*m_frame), QStringList({"Lobby"}));
    ASSERT_TRUE(WaitFor([&] { return DvrImage("Lobby") == kLoggedIn; }));
    EXPECT_EQ(ChannelNames("Lobby"), QStringList({"Door", "Hall"}));
    EXPECT_TRUE(dvr.WaitForSessions(ConnectionKind::Event, 1));
    EXPECT_EQ(config::ReadText(IniFile::Address, "Lobby", "PORT"), QString::number(dvr.CommandPort()));
}

// Unticked DVRs leave the tree whatever their connection: the connected one with its viewers, the
// one whose link failed and the one the operator holds down with their items. Ticked again, they
// come back and connect, the held one too.
TEST_F(AddressBook, UntickedDvrsLeaveTheTreeWhateverTheirConnection)
{
    testsupport::Watchdog watchdog(90s);
    sim::SimDvr& lobby = StartDvr();
    sim::SimDvrConfig refusing;
    refusing.acceptMode = sim::AcceptMode::Refuse;
    sim::SimDvr& yard = StartDvr(refusing);
    sim::SimDvr& gate = StartDvr();
    CreateFrame(10s); // no reconnection attempt during the test

    operatorui::CameraManager(m_modal, *m_frame, [&](CDlgAddressManager& manager) {
        operatorui::AddAddress(m_modal, manager, "Lobby", lobby);
        operatorui::AddAddress(m_modal, manager, "Yard", yard);
        operatorui::AddAddress(m_modal, manager, "Gate", gate);
        ClickControl(&manager, res::IDC_ADDRESS_CLOSE);
    });
    ASSERT_TRUE(WaitFor([&] {
        return DvrImage("Lobby") == kLoggedIn && DvrImage("Yard") == kDisconnected &&
               DvrImage("Gate") == kLoggedIn;
    }));
    m_frame->OpenLiveViewer("Lobby", 0, QPoint(10, 10));
    m_frame->OpenLiveViewer("Lobby", 2, QPoint(40, 10));
    ASSERT_EQ(m_frame->LiveViewerCount(), 2);
    ASSERT_TRUE(lobby.WaitForSessions(ConnectionKind::Live, 1));
    m_frame->DisconnectDvr("Gate");
    ASSERT_EQ(DvrImage("Gate"), CDlgDVRList::kImageHeld);

    operatorui::CameraManager(m_modal, *m_frame, [&](CDlgAddressManager& manager) {
        operatorui::ToggleAddress(manager, "Lobby");
        operatorui::ToggleAddress(manager, "Yard");
        operatorui::ToggleAddress(manager, "Gate");
        ClickControl(&manager, res::IDC_ADDRESS_CLOSE);
    });
    EXPECT_EQ(m_frame->LiveViewerCount(), 0);
    EXPECT_TRUE(operatorui::TreeNames(*m_frame).isEmpty())
        << operatorui::TreeNames(*m_frame).join(' ').toStdString();
    EXPECT_TRUE(m_frame->Dvrs().empty());
    for (const char* name : {"Lobby", "Yard", "Gate"})
        EXPECT_EQ(config::ReadInt(IniFile::Address, name, "ENABLED", 1), 0) << name;
    EXPECT_TRUE(WaitFor([&] { return lobby.SessionCount(ConnectionKind::Any, false) == 0; }));

    // Ticked again: they come back, and connect.
    yard.SetAcceptMode(sim::AcceptMode::Normal);
    operatorui::CameraManager(m_modal, *m_frame, [&](CDlgAddressManager& manager) {
        operatorui::ToggleAddress(manager, "Lobby");
        operatorui::ToggleAddress(manager, "Yard");
        operatorui::ToggleAddress(manager, "Gate");
        ClickControl(&manager, res::IDC_ADDRESS_CLOSE);
    });
    ASSERT_TRUE(WaitFor([&] {
        return DvrImage("Lobby") == kLoggedIn && DvrImage("Yard") == kLoggedIn &&
               DvrImage("Gate") == kLoggedIn;
    }));
    EXPECT_EQ(operatorui::TreeNames(*m_frame), QStringList({"Lobby", "Yard", "Gate"}));
}

// Files written by the original program on a Korean system: the names read back, match between
// the files, the tree and the map, and an edit leaves the other entries' bytes alone.
TEST_F(AddressBook, AKoreanBookFromTheOriginalPlatformShowsAndMatchesItsNames)
{
    testsupport::Watchdog watchdog(60s);
    const QString gate = QStringLiteral("정문");
    const QString parking = QStringLiteral("주차장");
    const QString floor = QStringLiteral("1층");
    sim::SimDvrConfig config;
    config.channelNames = QStringList{"현관", "복도"};
    config.channelCount = 2;
    config.utf16Names = true;
    sim::SimDvr& dvr = StartDvr(config);

    auto fixture = [](const char* name) {
        QFile in(testsupport::DataPath(QStringLiteral("config/") + QLatin1String(name)));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << name;
        return in.readAll();
    };
    QByteArray book = fixture("address_cp949.ini");
    book.replace("@PORT@", QByteArray::number(dvr.CommandPort()));
    const auto put = [](IniFile file, const QByteArray& bytes) {
        QFile out(config::IniPath(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    };
    put(IniFile::Address, book);
    put(IniFile::Camera, fixture("camera_cp949.ini"));
    QImage plan(200, 150, QImage::Format_RGB32);
    plan.fill(Qt::white);
    ASSERT_TRUE(plan.save(config::MapsFolder() + QStringLiteral("/floor.bmp")));
    config::WriteText(IniFile::Map, floor, "ENABLED", "1");
    config::WriteText(IniFile::Map, floor, "IMAGE", "floor.bmp");
    config::WriteText(IniFile::Map, floor, "DESCRIPTION", "ground floor");

    CreateFrame(10s);
    // Lobby is disabled; the parking DVR is enabled but has nobody listening.
    EXPECT_EQ(operatorui::TreeNames(*m_frame), QStringList({gate, parking}));
    ASSERT_TRUE(WaitFor([&] { return DvrImage(gate) == kLoggedIn; }));
    ASSERT_TRUE(dvr.WaitForSessions(ConnectionKind::Event, 1));
    EXPECT_EQ(ChannelNames(gate), QStringList({"현관", "복도"}));

    // The marks' keys find the DVR by its name: the gate's mark took its channel's name and state
    // when it logged in.
    const std::vector<CameraMark>& marks = m_frame->MainView()->Page()->Marks();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].dvrName, gate);
    EXPECT_EQ(marks[0].title, "현관");
    EXPECT_EQ(marks[0].state, 2); // normal
    EXPECT_EQ(marks[1].dvrName, parking);
    EXPECT_EQ(marks[1].channel, 3);
    EXPECT_TRUE(marks[1].title.isEmpty()); // no record: shown disconnected
    EXPECT_EQ(marks[1].state, 1);

    // The operator edits the parking DVR's description in Korean.
    operatorui::CameraManager(m_modal, *m_frame, [&](CDlgAddressManager& manager) {
        const QTreeWidget* list = manager.List();
        ASSERT_EQ(list->topLevelItemCount(), 3);
        EXPECT_EQ(list->topLevelItem(0)->text(0), gate);
        EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("지하 주차장"));
        EXPECT_EQ(list->topLevelItem(2)->checkState(0), Qt::Unchecked);
        const QRect row = list->visualItemRect(list->topLevelItem(operatorui::AddressRow(manager, parking)));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 10, row.center().y()));
        ASSERT_EQ(manager.SelectionMark(), 1);
        m_modal.Expect<CDlgAddressInfo>([&](CDlgAddressInfo& info) {
            EXPECT_EQ(res::FindControl<QLineEdit>(&info, res::IDC_ADDRESS_INFO_ACCOUNT)->text(), "관리자");
            res::FindControl<QLineEdit>(&info, res::IDC_ADDRESS_INFO_DESCRIPTION)->setText("후문");
            ClickControl(&info, res::IDC_ADDRESS_INFO_OK);
        });
        ClickControl(&manager, res::IDC_ADDRESS_EDIT);
        ClickControl(&manager, res::IDC_ADDRESS_CLOSE);
    });
    // One line changed, in the book's own code page ("후문" is C8C4 B9AE); every other byte as it was.
    QByteArray expected = book;
    const QByteArray before = "DESCRIPTION=\xc1\xf6\xc7\xcf \xc1\xd6\xc2\xf7\xc0\xe5\r\n";
    ASSERT_NE(expected.indexOf(before), -1);
    expected.replace(expected.indexOf(before), before.size(), "DESCRIPTION=\xc8\xc4\xb9\xae\r\n");
    EXPECT_EQ(AddressBytes(), expected);
    // The gate is still enabled under its Korean name: applying the book kept it.
    EXPECT_TRUE(HasRecord(gate));
    EXPECT_EQ(DvrImage(gate), kLoggedIn);
    EXPECT_EQ(dvr.AcceptedCount(), 2); // its command and event connections, never made again
}

} // namespace
