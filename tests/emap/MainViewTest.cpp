// Mouse events go through the window, as the operator's do, so the drag's grab counts.
#define QTEST_QPA_MOUSE_HANDLING
#include "MapTestSupport.h"
#include "config/CameraMarks.h"
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "dvrlist/CDlgDVRList.h"
#include "emap/CDlgMapViewer.h"
#include "emap/CMainView.h"
#include "emap/MapGeometry.h"
#include "platform/Dialogs.h"
#include "protocol/ChannelFlags.h"
#include "protocol/DvrConnectInfo.h"
#include "protocol/Payloads.h"
#include "tests/common/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <QWheelEvent>
#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using maptest::FakeMapHost;

QStringList TabTexts(const CMainView& view)
{
    QStringList texts;
    for (int i = 0; i < view.Tabs()->count(); ++i)
        texts << view.Tabs()->tabText(i);
    return texts;
}

QByteArray IniBytes(config::IniFile file)
{
    QFile ini(config::IniPath(file));
    return ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
}

// Adds lines to the end of an INI file as an editor would.
void AppendLines(config::IniFile file, const char* lines)
{
    QFile ini(config::IniPath(file));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ASSERT_EQ(ini.write(lines), qint64(qstrlen(lines)));
}

class MainViewTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(config::EnsureFolders()); }

    testsupport::ScopedWorkDir m_workDir;
    FakeMapHost m_host;
};

TEST_F(MainViewTest, OneTabPerEnabledMapInFileOrderAndThePageBelowTheStrip)
{
    maptest::WriteMap(QStringLiteral("Lobby"), QStringLiteral("lobby.bmp"), maptest::PlanImage(80, 60));
    maptest::WriteMap(QStringLiteral("Cellar"), QStringLiteral("cellar.bmp"), QImage(), false);
    maptest::WriteMap(QStringLiteral("Attic"), QStringLiteral("attic.bmp"), maptest::PlanImage(40, 30));
    CMainView view(&m_host);
    view.resize(500, 400);
    view.show();
    EXPECT_EQ(TabTexts(view), QStringList({"Lobby", "Attic"}));
    EXPECT_EQ(view.CurrentMapName(), QStringLiteral("Lobby"));
    EXPECT_EQ(view.Page()->MapName(), QStringLiteral("Lobby"));
    EXPECT_EQ(view.Page()->MapBitmap().size(), QSize(80, 60));
    const int strip = view.Tabs()->height();
    EXPECT_GT(strip, 10);
    EXPECT_EQ(view.Page()->geometry(), QRect(0, strip, 500, 400 - strip));

    // Another tab: every viewer goes first, then that map is shown. An event served while
    // they close finds no mark of the old map, so it reopens nothing.
    maptest::WriteMark(QStringLiteral("Lobby"), QStringLiteral("Gate"), 1, 500, 500);
    view.ReloadMarks();
    ASSERT_EQ(view.Page()->Marks().size(), 1u);
    m_host.popup = true;
    QString mapWhileClosing;
    m_host.dvrs[QStringLiteral("Gate")] = {{0, protocol::kFlagEvent08}, {}};
    bool shownWhileClosing = false;
    m_host.whileClosingAll = [&] {
        mapWhileClosing = view.Page()->MapName();
        shownWhileClosing = maptest::ShowEvent(view, QStringLiteral("Gate"), 1);
    };
    view.Tabs()->setCurrentIndex(1);
    m_host.whileClosingAll = nullptr;
    EXPECT_TRUE(shownWhileClosing);
    EXPECT_TRUE(m_host.opened.empty());
    EXPECT_EQ(m_host.closeAllCount, 1);
    EXPECT_EQ(mapWhileClosing, QStringLiteral("Lobby")); // the viewers go before the new map comes
    EXPECT_EQ(view.Page()->MapName(), QStringLiteral("Attic"));
    EXPECT_EQ(view.Page()->MapBitmap().size(), QSize(40, 30));

    // Rebuilt: the first enabled map again, without closing viewers; the image file is read anew.
    maptest::WriteMap(QStringLiteral("Lobby"), QStringLiteral("lobby.bmp"), maptest::PlanImage(20, 10));
    view.RebuildTabs();
    EXPECT_EQ(m_host.closeAllCount, 1);
    EXPECT_EQ(view.CurrentMapName(), QStringLiteral("Lobby"));
    EXPECT_EQ(view.Page()->MapBitmap().size(), QSize(20, 10));

    // No enabled map: no tab, no bitmap, no mark; the page still starts below the strip.
    config::WriteText(config::IniFile::Map, QStringLiteral("Lobby"), QStringLiteral("ENABLED"),
                      QStringLiteral("0"));
    config::WriteText(config::IniFile::Map, QStringLiteral("Attic"), QStringLiteral("ENABLED"),
                      QStringLiteral("0"));
    // Hand-made sections without a name: the store never writes one, so they come only from an
    // editor. With no tab there is no map, and neither is taken for one.
    AppendLines(config::IniFile::Map, "[]\nENABLED=0\nIMAGE=lobby.bmp\n");
    AppendLines(config::IniFile::Camera, "[]\nGate|1=500|500|-1|-1\n");
    ASSERT_EQ(config::ReadSection(config::IniFile::Camera, QString()),
              QStringList({QStringLiteral("Gate|1=500|500|-1|-1")}));
    ASSERT_EQ(config::ReadText(config::IniFile::Map, QString(), QStringLiteral("IMAGE")), "lobby.bmp");
    view.RebuildTabs();
    EXPECT_EQ(view.Tabs()->count(), 0);
    EXPECT_EQ(view.CurrentMapName(), QString());
    EXPECT_TRUE(view.Page()->MapBitmap().isNull());
    EXPECT_TRUE(view.Page()->Marks().empty());
    EXPECT_EQ(view.Page()->geometry(), QRect(0, strip, 500, 400 - strip));
}

