/*
 * Sets up a test site: simulated DVRs kept in m_dvrs, their sections written into the address
 * book, and a main frame built from that book. Tests start DVRs with LoggedInDvr, create the
 * frame, then wait on the tree through WaitLoggedIn. The query helpers read the frame's DVR tree
 * and viewer list, and give -1, null or an empty list when there is no frame or no item.
 */
#include "SiteFixture.h"

#include "config/IniFile.h"
#include "config/IniStore.h"
#include "dvrlist/CDlgDVRList.h"
#include "video/CDlgLiveViewer.h"

#include <QTreeWidget>

// The frame is closed and destroyed before any DVR is stopped, so it is already gone while its
// DVRs still run.
SiteFixture::~SiteFixture()
{
    if (m_frame) {
        m_frame->close();
        m_frame.reset();
    }
    for (auto& dvr : m_dvrs)
        dvr->Stop();
}

sim::SimDvr& SiteFixture::StartDvr(sim::SimDvrConfig config)
{
    // Each DVR is held by unique_ptr, so a returned reference stays valid when later pushes
    // reallocate the vector.
    m_dvrs.push_back(std::make_unique<sim::SimDvr>(std::move(config)));
    // A failed start is only a non-fatal failure; the reference is returned anyway.
    EXPECT_TRUE(m_dvrs.back()->Start());
    return *m_dvrs.back();
}

void SiteFixture::WriteSection(const QString& name, const sim::SimDvr& dvr, bool enabled)
{
    const sim::SimDvrConfig config = dvr.Config();
    WriteSection(name, QString::fromLatin1(config.bindAddress), dvr.CommandPort(),
                 QString::fromLatin1(config.userAccount), QString::fromLatin1(config.userPassword), enabled);
}

void SiteFixture::WriteSection(const QString& name, const QString& address, int port, const QString& account,
                               const QString& password, bool enabled)
{
    using config::IniFile;
    // The folders are made first, then each key is written on its own; ENABLED is stored as "1" or
    // "0".
    config::EnsureFolders();
    config::WriteText(IniFile::Address, name, "ENABLED", enabled ? "1" : "0");
    config::WriteText(IniFile::Address, name, "IP", address);
    config::WriteText(IniFile::Address, name, "PORT", QString::number(port));
    config::WriteText(IniFile::Address, name, "DESCRIPTION", "test");
    config::WriteText(IniFile::Address, name, "ACCOUNT", account);
    config::WriteText(IniFile::Address, name, "PASSWORD", password);
}

void SiteFixture::SetEnabled(const QString& name, bool enabled)
{
    // Rewrites only the ENABLED key of the section and leaves its other keys as they are.
    config::WriteText(config::IniFile::Address, name, "ENABLED", enabled ? "1" : "0");
}

CMainFrame& SiteFixture::CreateFrame(std::chrono::milliseconds dvrCheck)
{
    m_frame = std::make_unique<CMainFrame>();
    // Set before Create is called.
    m_frame->SetDvrCheckInterval(dvrCheck);
    EXPECT_TRUE(m_frame->Create());
    m_frame->show();
    return *m_frame;
}

QTreeWidgetItem* SiteFixture::DvrItem(const QString& name) const
{
    return m_frame ? m_frame->DvrListPage()->FindDvrItemByName(name) : nullptr;
}

int SiteFixture::DvrImage(const QString& name) const
{
    const QTreeWidgetItem* item = DvrItem(name);
    return item ? CDlgDVRList::ItemImage(item) : -1;
}

QStringList SiteFixture::ChannelNames(const QString& name) const
{
    QStringList names;
    if (const QTreeWidgetItem* item = DvrItem(name))
        for (int i = 0; i < item->childCount(); ++i)
            names << item->child(i)->text(0);
    return names;
}

QList<int> SiteFixture::ChannelImages(const QString& name) const
{
    QList<int> images;
    if (const QTreeWidgetItem* item = DvrItem(name))
        for (int i = 0; i < item->childCount(); ++i)
            images << CDlgDVRList::ItemImage(item->child(i));
    return images;
}

sim::SimDvr& SiteFixture::LoggedInDvr(const QString& name, sim::SimDvrConfig config)
{
    // The name is forced into the config, so the simulated DVR and its address book section carry
    // the same name.
    config.name = name;
    sim::SimDvr& dvr = StartDvr(config);
    WriteSection(name, dvr);
    return dvr;
}

void SiteFixture::WaitLoggedIn(const QStringList& names)
{
    // The ASSERT returns at the first DVR that does not log in within WaitFor's 15 seconds. With
    // {"Lobby", "Gate"}, a Lobby timeout means Gate is never waited for, so callers must check
    // HasFatalFailure.
    for (const QString& name : names)
        ASSERT_TRUE(WaitFor([&] { return DvrImage(name) == CDlgDVRList::kImageLoggedIn; }))
            << name.toStdString();
}

bool SiteFixture::HasRecord(const QString& name) const
{
    const QTreeWidgetItem* item = DvrItem(name);
    // An item with no record attached gives false, just as a missing item does.
    return item && CDlgDVRList::ItemRecord(item) != nullptr;
}

CDlgLiveViewer* SiteFixture::Viewer(const QString& dvr, int channel) const
{
    if (!m_frame)
        return nullptr;
    // Returns the first match in the frame's viewer list.
    for (CDlgLiveViewer* viewer : m_frame->LiveViewers())
        if (viewer->DvrName() == dvr && viewer->Channel() == channel)
            return viewer;
    return nullptr;
}
