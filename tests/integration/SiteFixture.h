#pragma once

#include "app/CMainFrame.h"
#include "sim/SimDvr.h"
#include "tests/common/TestSupport.h"

#include <QList>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class CDlgLiveViewer;
class QTreeWidgetItem;

// A working directory with an address book, simulated DVRs on loopback and a main frame
// that connects to them.
class SiteFixture : public ::testing::Test
{
protected:
    ~SiteFixture() override;

    // Starts a simulated DVR with the given configuration (ports are picked by the system).
    sim::SimDvr& StartDvr(sim::SimDvrConfig config = {});
    // Writes the DVR's address book section, enabled, with its ports and accounts.
    void WriteSection(const QString& name, const sim::SimDvr& dvr, bool enabled = true);
    void WriteSection(const QString& name, const QString& address, int port, const QString& account,
                      const QString& password, bool enabled = true);
    void SetEnabled(const QString& name, bool enabled);

    // Creates the main frame with a short reconnection tick and lets it connect.
    CMainFrame& CreateFrame(std::chrono::milliseconds dvrCheck = std::chrono::milliseconds(300));

    // The tree as the operator sees it.
    QTreeWidgetItem* DvrItem(const QString& name) const;
    int DvrImage(const QString& name) const; // -1 when there is no item
    QStringList ChannelNames(const QString& name) const;
    QList<int> ChannelImages(const QString& name) const;
    bool HasRecord(const QString& name) const;
    // The listed viewer of that DVR channel, or null.
    CDlgLiveViewer* Viewer(const QString& dvr, int channel) const;

    // A DVR started and written into the address book under its name (it logs in once the
    // frame runs), and the wait until the tree shows each named DVR logged in.
    sim::SimDvr& LoggedInDvr(const QString& name, sim::SimDvrConfig config = {});
    void WaitLoggedIn(const QStringList& names);

    bool WaitFor(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(15))
    {
        return testsupport::WaitFor(done, limit);
    }

    testsupport::ScopedWorkDir m_workDir;
    std::vector<std::unique_ptr<sim::SimDvr>> m_dvrs;
    std::unique_ptr<CMainFrame> m_frame;
};