TEST_F(MainViewTest, LongMapNamesAreLookedUpByTheirFirst63Characters)
{
    const QString longName = QString(70, QLatin1Char('m'));
    maptest::WriteMap(longName, QStringLiteral("long.bmp"), maptest::PlanImage(20, 20));
    maptest::WriteMark(longName.left(63), QStringLiteral("Gate"), 1, 500, 500);
    CMainView view(&m_host);
    EXPECT_EQ(view.Tabs()->tabText(0), longName);
    EXPECT_EQ(view.CurrentMapName(), longName.left(63));
    EXPECT_TRUE(view.Page()->MapBitmap().isNull());
    ASSERT_EQ(view.Page()->Marks().size(), 1u);
}

TEST_F(MainViewTest, MarksAreReadInFileOrderWithTheStatesOfTheirChannels)
{
    maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), maptest::PlanImage(40, 30));
    const QString lines[] = {
        QStringLiteral("Gate|0=100|100|-1|-1"),
        QStringLiteral("Gate|3=200|300|-1|-1"),
        QStringLiteral("Gate|03=900|900|-1|-1"), // the same channel again: the first wins
        QStringLiteral("gate|1=400|400|-1|-1"),  // case differs: no record of that name
        QStringLiteral("Ghost|2=500|500|-1|-1"),
        QStringLiteral("Gate=600|600|-1|-1"),
        QStringLiteral("Gate|20=700|700|-1|-1"), // beyond the record's channels
        QStringLiteral("Gate|5=10|20"),          // too few fields: skipped
        // Numbers beyond an int are held at its ends, and so drawn far off the page.
        QStringLiteral("Gate|99999999999=99999999999|-99999999999|-1|-1"),
        QStringLiteral("Far|-99999999999=2147483647|-2147483648|-1|-1"),
    };
    QString text = QStringLiteral("[Hall]\n");
    for (const QString& line : lines)
        text += line + QLatin1Char('\n');
    QFile file(config::IniPath(config::IniFile::Camera));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();

    m_host.dvrs[QStringLiteral("Gate")] = {
        {protocol::kFlagMaskB, 0, 0, protocol::kFlagEvent08},
        {QStringLiteral("Front"), QStringLiteral("Yard"), QString(), QStringLiteral("Back")}};
    CMainView view(&m_host);
    struct Want
    {
        const char* dvr;
        int channel;
        int x;
        int y;
        const char* title;
        int state;
    };
    const Want want[] = {
        {"Gate", 0, 100, 100, "Front", 0},
        {"Gate", 3, 200, 300, "Back", 3},
        {"gate", 1, 400, 400, "", 1},
        {"Ghost", 2, 500, 500, "", 1},
        {"Gate", 20, 700, 700, "", 1},
        {"Gate", INT_MAX, INT_MAX, INT_MIN, "", 1},
        {"Far", INT_MIN, INT_MAX, INT_MIN, "", 1},
    };
    const auto& marks = view.Page()->Marks();
    ASSERT_EQ(marks.size(), std::size(want));
    for (std::size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].dvrName, QString::fromLatin1(want[i].dvr)) << i;
        EXPECT_EQ(marks[i].channel, want[i].channel) << i;
        EXPECT_EQ(QPoint(marks[i].x, marks[i].y), QPoint(want[i].x, want[i].y)) << i;
        EXPECT_EQ(marks[i].title, QString::fromLatin1(want[i].title)) << i;
        EXPECT_EQ(marks[i].state, want[i].state) << i;
    }
    // Every mark drawn, the far ones too: their icon and caption offsets and the caption's
    // channel number must not overflow (the sanitizer build stops on that). Wider and taller
    // than 1000 pixels, so the largest thousandths are beyond an int in pixels.
    view.resize(1200, 1100);
    CDlgMapViewer* page = view.Page();
    const QImage all = page->grab().toImage();
    // The far marks leave no pixel on the page: it looks as it does with the near marks alone,
    // and those are drawn where they belong.
    page->ClearMarks();
    for (const Want& w : want) {
        if (w.x >= 0 && w.x <= 1000 && w.y >= 0 && w.y <= 1000)
            page->AddMark(QString::fromLatin1(w.dvr), w.channel, QString::fromLatin1(w.title), w.state, w.x,
                          w.y);
    }
    ASSERT_EQ(page->Marks().size(), 5u);
    EXPECT_EQ(all, page->grab().toImage());
    const QPoint front = emap::PerMilleToPixels(QPoint(100, 100), page->size());
    EXPECT_TRUE(maptest::ShowsIcon(all, front - QPoint(22, 20), maptest::MarkIcon(0)));
}

