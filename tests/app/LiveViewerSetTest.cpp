// The live viewers on their own: real viewers on the offscreen platform, fed by records the
// fleet holds without connecting them (no live port yet, so no thread feeds them).
#include "app/LiveViewerSet.h"

#include "app/DvrFleet.h"
#include "app/IDvrFleetListener.h"
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "platform/Dialogs.h"
#include "protocol/DvrConnectInfo.h"
#include "protocol/IDvrOwner.h"
#include "tests/common/TestSupport.h"
#include "tests/viewer/ViewerTestSupport.h"
#include "video/CDlgLiveViewer.h"

#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class NoOwner : public IDvrOwner
{
public:
    void QueueDvrEvent(const _DVR_EVENT_DATA&) override {}
    void OnDvrEvent(_DVR_CONNECT_INFO*, int, int) override {}
    void OnDvrLost(_DVR_CONNECT_INFO*) override {}
};

class NoListener : public IDvrFleetListener
{
public:
    void OnDvrAdded(_DVR_CONNECT_INFO*) override {}
    void OnDvrLoggedIn(_DVR_CONNECT_INFO*) override {}
    void OnDvrClosing(_DVR_CONNECT_INFO*) override {}
    void OnDvrDisconnected(_DVR_CONNECT_INFO*) override {}
    void OnDvrRemoved(_DVR_CONNECT_INFO*) override {}
    QString NextDisconnectedDvr(const QString&, const std::function<bool(const QString&)>&) override
    {
        return {};
    }
};

class LiveViewerSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(viewertest::PutBackBmp());
        config::EnsureFolders();
    }

    static void WriteSection(const QString& name, int port)
    {
        config::WriteText(config::IniFile::Address, name, "IP", "127.0.0.1");
        config::WriteText(config::IniFile::Address, name, "PORT", QString::number(port));
    }
    // A record of the section, listed in the fleet as a connected DVR's would be.
    _DVR_CONNECT_INFO* Record(DvrFleet& fleet, const QString& name, int port)
    {
        WriteSection(name, port);
        auto* record = new _DVR_CONNECT_INFO(&m_owner, "admin", "1234", "127.0.0.1", port);
        record->SetDvrName(name);
        fleet.AddDvr(record);
        return record;
    }
    // Opens the record's channel in a viewer of its own; null when none opened.
    static CDlgLiveViewer* OpenViewer(LiveViewerSet& viewers, const _DVR_CONNECT_INFO* record, int channel)
    {
        const int before = viewers.LiveViewerCount();
        viewers.OpenLiveViewer(record->DvrName(), channel, QPoint(10, 10), false);
        if (viewers.LiveViewerCount() != before + 1)
            return nullptr;
        CDlgLiveViewer* viewer = viewers.LiveViewers().back();
        EXPECT_EQ(record->Viewer(channel), static_cast<IFrameSink*>(viewer));
        return viewer;
    }

    testsupport::ScopedWorkDir m_workDir;
    platform::DialogScript m_dialogs;
    NoOwner m_owner;
    NoListener m_listener;
    QWidget m_window;
};

// However a viewer goes, it is first taken from every record's slot that feeds it, also from a
// record whose teardown has begun (no longer found by its DVR's name) or whose section now
// names another address; only then is it deleted. The operator's close box deletes it once its
// own close event is over.
TEST_F(LiveViewerSetTest, AViewerThatGoesLeavesNoRecordFeedingIt)
{
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    enum class Change
    {
        TeardownBegun,
        AddressEdited
    };
    enum class Close
    {
        ByName,
        CloseBox,
        CloseAll
    };
    for (const Change change : {Change::TeardownBegun, Change::AddressEdited}) {
        for (const Close close : {Close::ByName, Close::CloseBox, Close::CloseAll}) {
            SCOPED_TRACE(testing::Message() << "change " << int(change) << ", close " << int(close));
            DvrFleet fleet(m_owner, m_listener, &m_window);
            LiveViewerSet viewers(fleet, &m_window);
            _DVR_CONNECT_INFO* record = Record(fleet, "Gate", 7001);
            const QPointer<CDlgLiveViewer> viewer = OpenViewer(viewers, record, 2);
            ASSERT_FALSE(viewer.isNull());
            ASSERT_NE(record->Live(), nullptr);

            if (change == Change::TeardownBegun)
                record->DetachOwner();
            else
                WriteSection("Gate", 7002);
            switch (close) {
            case Close::ByName:
                viewers.CloseLiveViewer("Gate", 2);
                break;
            case Close::CloseBox:
                viewer->close();
                EXPECT_FALSE(viewer.isNull()) << "deleted inside its own close event";
                EXPECT_FALSE(viewer->isVisible());
                break;
            case Close::CloseAll:
                viewers.CloseAllLiveViewers();
                break;
            }
            EXPECT_EQ(viewers.LiveViewerCount(), 0);
            EXPECT_EQ(record->Viewer(2), nullptr);
            EXPECT_EQ(record->Live(), nullptr) << "the live connection went with its last channel";
            EXPECT_TRUE(testsupport::WaitFor([&] { return viewer.isNull(); }));
        }
    }
    EXPECT_TRUE(m_dialogs.Messages().empty());
}

// The window is going: a viewer asked for now (by the operator or by an event served while
// the records go) opens nothing and shows no box; the open ones stay until they are deleted.
TEST_F(LiveViewerSetTest, OnceStoppedNothingOpensAndTheOpenViewersStayUntilDeleted)
{
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    DvrFleet fleet(m_owner, m_listener, &m_window);
    LiveViewerSet viewers(fleet, &m_window);
    _DVR_CONNECT_INFO* record = Record(fleet, "Gate", 7001);
    const QPointer<CDlgLiveViewer> open = OpenViewer(viewers, record, 0);
    ASSERT_FALSE(open.isNull());

    viewers.StopOpening();
    viewers.OpenLiveViewer("Gate", 1, QPoint(0, 0), false);
    viewers.OpenLiveViewer("Gate", 2, QPoint(0, 0), true);
    EXPECT_EQ(viewers.LiveViewerCount(), 1);
    EXPECT_EQ(record->Viewer(1), nullptr);
    EXPECT_EQ(record->Viewer(2), nullptr);
    EXPECT_FALSE(open.isNull());

    viewers.DeleteAll();
    EXPECT_EQ(viewers.LiveViewerCount(), 0);
    EXPECT_TRUE(open.isNull());
    EXPECT_EQ(record->Viewer(0), nullptr);
    EXPECT_TRUE(m_dialogs.Messages().empty());
}

} // namespace
