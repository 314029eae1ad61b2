#include "CMainView.h"

#include "CDlgMapViewer.h"
#include "IMapHost.h"
#include "MapImage.h"
#include "config/CameraMarks.h"
#include "config/IniStore.h"
#include "protocol/ChannelFlags.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"

#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTabBar>

namespace {

constexpr int kMapNameLength = 63;
constexpr int kMaxChannel = 15;

// A tab takes "&" as the mark of its shortcut key; a map's name is shown as it is typed, and no
// key switches maps (a switch closes every live viewer).
QString LiteralTabText(QString name)
{
    return name.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

CMainView::CMainView(IMapHost* host, QWidget* parent) : QWidget(parent), m_host(host)
{
    res::SetControlId(this, res::IDD_MAIN_VIEW);
    m_tabs = new QTabBar(this);
    res::SetControlId(m_tabs, res::IDC_MAP_TABS);
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    // The strip's height with a tab in it, so the page starts at the same place without one.
    m_tabs->addTab(QStringLiteral("Map"));
    m_stripHeight = m_tabs->sizeHint().height();
    m_tabs->removeTab(0);
    connect(m_tabs, &QTabBar::currentChanged, this, &CMainView::OnTabChanged);
    m_tabs->installEventFilter(this);

    m_page = new CDlgMapViewer(this);
    m_page->SetHost(host);
    RebuildTabs();
    m_page->show();
}

int CMainView::StripHeight() const
{
    return m_tabs->count() > 0 ? m_tabs->sizeHint().height() : m_stripHeight;
}

void CMainView::LayOut()
{
    const int strip = StripHeight();
    m_tabs->setGeometry(0, 0, width(), strip);
    m_page->setGeometry(0, strip, width(), std::max(0, height() - strip));
}

void CMainView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

bool CMainView::eventFilter(QObject* watched, QEvent* event)
{
    // The tab bar turns the wheel into tab changes, and a tab change closes every live viewer:
    // only a click picks a map.
    if (watched == m_tabs && event->type() == QEvent::Wheel)
        return true;
    return QWidget::eventFilter(watched, event);
}

void CMainView::RebuildTabs()
{
    {
        // The tab bar reports each change of its current tab; the map is loaded once below.
        const QSignalBlocker blocker(m_tabs);
        while (m_tabs->count() > 0)
            m_tabs->removeTab(m_tabs->count() - 1);
        for (const QString& name : config::ListSections(config::IniFile::Map)) {
            if (config::ReadInt(config::IniFile::Map, name, QStringLiteral("ENABLED"), 0) != 0)
                m_tabs->setTabData(m_tabs->addTab(LiteralTabText(name)), name);
        }
        m_tabs->setCurrentIndex(m_tabs->count() > 0 ? 0 : -1);
    }
    LayOut();
    LoadCurrentMap();
}

QString CMainView::CurrentMapName() const
{
    const int index = m_tabs->currentIndex();
    return index < 0 ? QString() : m_tabs->tabData(index).toString().left(kMapNameLength);
}

void CMainView::LoadCurrentMap()
{
    const QString name = CurrentMapName();
    // No tab, no map: a section without a name (made by hand) is none.
    m_page->SetMapBitmap(name.isEmpty() ? QImage()
                                        : emap::LoadMapImage(config::ReadText(config::IniFile::Map, name,
                                                                              QStringLiteral("IMAGE"))));
    m_page->SetMapName(name);
    ReloadMarks();
    m_page->update();
}

void CMainView::OnTabChanged()
{
    // Viewers opened for the other map go first. Closing them serves calls from the DVRs
    // meanwhile: the old map's marks go before, so no event reopens a viewer behind the
    // closing (a steady stream of them would keep the closing going for ever).
    m_page->ClearMarks();
    if (m_host)
        m_host->CloseAllViewers();
    LoadCurrentMap();
}

void CMainView::ReloadMarks()
{
    m_page->ClearMarks();
    const QString map = CurrentMapName();
    // Each mark names its DVR as the address book does: the DVR's record, events and viewers
    // find it by that exact name.
    for (const config::CameraEntry& entry :
         map.isEmpty() ? QList<config::CameraEntry>() : config::ReadMarks(map)) {
        std::uint32_t flags = 0;
        QString title;
        int state = 1; // no record: shown as disconnected
        if (m_host && m_host->FindDvrChannel(entry.dvrName, entry.channel, &flags, &title)) {
            // A channel the record cannot hold has no state of its own.
            if (entry.channel >= 0 && entry.channel <= kMaxChannel)
                state = protocol::ChannelImageNumberOf(flags);
            else
                title.clear();
        }
        m_page->AddMark(entry.dvrName, entry.channel, title, state, entry.x, entry.y);
    }
    m_page->update();
}

void CMainView::BeginChannelDrop()
{
    m_page->BeginPendingDrop();
}