TEST_F(MainViewTest, TheWheelOverTheTabStripChangesNoTab)
{
    maptest::WriteMap(QStringLiteral("Lobby"), QStringLiteral("lobby.bmp"), maptest::PlanImage(20, 20));
    maptest::WriteMap(QStringLiteral("Attic"), QStringLiteral("attic.bmp"), maptest::PlanImage(20, 20));
    maptest::WriteMap(QStringLiteral("Cellar"), QStringLiteral("cellar.bmp"), maptest::PlanImage(20, 20));
    CMainView view(&m_host);
    view.resize(500, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.Tabs()->setCurrentIndex(1);
    ASSERT_EQ(m_host.closeAllCount, 1);
    const QPoint at = view.Tabs()->tabRect(1).center();
    for (const int delta : {-120, 120, -360, 360}) {
        QWheelEvent wheel(at, view.Tabs()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.Tabs(), &wheel);
        EXPECT_EQ(view.Tabs()->currentIndex(), 1) << delta;
        EXPECT_EQ(view.CurrentMapName(), QStringLiteral("Attic")) << delta;
    }
    EXPECT_EQ(m_host.closeAllCount, 1);
}

// A map's name is its tab's text as typed: an ampersand is shown, not taken for a shortcut key
// (Alt+D would change the map, which closes every live viewer).
TEST_F(MainViewTest, AnAmpersandInAMapNameIsShownOnItsTabAndMakesNoShortcut)
{
    const QString names[] = {QStringLiteral("Lobby"), QStringLiteral("R&D"), QStringLiteral("&Yard"),
                             QStringLiteral("Tom && Jerry"), QStringLiteral("Dock&")};
    for (int i = 0; i < int(std::size(names)); ++i)
        maptest::WriteMap(names[i], QStringLiteral("map%1.bmp").arg(i), maptest::PlanImage(20 + i, 20));
    CMainView view(&m_host);
    view.resize(600, 400);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    // What the tab shows, as the tab bar tells assistive tools.
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(view.Tabs());
    ASSERT_NE(strip, nullptr);
    for (int i = 0; i < int(std::size(names)); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        ASSERT_NE(strip->child(i), nullptr);
        EXPECT_EQ(strip->child(i)->text(QAccessible::Name), names[i]);
    }

    for (const Qt::Key key : {Qt::Key_D, Qt::Key_Y, Qt::Key_J, Qt::Key_R}) {
        QTest::keyClick(&view, key, Qt::AltModifier);
        EXPECT_EQ(view.Tabs()->currentIndex(), 0) << key;
    }
    EXPECT_EQ(m_host.closeAllCount, 0);

    // Picked with the mouse, each map is found by its name.
    for (int i = 1; i < int(std::size(names)); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        QTest::mouseClick(view.Tabs(), Qt::LeftButton, {}, view.Tabs()->tabRect(i).center());
        EXPECT_EQ(view.CurrentMapName(), names[i]);
        EXPECT_EQ(view.Page()->MapName(), names[i]);
        EXPECT_EQ(view.Page()->MapBitmap().size(), QSize(20 + i, 20));
    }
    testsupport::SaveWidgetPng(view.Tabs(), QStringLiteral("map-tabs-ampersand.png"));
}

TEST_F(MainViewTest, AChannelsFlagWordPicksTheIconOfItsMark)
{
    using namespace protocol;
    struct Case
    {
        std::uint32_t flags;
        int state;
    };
    const Case cases[] = {
        {0, 2},
        {kFlagMissing, 2},
        {kFlagMaskB, 0},
        {kFlagMaskA | kFlagMaskB | kFlagEvent10, 1},
        {kFlagMaskB | kFlagEvent10, 0},
        {kFlagEvent10 | kFlagEvent08, 4},
        {kFlagEvent08 | kFlagEvent20, 3},
        {kFlagEvent20 | kFlagEvent40, 5},
        {kFlagEvent40 | kFlagEvent80, 6},
        {kFlagEvent80, 7},
    };
    maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), QImage());
    maptest::WriteMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 0, 500, 500);
    CMainView view(&m_host);
    view.resize(400, 330);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (const Case& c : cases) {
        m_host.dvrs[QStringLiteral("Gate")] = {{c.flags}, {QStringLiteral("Front")}};
        view.ReloadMarks();
        ASSERT_EQ(view.Page()->Marks().size(), 1u);
        EXPECT_EQ(view.Page()->Marks()[0].state, c.state) << c.flags;
        const QPoint centre(view.Page()->width() / 2, view.Page()->height() / 2);
        EXPECT_TRUE(maptest::ShowsIcon(view.Page()->grab().toImage(), centre - QPoint(22, 20),
                                       maptest::MarkIcon(c.state)))
            << c.flags;
    }
}

