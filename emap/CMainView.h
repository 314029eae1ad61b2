#pragma once

#include "MapMarkStates.h"
#include "dvrlist/IChannelDropTarget.h"

#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class CDlgMapViewer;
class IMapHost;
class QTabBar;

// The main window's central view: one tab per enabled map of map.ini and, below the tab
// strip, the one map page, which always shows the map of the selected tab. Switching tabs
// does not switch pages: the page's bitmap and marks are read again. Marks and tabs follow the
// DVR records: a DVR that logs in or goes, and its channels' events, show on the map at once,
// and each tab carries the icon of the most urgent alarm among its map's marks while one lasts.
//
// Threads: UI thread only, except QueueChannelChange.
class CMainView : public QWidget, public IChannelDropTarget
{
    Q_OBJECT
public:
    // Builds the tabs and loads the first enabled map. host may be null (no records, no
    // viewers, boxes unticked).
    explicit CMainView(IMapHost* host, QWidget* parent = nullptr);

    // UI thread. The tabs again from map.ini, the first enabled map selected and loaded.
    void RebuildTabs();
    // The selected tab's bitmap, name and marks into the page.
    void LoadCurrentMap();
    // The marks of every map from camera.ini: the selected map's into the page, each in the state
    // of its DVR channel, and the tabs' alarms.
    void ReloadMarks() override;
    // The DVR's record logged in, or is going or gone: the page's marks of that DVR take the
    // state and title a reload would give them, and the tabs follow. Waits for nothing and
    // opens no viewer (it runs inside calls served for the window's worker).
    void FollowDvr(const QString& dvrName);
    // Any thread, never waits: a DVR event changed the channel's flag word. The changes of a
    // display frame are shown together at its end: each channel's mark and tabs take the state
    // its record gives then (a storm of events costs one repaint of the marks that changed),
    // the listener hears of it, and with "Popup Live Viewer on Event" ticked its viewer is
    // opened, raised or closed for that state as one event would.
    void QueueChannelChange(const QString& dvrName, int channel);
    // UI thread: told of each channel shown by QueueChannelChange, with the state shown.
    void SetChannelShownListener(std::function<void(const QString& dvrName, int channel, int state)> listener)
    {
        m_channelShown = std::move(listener);
    }
    // The time between two showings of queued changes: one display frame of the page's screen.
    int FrameIntervalMs() const;
    // The alarm state the tab shows (3 to 7), or MapMarkStates::kNoAlarm.
    int TabAlarm(int index) const;
    // The selected tab's text up to 63 characters (the length the lookups have always used);
    // "" with no tab selected.
    QString CurrentMapName() const;

    // IChannelDropTarget.
    void BeginChannelDrop() override;

    CDlgMapViewer* Page() const { return m_page; }
    QTabBar* Tabs() const { return m_tabs; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTabChanged();
    void LayOut();
    int StripHeight() const;
    QString MapNameAt(int index) const;
    void ShowTabAlarms();
    void ScheduleChannelChanges();
    void ShowChannelChanges();

    // Tab icons: a mark's icon at half size; a blank one for no alarm keeps the tab's width, so
    // tabs do not shift under the cursor as alarms come and go.
    static constexpr int kTabIconWidth = 22;
    static constexpr int kTabIconHeight = 20;

    IMapHost* m_host;
    CDlgMapViewer* m_page;
    QTabBar* m_tabs;
    MapMarkStates m_states;
    QList<QPixmap> m_tabIcons;
    QPixmap m_blankTabIcon;
    // The alarm each tab's icon shows, by tab index.
    std::vector<int> m_shownAlarms;
    // Height of the tab strip when it holds tabs; kept while it holds none.
    int m_stripHeight = 0;

    // Channels changed by DVR events since they were last shown, in order of their first change.
    // Shared with the calls posted for it, which find the view gone through the pointer.
    struct ChangedChannels
    {
        std::mutex mutex;
        std::vector<std::pair<QString, int>> channels; // under mutex
        QPointer<CMainView> view;                      // UI thread
    };
    std::shared_ptr<ChangedChannels> m_changed = std::make_shared<ChangedChannels>();
    QTimer m_changesTimer;
    QElapsedTimer m_sinceChangesShown;
    std::function<void(const QString&, int, int)> m_channelShown;
};
