#include "CMainView.h"

#include "CDlgMapViewer.h"
#include "IMapHost.h"
#include "MapImage.h"
#include "config/IniStore.h"
#include "platform/UiCall.h"
#include "res/ControlId.h"
#include "res/ImageStrip.h"
#include "res/ResourceIds.h"
#include "res/ResourcePaths.h"

#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabBar>
#include <algorithm>

namespace {

constexpr int kMapNameLength = 63;

// A tab takes "&" as the mark of its shortcut key; a map's name is shown as it is typed, and no
// key switches maps (a switch closes every live viewer).
QString LiteralTabText(QString name)
{
    return name.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

CMainView::CMainView(IMapHost* host, QWidget* parent) : QWidget(parent), m_host(host), m_states(host)
{
    res::SetControlId(this, res::IDD_MAIN_VIEW);
    const QSize iconSize(kTabIconWidth, kTabIconHeight);
    for (const QPixmap& icon :
         res::LoadImageStrip(QString::fromLatin1(res::kMarkIcons), CDlgMapViewer::kIconWidth))
        m_tabIcons.append(icon.scaled(iconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    m_blankTabIcon = QPixmap(iconSize);
    m_blankTabIcon.fill(Qt::transparent);

    m_tabs = new QTabBar(this);
    res::SetControlId(m_tabs, res::IDC_MAP_TABS);
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    m_tabs->setIconSize(iconSize);
    // The strip's height with a tab in it, so the page starts at the same place without one.
    m_tabs->addTab(m_blankTabIcon, QStringLiteral("Map"));
    m_stripHeight = m_tabs->sizeHint().height();
    m_tabs->removeTab(0);
    connect(m_tabs, &QTabBar::currentChanged, this, &CMainView::OnTabChanged);
    m_tabs->installEventFilter(this);

    m_changed->view = this;
    m_changesTimer.setSingleShot(true);
    connect(&m_changesTimer, &QTimer::timeout, this, &CMainView::ShowChannelChanges);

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
                m_tabs->setTabData(m_tabs->addTab(m_blankTabIcon, LiteralTabText(name)), name);
        }
        m_tabs->setCurrentIndex(m_tabs->count() > 0 ? 0 : -1);
    }
    m_shownAlarms.assign(static_cast<std::size_t>(m_tabs->count()), MapMarkStates::kNoAlarm);
    LayOut();
    LoadCurrentMap();
}

QString CMainView::CurrentMapName() const
{
    return MapNameAt(m_tabs->currentIndex());
}

QString CMainView::MapNameAt(int index) const
{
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
    QStringList maps;
    for (int i = 0; i < m_tabs->count(); ++i)
        maps << MapNameAt(i);
    m_states.Read(maps);
    // Each mark names its DVR as the address book does: the DVR's record, events and viewers
    // find it by that exact name.
    const int current = m_tabs->currentIndex();
    if (current >= 0 && current < m_states.MapCount()) {
        for (const config::CameraEntry& entry : m_states.Marks(current)) {
            QString title;
            const int state = MapMarkStates::MarkState(m_host, entry.dvrName, entry.channel, &title);
            m_page->AddMark(entry.dvrName, entry.channel, title, state, entry.x, entry.y);
        }
    }
    ShowTabAlarms();
    m_page->update();
}

void CMainView::FollowDvr(const QString& dvrName)
{
    if (m_states.Follow(dvrName, -1))
        ShowTabAlarms();
    std::vector<int> channels;
    for (const CameraMark& mark : m_page->Marks())
        if (mark.dvrName == dvrName)
            channels.push_back(mark.channel);
    for (int channel : channels) {
        QString title;
        const int state = MapMarkStates::MarkState(m_host, dvrName, channel, &title);
        m_page->ShowMark(dvrName, channel, title, state);
    }
}

void CMainView::QueueChannelChange(const QString& dvrName, int channel)
{
    bool first = false;
    {
        std::lock_guard lock(m_changed->mutex);
        auto& channels = m_changed->channels;
        first = channels.empty();
        if (std::none_of(channels.begin(), channels.end(), [&](const auto& changed) {
                return changed.second == channel && changed.first == dvrName;
            }))
            channels.emplace_back(dvrName, channel);
    }
    // One call per frame's worth of changes: the later ones find the first still waiting.
    if (first)
        platform::PostToUi([changed = m_changed] {
            if (CMainView* view = changed->view)
                view->ScheduleChannelChanges();
        });
}

int CMainView::FrameIntervalMs() const
{
    const QScreen* shown = screen();
    const qreal rate = shown && shown->refreshRate() >= 1 ? shown->refreshRate() : 60;
    return std::clamp(static_cast<int>(1000 / rate), 4, 50);
}

void CMainView::ScheduleChannelChanges()
{
    if (m_changesTimer.isActive())
        return;
    const qint64 wait = m_sinceChangesShown.isValid() ? FrameIntervalMs() - m_sinceChangesShown.elapsed() : 0;
    m_changesTimer.start(static_cast<int>(std::max<qint64>(0, wait)));
}

void CMainView::ShowChannelChanges()
{
    std::vector<std::pair<QString, int>> channels;
    {
        std::lock_guard lock(m_changed->mutex);
        channels.swap(m_changed->channels);
    }
    m_sinceChangesShown.restart();
    // Every mark and tab first, from the records as they are now (a record that began to go
    // shows its DVR down already); then the viewers, which may wait and serve other calls.
    bool alarmsChanged = false;
    for (const auto& [dvrName, channel] : channels) {
        QString title;
        const int state = MapMarkStates::MarkState(m_host, dvrName, channel, &title);
        alarmsChanged = m_states.Follow(dvrName, channel) || alarmsChanged;
        m_page->ShowMark(dvrName, channel, title, state);
        if (m_channelShown)
            m_channelShown(dvrName, channel, state);
    }
    if (alarmsChanged)
        ShowTabAlarms();
    for (const auto& [dvrName, channel] : channels)
        m_page->PopUpForEvent(dvrName, channel);
    // A change whose call was dropped (posted with no UI thread to run it) would otherwise wait
    // for ever: each change posts only when it finds none queued.
    bool left = false;
    {
        std::lock_guard lock(m_changed->mutex);
        left = !m_changed->channels.empty();
    }
    if (left)
        ScheduleChannelChanges();
}

int CMainView::TabAlarm(int index) const
{
    return index >= 0 && index < static_cast<int>(m_shownAlarms.size())
               ? m_shownAlarms[static_cast<std::size_t>(index)]
               : MapMarkStates::kNoAlarm;
}

void CMainView::ShowTabAlarms()
{
    const int count = std::min(m_tabs->count(), static_cast<int>(m_shownAlarms.size()));
    for (int i = 0; i < count; ++i) {
        const int alarm = i < m_states.MapCount() ? m_states.Alarm(i) : MapMarkStates::kNoAlarm;
        int& shown = m_shownAlarms[static_cast<std::size_t>(i)];
        // Only a change touches the tab bar, so a storm of events in the same states costs it
        // nothing.
        if (alarm == shown)
            continue;
        shown = alarm;
        m_tabs->setTabIcon(i, alarm >= 0 && alarm < m_tabIcons.size() ? m_tabIcons[alarm] : m_blankTabIcon);
    }
}

void CMainView::BeginChannelDrop()
{
    m_page->BeginPendingDrop();
}