// A DVR event's change, shown at the view's next frame, takes the state the channel's flag word
// gives and asks the mark's viewer for it only with pop-ups ticked, each time it comes.
TEST_F(MainViewTest, EventStatesRecolourTheMarkAndPopUpOnlyWhenAskedFor)
{
    using namespace protocol;
    maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), QImage());
    maptest::WriteMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 3, 250, 500);
    m_host.dvrs[QStringLiteral("Gate")] = {{0, 0, 0, 0}, {}};
    CMainView view(&m_host);
    view.resize(400, 330);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.Page()->Marks().size(), 1u);
    ASSERT_EQ(view.Page()->Marks()[0].state, 2);
    struct Case
    {
        bool popup;
        std::uint32_t flags;
        int state;
        int opened;
        int closed;
    };
    const Case cases[] = {
        {false, kFlagEvent08, 3, 0, 0},
        {false, 0, 2, 0, 0},
        {true, kFlagMaskA | kFlagMaskB, 1, 0, 0},
        {true, 0, 2, 0, 1},
        {true, kFlagEvent08, 3, 1, 0},
        {true, kFlagMaskB, 0, 1, 0},
        {true, kFlagEvent10, 4, 1, 0},
        {true, kFlagEvent20, 5, 1, 0},
        {true, kFlagEvent40, 6, 1, 0},
        {true, kFlagEvent80, 7, 1, 0},
        {true, kFlagEvent80, 7, 1, 0}, // the same state again asks again
    };
    CDlgMapViewer* page = view.Page();
    for (const Case& c : cases) {
        m_host.opened.clear();
        m_host.closed.clear();
        m_host.popup = c.popup;
        m_host.dvrs[QStringLiteral("Gate")].flags[3] = c.flags;
        ASSERT_TRUE(maptest::ShowEvent(view, QStringLiteral("Gate"), 3));
        EXPECT_EQ(page->Marks()[0].state, c.state);
        EXPECT_TRUE(maptest::ShowsIcon(page->grab().toImage(),
                                       emap::PerMilleToPixels({250, 500}, page->size()) - QPoint(22, 20),
                                       maptest::MarkIcon(c.state)))
            << c.state;
        ASSERT_EQ(static_cast<int>(m_host.opened.size()), c.opened) << c.popup << " " << c.state;
        ASSERT_EQ(static_cast<int>(m_host.closed.size()), c.closed) << c.popup << " " << c.state;
        if (c.opened) {
            EXPECT_EQ(m_host.opened[0].point, emap::PerMilleToPixels({250, 500}, page->size()));
            EXPECT_TRUE(m_host.opened[0].byEvent);
            EXPECT_EQ(m_host.opened[0].channel, 3);
        }
    }
    // No mark of that channel (names compare exactly): nothing changes, nothing opens.
    m_host.opened.clear();
    m_host.dvrs[QStringLiteral("gate")] = {{0, 0, 0, kFlagEvent10}, {}};
    m_host.dvrs[QStringLiteral("Gate")].flags[2] = kFlagEvent10;
    ASSERT_TRUE(maptest::ShowEvent(view, QStringLiteral("gate"), 3));
    ASSERT_TRUE(maptest::ShowEvent(view, QStringLiteral("Gate"), 2));
    EXPECT_EQ(page->Marks()[0].state, 7);
    EXPECT_TRUE(m_host.opened.empty());
}

