/*
 * Tests the page's tree of DVRs and their channels, driving CDlgDVRList only through its public
 * calls on records built by MakeRecord. Each test gets a fresh work folder and page, and reads
 * results back through item texts, ItemImage, ItemRecord and the Find calls. The tests cover how a
 * DVR moves from logging in to logged in, disconnected or held down, and how reconnecting reuses
 * its item. They also check the wrap-around search for disconnected DVRs, that calls from other
 * threads land on the UI thread, and how removal of disabled DVRs is driven by ini/address.ini
 * through a recording host. A rendering test saves a screenshot and finds each state's strip
 * picture in its row.
 */
#include "dvrlist/CDlgDVRList.h"
#include "dvrlist/IDvrListHost.h"
#include "protocol/ChannelFlags.h"
#include "protocol/DvrConnectInfo.h"
#include "protocol/Payloads.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"
#include "res/ResourcePaths.h"
#include "tests/common/TestSupport.h"

#include <QCheckBox>
#include <QPainter>
#include <QThread>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A record that never connects: enough for the tree, which reads names, counts and flags.
std::unique_ptr<_DVR_CONNECT_INFO> MakeRecord(const QString& name, const QStringList& channels = {},
                                              std::uint32_t maskA = 0, std::uint32_t maskB = 0)
{
    // The record gets a null first argument and a loopback address, and the tests only hand it to
    // the page, never connect it.
    auto record = std::make_unique<_DVR_CONNECT_INFO>(nullptr, "admin", "1234", "127.0.0.1", 1);
    record->SetDvrName(name);
    if (!channels.isEmpty()) {
        protocol::ChannelInfoContent content;
        content.maskA = maskA;
        content.maskB = maskB;
        content.names = channels;
        // Channel info is built into a payload and parsed back, so the record takes it through
        // ApplyChannelInfo like any parsed channel info; each mask bit n stands for channel n.
        const auto payload = protocol::BuildChannelInfo(content);
        const auto info = protocol::ParseChannelInfo(payload.data(), payload.size());
        record->ApplyChannelInfo(*info);
    }
    return record;
}

// Collects the column-0 texts of the direct children in tree order; an item with no children gives
// an empty list.
QStringList ChildTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// Collects the image indexes of the direct children in tree order, read the way the page reads
// them.
QList<int> ChildImages(const QTreeWidgetItem* item)
{
    QList<int> images;
    for (int i = 0; i < item->childCount(); ++i)
        images << CDlgDVRList::ItemImage(item->child(i));
    return images;
}

class DvrTreeTest : public ::testing::Test
{
protected:
    // Members are constructed in declaration order, so the work folder exists before the page is
    // made and is removed only after the page is gone.
    testsupport::ScopedWorkDir m_workDir;
    CDlgDVRList m_page;
};

TEST_F(DvrTreeTest, ADvrGoesFromLoggingInToLoggedInWithItsChannels)
{
    // Mask A 0x2 sets bit 1 and mask B 0x1 sets bit 0, so channel 1 is in mask A and channel 0
    // only in mask B; channel 2 is in neither.
    auto record = MakeRecord("Gate", {"Front", "Yard", "Back"}, /*maskA*/ 0x2, /*maskB*/ 0x1);
    m_page.AddDvrItem(record.get());
    QTreeWidgetItem* item = m_page.FindDvrItem(record.get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(0), "Gate");
    // Until its channels are shown, a DVR item shows the logging-in picture and has no children.
    EXPECT_EQ(CDlgDVRList::ItemImage(item), CDlgDVRList::kImageLoggingIn);
    EXPECT_EQ(item->childCount(), 0);

    // The event flag is added before ShowDvrChannels, and the channel pictures are chosen from the
    // flags at that point: channel 2 gets state 4, picture 3 + 4.
    record->AddChannelFlags(2, protocol::kFlagEvent10);
    m_page.ShowDvrChannels(record.get());
    EXPECT_EQ(CDlgDVRList::ItemImage(item), CDlgDVRList::kImageLoggedIn);
    EXPECT_EQ(ChildTexts(item), QStringList({"Front", "Yard", "Back"}));
    // Channel 0 in mask B only: state 0; channel 1 in mask A: state 1; channel 2 with an event.
    EXPECT_EQ(ChildImages(item), QList<int>({3 + 0, 3 + 1, 3 + 4}));
    // Only the DVR item carries its record; channel items give null.
    EXPECT_EQ(CDlgDVRList::ItemRecord(item), record.get());
    EXPECT_EQ(CDlgDVRList::ItemRecord(item->child(1)), nullptr);
}