// A change queued from a receive thread is shown, and the viewer asked for, on the UI thread.
TEST_F(MainViewTest, AChangeQueuedFromAnotherThreadIsShownOnTheUiThread)
{
    struct ThreadHost : FakeMapHost
    {
        void OpenViewerAtMark(const QString& dvrName, int channel, QPoint point, bool byEvent) override
        {
            onUi = QThread::currentThread() == qApp->thread();
            FakeMapHost::OpenViewerAtMark(dvrName, channel, point, byEvent);
        }
        bool onUi = false;
    } host;
    host.popup = true;
    host.dvrs[QStringLiteral("Gate")] = {{0, 0, 0, 0}, {}};
    maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), QImage());
    maptest::WriteMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 3, 250, 500);
    CMainView view(&host);
    ASSERT_EQ(view.Page()->Marks().size(), 1u);
    host.dvrs[QStringLiteral("Gate")].flags[3] = protocol::kFlagEvent20;
    std::thread receive([&] { view.QueueChannelChange(QStringLiteral("Gate"), 3); });
    receive.join();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !host.opened.empty(); }));
    EXPECT_EQ(view.Page()->Marks()[0].state, 5);
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_TRUE(host.onUi);
}

// The DVR list beside the map, as in the main window: channels are dragged from its tree.
class ChannelDragTest : public MainViewTest
{
protected:
    void SetUp() override
    {
        MainViewTest::SetUp();
        maptest::WriteMap(QStringLiteral("Hall"), QStringLiteral("hall.bmp"), maptest::PlanImage(300, 200));
        m_record = std::make_unique<_DVR_CONNECT_INFO>(nullptr, "admin", "1234", "127.0.0.1", 1);
        m_record->SetDvrName(QStringLiteral("Gate"));
        protocol::ChannelInfoContent content;
        content.names = {QStringLiteral("Front"), QStringLiteral("Yard"), QStringLiteral("Back"),
                         QStringLiteral("Door")};
        const auto payload = protocol::BuildChannelInfo(content);
        m_record->ApplyChannelInfo(*protocol::ParseChannelInfo(payload.data(), payload.size()));

        m_window.resize(700, 420);
        auto* layout = new QHBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_list = new CDlgDVRList;
        m_list->setFixedWidth(200);
        m_view = new CMainView(&m_host);
        layout->addWidget(m_list);
        layout->addWidget(m_view);
        m_host.list = m_list;
        m_list->SetChannelDropTarget(m_view);
        m_list->AddDvrItem(m_record.get());
        m_list->ShowDvrChannels(m_record.get());
        m_list->Tree()->expandAll();
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        // An even-sized page, so its centre is exactly half way.
        ASSERT_EQ(m_view->Page()->width() % 2, 0);
        if (m_view->Page()->height() % 2)
            m_window.resize(700, 421);
        ASSERT_EQ(m_view->Page()->height() % 2, 0);
    }

    // Presses on the item and moves far enough for a drag to begin.
    void StartDrag(QTreeWidgetItem* item)
    {
        QWidget* viewport = m_list->Tree()->viewport();
        const QPoint at = m_list->Tree()->visualItemRect(item).center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        QTest::mouseMove(viewport, at + QPoint(4, 0));
        QTest::mouseMove(viewport, at + QPoint(20, 0));
    }

    QTreeWidgetItem* DvrItem() const { return m_list->Tree()->topLevelItem(0); }

    std::unique_ptr<_DVR_CONNECT_INFO> m_record;
    QWidget m_window;
    CDlgDVRList* m_list = nullptr;
    CMainView* m_view = nullptr;
};

TEST_F(ChannelDragTest, AChannelDroppedAtThePageCentreIsWrittenAndDrawnAtOnce)
{
    CDlgMapViewer* page = m_view->Page();
    StartDrag(DvrItem()->child(3));
    EXPECT_EQ(m_list->Tree()->currentItem(), DvrItem()->child(3));
    ASSERT_TRUE(page->PendingDrop());
    EXPECT_EQ(QWidget::mouseGrabber(), page);

    // The yellow circle follows the cursor.
    for (const QPoint p : {QPoint(60, 70), QPoint(250, 90)}) {
        QTest::mouseMove(page, p);
        EXPECT_EQ(page->PendingDropPoint(), p);
        const QImage shot = page->grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(p)), QColor(255, 255, 0));
        EXPECT_EQ(QColor(shot.pixel(p + QPoint(15, 0))), QColor(255, 255, 0));
    }
    const QPoint centre(page->width() / 2, page->height() / 2);
    QTest::mouseMove(page, centre);
    QTest::mouseRelease(page, Qt::LeftButton, {}, centre);
    EXPECT_EQ(config::ReadSection(config::IniFile::Camera, QStringLiteral("Hall")),
              QStringList({QStringLiteral("Gate|3=500|500|-1|-1")}));
    EXPECT_FALSE(page->PendingDrop());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    ASSERT_EQ(page->Marks().size(), 1u);
    EXPECT_EQ(page->Marks()[0].dvrName, QStringLiteral("Gate"));
    EXPECT_EQ(page->Marks()[0].channel, 3);
    const QImage shot = page->grab().toImage();
    EXPECT_NE(QColor(shot.pixel(centre)), QColor(255, 255, 0));
    // The host holds no record of Gate: the new mark shows as disconnected.
    // The cursor is still on it: drawn hovered.
    EXPECT_TRUE(maptest::ShowsIcon(shot, centre - QPoint(20, 18), maptest::MarkIcon(1)));
}

TEST_F(ChannelDragTest, ADvrItemOrAReleaseOutsideThePageWritesNothing)
{
    CDlgMapViewer* page = m_view->Page();
    StartDrag(DvrItem());
    EXPECT_EQ(m_list->Tree()->currentItem(), DvrItem());
    EXPECT_FALSE(page->PendingDrop());
    QTest::mouseRelease(m_list->Tree()->viewport(), Qt::LeftButton, {}, QPoint(30, 10));

    // Released over the tree, then on the page's left edge: the page ends the drag, no mark.
    for (const QPoint release : {page->mapFrom(&m_window, QPoint(100, 100)), QPoint(0, 50)}) {
        StartDrag(DvrItem()->child(1));
        ASSERT_TRUE(page->PendingDrop());
        QTest::mouseMove(page, release);
        QTest::mouseRelease(page, Qt::LeftButton, {}, release);
        EXPECT_FALSE(page->PendingDrop());
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    }
    EXPECT_TRUE(config::ReadSection(config::IniFile::Camera, QStringLiteral("Hall")).isEmpty());
    EXPECT_TRUE(page->Marks().empty());
}

} // namespace