TEST_F(DvrTreeTest, ChannelImagesFollowEvents)
{
    auto record = MakeRecord("Gate", {"A", "B"}, 0x0, 0x0);
    m_page.AddDvrItem(record.get());
    m_page.ShowDvrChannels(record.get());
    m_page.SetChannelImage(record.get(), 1, 3 + 3);
    m_page.SetChannelImage(record.get(), 5, 3 + 7); // no such channel item: nothing
    m_page.SetChannelImage(nullptr, 0, 3 + 7);
    // With both masks 0, channel 0 keeps state 2, picture 5; only channel 1 took the new picture,
    // and the calls for channel 5 and a null record changed nothing.
    EXPECT_EQ(ChildImages(m_page.FindDvrItem(record.get())), QList<int>({3 + 2, 3 + 3}));
}

TEST_F(DvrTreeTest, DisconnectAndReconnectShowTheChannelsOnce)
{
    auto first = MakeRecord("Gate", {"A", "B"});
    m_page.AddDvrItem(first.get());
    m_page.ShowDvrChannels(first.get());
    // Disconnecting drops the channel items and the record link but keeps the item under its name,
    // so it is found by name from here on.
    m_page.SetDvrDisconnected(first.get());
    QTreeWidgetItem* item = m_page.FindDvrItemByName("Gate");
    EXPECT_EQ(item->childCount(), 0);
    EXPECT_EQ(CDlgDVRList::ItemRecord(item), nullptr);
    EXPECT_EQ(CDlgDVRList::ItemImage(item), CDlgDVRList::kImageDisconnected);
    EXPECT_EQ(m_page.GetFirstDisconnectedDvrName(), "Gate");

    // The same DVR comes back with a new record: it keeps its item and picture until its
    // channels arrive.
    auto second = MakeRecord("Gate", {"A", "B"});
    // A new record with the same name takes over the existing item instead of adding a row. The
    // item no longer counts as disconnected, yet keeps the cross until ShowDvrChannels.
    m_page.AddDvrItem(second.get());
    EXPECT_EQ(m_page.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(m_page.FindDvrItem(second.get()), item);
    EXPECT_EQ(CDlgDVRList::ItemImage(item), CDlgDVRList::kImageDisconnected);
    EXPECT_TRUE(m_page.GetFirstDisconnectedDvrName().isEmpty());
    m_page.ShowDvrChannels(second.get());
    EXPECT_EQ(ChildTexts(item), QStringList({"A", "B"}));
    // A repeated channel list replaces the channel items instead of adding them again.
    m_page.ShowDvrChannels(second.get());
    EXPECT_EQ(ChildTexts(item), QStringList({"A", "B"}));
}

TEST_F(DvrTreeTest, NamesAreComparedExactly)
{
    auto upper = MakeRecord("Gate");
    auto lower = MakeRecord("gate");
    m_page.AddDvrItem(upper.get());
    m_page.AddDvrItem(lower.get());
    // Names differing only in case make two items, and a lookup in a third spelling finds neither.
    EXPECT_EQ(m_page.Tree()->topLevelItemCount(), 2);
    EXPECT_NE(m_page.FindDvrItemByName("gate"), m_page.FindDvrItemByName("Gate"));
    EXPECT_EQ(m_page.FindDvrItemByName("GATE"), nullptr);
}

TEST_F(DvrTreeTest, RemoveDvrItemTakesTheItemWithItsChannels)
{
    auto record = MakeRecord("Gate", {"A"});
    m_page.AddDvrItem(record.get());
    m_page.ShowDvrChannels(record.get());
    // Removing the DVR takes its channel child with it, leaving no top-level items.
    m_page.RemoveDvrItem(record.get());
    EXPECT_EQ(m_page.Tree()->topLevelItemCount(), 0);
    m_page.RemoveDvrItem(record.get()); // gone already: nothing
}

TEST_F(DvrTreeTest, NextDisconnectedDvrGoesOnAfterTheLastOneAndWrapsAround)
{
    std::vector<std::unique_ptr<_DVR_CONNECT_INFO>> records;
    for (const char* name : {"A", "B", "C", "D"}) {
        records.push_back(MakeRecord(name));
        m_page.AddDvrItem(records.back().get());
    }
    // A, B and D are disconnected; C stays logging in and is never returned.
    for (int i : {0, 1, 3})
        m_page.SetDvrDisconnected(records[i].get());
    const auto any = [](const QString&) {
        return true;
    };
    // Traced: an empty start gives the first disconnected item, A. After B comes D because C is
    // skipped, and after D the search wraps to A. An unknown name starts from the top, a filter
    // rejecting B turns A into D, and a filter rejecting all gives an empty name.
    EXPECT_EQ(m_page.GetNextDisconnectedDvrName("", any), "A");
    EXPECT_EQ(m_page.GetNextDisconnectedDvrName("A", any), "B");
    EXPECT_EQ(m_page.GetNextDisconnectedDvrName("B", any), "D");
    EXPECT_EQ(m_page.GetNextDisconnectedDvrName("D", any), "A");
    EXPECT_EQ(m_page.GetNextDisconnectedDvrName("gone", any), "A");
    EXPECT_EQ(m_page.GetNextDisconnectedDvrName("A", [](const QString& n) { return n != "B"; }), "D");
    EXPECT_TRUE(m_page.GetNextDisconnectedDvrName("A", [](const QString&) { return false; }).isEmpty());
}

TEST_F(DvrTreeTest, OperationsFromOtherThreadsRunOnTheUiThread)
{
    auto record = MakeRecord("Gate", {"A", "B"});
    m_page.AddDvrItem(record.get());
    // Every change of the tree's items, noted on the thread that makes it.
    std::mutex mutex;
    // The mutex guards changes and threads, since note runs on whichever thread emits the model
    // signal.
    QStringList changes;
    std::vector<QThread*> threads;
    const auto note = [&](const char* change) {
        const std::lock_guard lock(mutex);
        changes << change;
        threads.push_back(QThread::currentThread());
    };
    {
        // The connections end with context at the closing brace. Signals the page may emit while
        // the fixture is torn down then never reach note after its captured locals are gone.
        QObject context;
        const QAbstractItemModel* model = m_page.Tree()->model();
        // A direct connection runs note on the emitting thread, so threads records where each
        // model change actually happened.
        QObject::connect(
            model, &QAbstractItemModel::rowsInserted, &context, [&] { note("inserted"); },
            Qt::DirectConnection);
        QObject::connect(
            model, &QAbstractItemModel::dataChanged, &context, [&] { note("changed"); },
            Qt::DirectConnection);
        QObject::connect(
            model, &QAbstractItemModel::rowsRemoved, &context, [&] { note("removed"); },
            Qt::DirectConnection);
        std::atomic<bool> done{false};
        QString first;
        // The worker calls the page from a thread that is not the page's, and needs the result of
        // GetFirstDisconnectedDvrName back before going on.
        std::thread worker([&] {
            m_page.ShowDvrChannels(record.get());
            m_page.SetChannelImage(record.get(), 0, 3 + 6);
            // Read before the disconnect: an empty name shows the calls took effect in the order
            // the worker made them.
            first = m_page.GetFirstDisconnectedDvrName();
            m_page.SetDvrDisconnected(record.get());
            done = true;
        });
        // The main thread waits through WaitFor before joining, rather than blocking in join while
        // the worker's calls need the page's thread.
        ASSERT_TRUE(testsupport::WaitFor([&] { return done.load(); }));
        worker.join();
        EXPECT_TRUE(first.isEmpty());
    }
    EXPECT_EQ(CDlgDVRList::ItemImage(m_page.FindDvrItemByName("Gate")), CDlgDVRList::kImageDisconnected);
    for (const char* change : {"inserted", "changed", "removed"})
        EXPECT_TRUE(changes.contains(change)) << change;
    // Every inserted, changed and removed signal came from the page's thread, not the worker.
    for (QThread* thread : threads)
        EXPECT_EQ(thread, m_page.thread());
}

TEST_F(DvrTreeTest, CheckBoxesStartUncheckedAndOnlyThePopupBoxShows)
{
    // A fixed 200 x 300 page gives the geometry checks below fixed numbers.
    m_page.resize(200, 300);
    m_page.show();
    auto* keep = res::FindControl<QCheckBox>(&m_page, res::IDC_KEEP_MAP_ASPECT);
    auto* popup = res::FindControl<QCheckBox>(&m_page, res::IDC_POPUP_ON_EVENT);
    ASSERT_TRUE(keep && popup);
    EXPECT_EQ(keep->text(), "Keep Map Aspect Ratio");
    EXPECT_EQ(popup->text(), "Popup Live Viewer on Event");
    EXPECT_FALSE(keep->isChecked());
    EXPECT_FALSE(popup->isChecked());
    EXPECT_FALSE(keep->isVisible());
    EXPECT_TRUE(popup->isVisible());
    EXPECT_FALSE(m_page.PopupOnEvent());
    popup->click();
    EXPECT_TRUE(m_page.PopupOnEvent());

    // The tree fills the page above an 18-pixel strip; the box sits on the bottom edge.
    EXPECT_EQ(m_page.Tree()->geometry(), QRect(1, 1, 198, 282));
    // For a page 300 high the box's bottom is the last row, 299, and it spans the same left edge 1
    // and width 198 as the tree.
    EXPECT_EQ(popup->geometry().bottom(), 299);
    EXPECT_EQ(popup->geometry().left(), 1);
    EXPECT_EQ(popup->geometry().width(), 198);
    // The hidden keep box sits exactly where the popup box is.
    EXPECT_EQ(keep->geometry(), popup->geometry());
}

// Records each host call as kind:name text in calls, and answers IsDvrHeld from held. page must be
// set wherever the page may call DropDvr, which removes the item through it.
class RecordingHost : public IDvrListHost
{
public:
    void OnDvrClosed(_DVR_CONNECT_INFO* record) override { calls << "closed:" + record->DvrName(); }
    void DropDvr(_DVR_CONNECT_INFO* record, bool removeItem) override
    {
        // removeItem is promoted to int, so it is written as 0 or 1.
        calls << "drop:" + record->DvrName() + ":" + QString::number(removeItem);
        page->RemoveDvrItem(record);
    }
    void DisposeDvr(_DVR_CONNECT_INFO* record) override { calls << "dispose:" + record->DvrName(); }
    bool IsDvrHeld(const QString& name) const override { return held.contains(name); }
    CDlgDVRList* page = nullptr;
    QStringList calls;
    QStringList held;
};

// A DVR the operator holds down shows its own picture, not the failed link's, and says so; it
// shows logging in once it is connected again, where a failed one keeps its cross until its
// channels arrive.
TEST_F(DvrTreeTest, ADvrHeldDownShowsApartFromAFailedOne)
{
    RecordingHost host;
    m_page.SetHost(&host);
    auto held = MakeRecord("Held", {"A"});
    auto failed = MakeRecord("Failed", {"A"});
    for (auto* record : {held.get(), failed.get()}) {
        m_page.AddDvrItem(record);
        m_page.ShowDvrChannels(record);
    }
    // Held is listed only after the channels are shown and before the disconnect, since the page
    // asks IsDvrHeld when the DVR goes down.
    host.held = QStringList{"Held"};
    m_page.SetDvrDisconnected(held.get());
    m_page.SetDvrDisconnected(failed.get());
    QTreeWidgetItem* heldItem = m_page.FindDvrItemByName("Held");
    QTreeWidgetItem* failedItem = m_page.FindDvrItemByName("Failed");
    EXPECT_EQ(CDlgDVRList::ItemImage(heldItem), CDlgDVRList::kImageHeld);
    EXPECT_EQ(CDlgDVRList::ItemImage(failedItem), CDlgDVRList::kImageDisconnected);
    EXPECT_EQ(heldItem->childCount(), 0);
    EXPECT_TRUE(heldItem->toolTip(0).contains("Disconnected by the operator"));
    EXPECT_FALSE(failedItem->toolTip(0).contains("operator"));

    // With the hold cleared, re-adding the held DVR switches it to logging in and clears its
    // tooltip, while the failed one keeps its cross.
    host.held.clear();
    auto heldAgain = MakeRecord("Held", {"A"});
    auto failedAgain = MakeRecord("Failed", {"A"});
    m_page.AddDvrItem(heldAgain.get());
    m_page.AddDvrItem(failedAgain.get());
    EXPECT_EQ(CDlgDVRList::ItemImage(heldItem), CDlgDVRList::kImageLoggingIn);
    EXPECT_EQ(CDlgDVRList::ItemImage(failedItem), CDlgDVRList::kImageDisconnected);
    EXPECT_TRUE(heldItem->toolTip(0).isEmpty());
    // The host is a local that dies before the fixture's page, so it is unhooked first.
    m_page.SetHost(nullptr);
}

// Connected DVRs no longer enabled are dropped through the host; disconnected or held ones
// have nothing to drop and their items simply go. Enabled ones stay in every state.
TEST_F(DvrTreeTest, RemoveDisabledDvrsTakesEveryDvrNoLongerEnabled)
{
    // In the work folder: On, Down and StillHeld are enabled; Off, Idle and Held are disabled;
    // Missing has a section without ENABLED; Deleted and Gone have no section.
    QFile::remove("ini/address.ini");
    QDir().mkpath("ini");
    QFile file("ini/address.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[On]\nENABLED=1\n[Off]\nENABLED=0\n[Missing]\nIP=1.2.3.4\n[Idle]\nENABLED=0\n"
               "[Down]\nENABLED=1\n[Held]\nENABLED=0\n[StillHeld]\nENABLED=1\n");
    file.close();

    RecordingHost host;
    // With page set, each DropDvr also removes the item from the tree.
    host.page = &m_page;
    host.held = QStringList{"Held", "StillHeld"};
    m_page.SetHost(&host);
    std::vector<std::unique_ptr<_DVR_CONNECT_INFO>> records;
    for (const char* name :
         {"On", "Off", "Missing", "Idle", "Deleted", "Down", "Gone", "Held", "StillHeld"}) {
        records.push_back(MakeRecord(name));
        m_page.AddDvrItem(records.back().get());
        // Idle and the DVRs after Deleted have lost their records: a failed link, or held down.
        if (records.size() == 4 || records.size() >= 6)
            m_page.SetDvrDisconnected(records.back().get());
    }
    // Only connected DVRs that are not enabled reach the host: Off, Missing (no ENABLED counts as
    // off) and Deleted (no section). Each gets closed, drop with removeItem 1, then dispose, in
    // tree order. Idle, Gone and Held lose their items without any host call.
    m_page.RemoveDisabledDvrs();
    EXPECT_EQ(host.calls,
              QStringList({"closed:Off", "drop:Off:1", "dispose:Off", "closed:Missing", "drop:Missing:1",
                           "dispose:Missing", "closed:Deleted", "drop:Deleted:1", "dispose:Deleted"}));
    const struct
    {
        const char* name;
        int image; // -1: no item
    } cases[] = {{"On", CDlgDVRList::kImageLoggingIn},
                 {"Off", -1},
                 {"Missing", -1},
                 {"Idle", -1},
                 {"Deleted", -1},
                 {"Down", CDlgDVRList::kImageDisconnected},
                 {"Gone", -1},
                 {"Held", -1},
                 {"StillHeld", CDlgDVRList::kImageHeld}};
    for (const auto& c : cases) {
        const QTreeWidgetItem* item = m_page.FindDvrItemByName(c.name);
        EXPECT_EQ(item ? CDlgDVRList::ItemImage(item) : -1, c.image) << c.name;
    }
    // The three left are On, Down and StillHeld.
    EXPECT_EQ(m_page.Tree()->topLevelItemCount(), 3);
    m_page.SetHost(nullptr);
}

// Whether the row of the picture shows the strip picture somewhere along it (magenta pixels,
// drawn transparent, are not compared).
bool RowShows(const QImage& shot, const QRect& row, const QImage& picture)
{
    // Tries the picture at each offset where it fits wholly inside row; QRect's right and bottom
    // are inclusive, hence the + 1.
    for (int top = row.top(); top + picture.height() <= row.bottom() + 1; ++top) {
        for (int left = row.left(); left + picture.width() <= row.right() + 1; ++left) {
            bool same = true;
            for (int y = 0; same && y < picture.height(); ++y) {
                for (int x = 0; same && x < picture.width(); ++x) {
                    const QRgb want = picture.pixel(x, y);
                    // Magenta pixels are skipped, so any background shows through them.
                    if (want == qRgb(255, 0, 255))
                        continue;
                    // A picture pixel falling outside the shot counts as a mismatch.
                    same = shot.rect().contains(left + x, top + y) && shot.pixel(left + x, top + y) == want;
                }
            }
            if (same)
                return true;
        }
    }
    return false;
}

// The pictures as the strips hold them: DVR states 0 to 2, channel states 3 to 10, then the held
// DVR's 11.
QList<QImage> StripPictures()
{
    QList<QImage> pictures;
    for (const char* path : {res::kDvrStatePictures, res::kChannelStatePictures, res::kDvrHeldPicture}) {
        // Converted to RGB32 like the shot, so pixel values compare directly.
        const QImage strip = QImage(QString::fromLatin1(path)).convertToFormat(QImage::Format_RGB32);
        // Each strip is cut into 22-pixel-wide pictures, left to right; a 66-wide strip gives
        // three, and a trailing part narrower than 22 is dropped.
        for (int x = 0; x + 22 <= strip.width(); x += 22)
            pictures << strip.copy(x, 0, 22, strip.height());
    }
    return pictures;
}

TEST_F(DvrTreeTest, RendersEveryStateToAnArtifact)
{
    auto loggedIn = MakeRecord(
        "Lobby DVR", {"Entrance", "Lift", "Stairs", "Desk", "Car park", "Loading", "Roof", "Corridor"}, 0x02,
        0x01);
    // Channels 2 to 7 get 0x04, 0x08, 0x10, 0x20, 0x40 and 0x80 in turn, one bit each, giving
    // pictures 3 + 2 to 3 + 7.
    for (int channel = 2; channel < 8; ++channel)
        loggedIn->AddChannelFlags(channel, std::uint32_t{0x04} << (channel - 2));
    auto loggingIn = MakeRecord("Warehouse DVR");
    auto disconnected = MakeRecord("Gate DVR", {"Gate"});
    auto held = MakeRecord("Yard DVR", {"Yard"});
    for (auto* record : {loggedIn.get(), loggingIn.get(), disconnected.get(), held.get()})
        m_page.AddDvrItem(record);
    m_page.ShowDvrChannels(loggedIn.get());
    m_page.ShowDvrChannels(disconnected.get());
    m_page.SetDvrDisconnected(disconnected.get());
    RecordingHost host;
    host.held = QStringList{"Yard DVR"};
    // The host is set only around the held DVR's disconnect, so Gate DVR gets the plain
    // disconnected picture.
    m_page.SetHost(&host);
    m_page.SetDvrDisconnected(held.get());
    m_page.SetHost(nullptr);
    // Expanding shows the channel rows so they appear in the shot.
    m_page.Tree()->expandAll();
    m_page.resize(220, 320);
    m_page.show();
    const QImage shot =
        testsupport::SaveWidgetPng(&m_page, "dvr-tree.png").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(m_page.Images().size(), CDlgDVRList::kImageCount);

    const QList<QImage> pictures = StripPictures();
    ASSERT_EQ(pictures.size(), CDlgDVRList::kImageCount);
    // All pictures differ, so a match in a row identifies exactly one state.
    for (int i = 0; i < pictures.size(); ++i)
        for (int j = i + 1; j < pictures.size(); ++j)
            ASSERT_NE(pictures[i], pictures[j]) << i << " " << j;
    // Each row shows the picture of its state: the DVR logged in, its channels 0 (mask B only),
    // 1 (mask A) and 2 to 7 with one event bit each (0x04 takes no part: state 2), then the
    // DVR logging in, the one disconnected and the one held down.
    const QTreeWidget* tree = m_page.Tree();
    const QTreeWidgetItem* lobby = m_page.FindDvrItem(loggedIn.get());
    const struct
    {
        const QTreeWidgetItem* item;
        int picture;
    } rows[] = {
        {lobby, 0},
        {lobby->child(0), 3 + 0},
        {lobby->child(1), 3 + 1},
        {lobby->child(2), 3 + 2},
        {lobby->child(3), 3 + 3},
        {lobby->child(4), 3 + 4},
        {lobby->child(5), 3 + 5},
        {lobby->child(6), 3 + 6},
        {lobby->child(7), 3 + 7},
        {m_page.FindDvrItem(loggingIn.get()), 1},
        {m_page.FindDvrItemByName("Gate DVR"), 2},
        {m_page.FindDvrItemByName("Yard DVR"), 11},
    };
    for (const auto& row : rows) {
        ASSERT_NE(row.item, nullptr);
        // visualItemRect is in viewport coordinates; it is mapped to page coordinates to index the
        // screenshot of the page.
        const QRect rect = tree->visualItemRect(row.item);
        const QRect onPage(tree->viewport()->mapTo(&m_page, rect.topLeft()), rect.size());
        EXPECT_TRUE(RowShows(shot, onPage, pictures[row.picture]))
            << row.item->text(0).toStdString() << " picture " << row.picture;
    }
}

} // namespace