namespace {

TEST_F(ChannelDragTest, WritesNeedAChannelItemAndAChannelIndexUpTo16)
{
    // No selection, then a DVR item selected: nothing is written.
    m_list->DropChannelOnMap(QStringLiteral("Hall"), 10, 20);
    m_list->Tree()->setCurrentItem(DvrItem());
    m_list->DropChannelOnMap(QStringLiteral("Hall"), 10, 20);
    EXPECT_TRUE(config::ReadSection(config::IniFile::Camera, QStringLiteral("Hall")).isEmpty());
    // A selected channel: written, and the map reads it at once.
    m_list->Tree()->setCurrentItem(DvrItem()->child(0));
    m_list->DropChannelOnMap(QStringLiteral("Hall"), 10, 20);
    EXPECT_EQ(maptest::ReadMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 0),
              QStringLiteral("10|20|-1|-1"));
    ASSERT_EQ(m_view->Page()->Marks().size(), 1u);

    m_list->MoveCameraMark(30, 40, 16, QStringLiteral("Gate"), QStringLiteral("Hall"));
    m_list->MoveCameraMark(30, 40, 17, QStringLiteral("Gate"), QStringLiteral("Hall"));
    EXPECT_EQ(maptest::ReadMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 16),
              QStringLiteral("30|40|-1|-1"));
    EXPECT_EQ(maptest::ReadMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 17), QString());
    // A move is not read back: the page shows it already.
    EXPECT_EQ(m_view->Page()->Marks().size(), 1u);
}

} // namespace

namespace {

// A mark line whose key names its DVR only without regard to case takes the DVR's exact name when
// the mark is dropped or moved, in its place and with its line end: a DVR added to the book later
// under the key's old spelling does not take the mark over.
TEST_F(ChannelDragTest, AMarkWrittenUnderAKeyOfOtherLetterCaseTakesItsDvrsExactName)
{
    maptest::PutIni(config::IniFile::Address, "[Gate]\nENABLED=1\n");
    maptest::PutIni(config::IniFile::Camera,
                    "[Hall]\ngate|3=100|100|-1|-1\r\nGATE|1=200|200|-1|-1\nYard|0=1|1|-1|-1\n");
    m_view->ReloadMarks();
    ASSERT_EQ(m_view->Page()->Marks().size(), 3u);
    EXPECT_EQ(m_view->Page()->Marks()[0].dvrName, "Gate");

    m_list->Tree()->setCurrentItem(DvrItem()->child(3));
    m_list->DropChannelOnMap(QStringLiteral("Hall"), 500, 500);
    m_list->MoveCameraMark(300, 400, 1, QStringLiteral("Gate"), QStringLiteral("Hall"));
    EXPECT_EQ(IniBytes(config::IniFile::Camera),
              "[Hall]\nGate|3=500|500|-1|-1\r\nGate|1=300|400|-1|-1\nYard|0=1|1|-1|-1\n");

    maptest::PutIni(config::IniFile::Address, "[Gate]\nENABLED=1\n[gate]\nENABLED=1\n[GATE]\nENABLED=1\n");
    QStringList owners;
    for (const config::CameraEntry& mark : config::ReadMarks(QStringLiteral("Hall")))
        owners << mark.dvrName;
    EXPECT_EQ(owners, QStringList({"Gate", "Gate", "Yard"}));
}

// A drop or a move that camera.ini cannot take (here it may not be rewritten, as on a full disk) is
// told in a box once the mouse is up: when the box shows, the page's release that caused it is over
// and nothing holds the mouse, so the box can be clicked. The map shows the marks the file holds; the
// write goes through the host to this window's DVR list page, and another page's map is left alone.
TEST_F(ChannelDragTest, AMarkThatCannotBeWrittenIsToldAndTheMapShowsTheFile)
{
    platform::DialogScript script;
    CDlgMapViewer* page = m_view->Page();
    // What holds the mouse when the box comes up, and whether the page is still in the release
    // (its button or its drop not yet let go).
    struct AtBox
    {
        QWidget* grabber;
        bool inRelease;
    };
    std::vector<AtBox> atBox;
    script.WhileShown([&] {
        atBox.push_back({QWidget::mouseGrabber(), page->ButtonDown() || page->PendingDrop()});
    });
    CDlgDVRList otherPage;
    maptest::CountingDropTarget otherMap;
    otherPage.SetChannelDropTarget(&otherMap);

    const QString failed = QStringLiteral("Camera Mark Save Failed. Check the ini folder, please.");
    maptest::WriteMark(QStringLiteral("Hall"), QStringLiteral("Gate"), 0, 250, 250);
    m_view->ReloadMarks();
    ASSERT_EQ(page->Marks().size(), 1u);
    const QByteArray marks = IniBytes(config::IniFile::Camera);
    const QPoint mark = emap::PerMilleToPixels(QPoint(250, 250), page->size());
    const QPoint moved = emap::PerMilleToPixels(QPoint(600, 600), page->size());
    {
        testsupport::FileSizeLimit full(marks.size() - 1);
        ASSERT_TRUE(full.IsSet());
        QTest::mousePress(page, Qt::LeftButton, {}, mark);
        QTest::mouseMove(page, moved);
        QTest::mouseRelease(page, Qt::LeftButton, {}, moved);
        ASSERT_TRUE(testsupport::WaitFor([&] { return !script.Messages().empty(); }));
        EXPECT_EQ(script.Messages().back().text, failed);
        ASSERT_EQ(page->Marks().size(), 1u);
        EXPECT_EQ(QPoint(page->Marks()[0].x, page->Marks()[0].y), QPoint(250, 250));

        StartDrag(DvrItem()->child(2));
        ASSERT_TRUE(page->PendingDrop());
        ASSERT_EQ(QWidget::mouseGrabber(), page);
        QTest::mouseMove(page, moved);
        QTest::mouseRelease(page, Qt::LeftButton, {}, moved);
        ASSERT_TRUE(testsupport::WaitFor([&] { return script.Messages().size() == 2; }));
        EXPECT_EQ(script.Messages().back().text, failed);
        EXPECT_EQ(script.Messages().back().buttons, platform::MsgButtons::Ok);
        ASSERT_EQ(page->Marks().size(), 1u);
        EXPECT_EQ(page->Marks()[0].channel, 0);
    }
    EXPECT_EQ(IniBytes(config::IniFile::Camera), marks);
    ASSERT_EQ(atBox.size(), 2u);
    for (const AtBox& at : atBox) {
        EXPECT_EQ(at.grabber, nullptr);
        EXPECT_FALSE(at.inRelease);
    }
    EXPECT_EQ(otherMap.reloads, 0);
}

// A mark camera.ini refuses for its text says so plainly: a Korean DVR name cannot go into a
// Western camera.ini, and no disk is to blame.
TEST_F(ChannelDragTest, AMarkTheFilesCodePageCannotHoldIsToldAsSuch)
{
    platform::DialogScript script;
    _DVR_CONNECT_INFO korean(nullptr, "admin", "1234", "127.0.0.2", 2);
    korean.SetDvrName(QStringLiteral("정문"));
    protocol::ChannelInfoContent content;
    content.names = {QStringLiteral("Front")};
    const auto payload = protocol::BuildChannelInfo(content);
    korean.ApplyChannelInfo(*protocol::ParseChannelInfo(payload.data(), payload.size()));
    m_list->AddDvrItem(&korean);
    m_list->ShowDvrChannels(&korean);
    m_list->Tree()->expandAll();
    // Windows-1252: "Recepção".
    const QByteArray western = "[Hall]\r\nRecep\xe7\xe3o|0=100|100|-1|-1\r\n";
    maptest::PutIni(config::IniFile::Camera, western);
    m_view->ReloadMarks();
    CDlgMapViewer* page = m_view->Page();
    ASSERT_EQ(page->Marks().size(), 1u);
    ASSERT_EQ(page->Marks()[0].dvrName, QStringLiteral("Recepção"));

    StartDrag(m_list->Tree()->topLevelItem(1)->child(0));
    ASSERT_TRUE(page->PendingDrop());
    const QPoint centre(page->width() / 2, page->height() / 2);
    QTest::mouseMove(page, centre);
    QTest::mouseRelease(page, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !script.Messages().empty(); }));
    EXPECT_EQ(script.Messages().back().text,
              QStringLiteral(
                  "Camera Mark Save Failed. The DVR or map name has characters camera.ini cannot store."));
    EXPECT_EQ(IniBytes(config::IniFile::Camera), western);
    EXPECT_EQ(page->Marks().size(), 1u);
    m_list->RemoveDvrItem(&korean);
}

} // namespace
