#pragma once

#include "DvrFleet.h"
#include "EventDesk.h"
#include "IDvrFleetListener.h"
#include "LiveViewerSet.h"
#include "emap/IMapHost.h"
#include "protocol/CustomDeque.h"
#include "protocol/DvrEventData.h"
#include "protocol/IDvrOwner.h"

#include <QMainWindow>
#include <QPoint>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class QAction;
class QToolBar;
class CDlgBarDVRList;
class CDlgDVRList;
class CDlgLiveViewer;
class CMainView;

// The main window: menus, the live viewer toolbar, a hidden status bar, the "DVR List" bar and
// the worker thread, and the wiring between the DVR records (DvrFleet), the live viewers
// (LiveViewerSet), the tree and the map view. Each of the two holds its own list and states
// its thread and re-entrancy rules; the frame's operations of the same names hand over to them.
//
// Threads: the records report to the frame (IDvrOwner) from their receive threads: channel
// lists through the event queue, drained by the worker, which looks the record up in a call
// sent to the UI thread; channel events straight to the map page and the tree, which reach
// the UI thread themselves; a lost DVR to the fleet, which tears it down on the UI thread.
// The worker also posts the reconnection tick. Everything else runs on the UI thread.
//
// Shutdown: closing stops the worker (serving its sent calls meanwhile) and restores the drag
// setting; the destructor lets nothing open any more, disposes the records, then deletes the
// viewers they fed.
class CMainFrame : public QMainWindow, public IDvrOwner, public IDvrFleetListener, public IMapHost
{
    Q_OBJECT
public:
    static constexpr int kMaxLiveViewers = LiveViewerSet::kMaxViewers;
    static constexpr int kMinWidth = 800;
    static constexpr int kMinHeight = 600;

    CMainFrame();
    ~CMainFrame() override;

    // Builds the window's parts in order and starts the worker. False when a part could not
    // be made; nothing is started then.
    bool Create();

    // Live viewers, UI thread (LiveViewerSet). The point is in the main view's client pixels.
    void CloseAllLiveViewers() { m_viewers.CloseAllLiveViewers(); }
    void TileLiveViewers() { m_viewers.TileLiveViewers(); }
    void CascadeLiveViewers() { m_viewers.CascadeLiveViewers(); }
    int LiveViewerCount() const { return m_viewers.LiveViewerCount(); }
    const std::vector<CDlgLiveViewer*>& LiveViewers() const { return m_viewers.LiveViewers(); }
    void OpenLiveViewer(const QString& dvrName, int channel, QPoint point, bool byEvent = false)
    {
        m_viewers.OpenLiveViewer(dvrName, channel, point, byEvent);
    }
    void CloseLiveViewer(const QString& dvrName, int channel) { m_viewers.CloseLiveViewer(dvrName, channel); }
    void OnLiveViewerClosed(CDlgLiveViewer* viewer) { m_viewers.OnLiveViewerClosed(viewer); }
    // Any thread, waiting until the UI thread has done it.
    void SendOpenLiveViewer(const QString& dvrName, int channel, QPoint point)
    {
        m_viewers.SendOpenLiveViewer(dvrName, channel, point);
    }
    void SendCloseLiveViewer(const QString& dvrName, int channel)
    {
        m_viewers.SendCloseLiveViewer(dvrName, channel);
    }

    // DVR records, UI thread (DvrFleet).
    void ConnectEnabledDvrs() { m_fleet.ConnectEnabledDvrs(); }
    void ReconnectNextDvr() { m_fleet.ReconnectNextDvr(); }
    _DVR_CONNECT_INFO* FindDvrByAddress(const QString& address, int port) const
    {
        return m_fleet.FindDvrByAddress(address, port);
    }
    _DVR_CONNECT_INFO* FindDvrByName(const QString& name) const { return m_fleet.FindDvrByName(name); }
    QString GetChannelName(const QString& dvrName, int channel) const
    {
        return m_fleet.GetChannelName(dvrName, channel);
    }
    void AddDvr(_DVR_CONNECT_INFO* record) { m_fleet.AddDvr(record); }
    const std::vector<_DVR_CONNECT_INFO*>& Dvrs() const { return m_fleet.Dvrs(); }
    std::size_t LostDvrCount() const { return m_fleet.LostDvrCount(); }
    // What the tree asks of the fleet (it is the tree's host).
    void OnDvrClosed(_DVR_CONNECT_INFO* record) { m_fleet.OnDvrClosed(record); }
    void DropDvr(_DVR_CONNECT_INFO* record, bool removeItem) { m_fleet.DropDvr(record, removeItem); }
    void DisposeDvr(_DVR_CONNECT_INFO* record) { m_fleet.DisposeDvr(record); }
    void ConnectDvr(const QString& name) { m_fleet.ConnectDvr(name); }
    void DisconnectDvr(const QString& name) { m_fleet.DisconnectDvr(name); }

    // IDvrOwner, receive threads.
    void QueueDvrEvent(const _DVR_EVENT_DATA& data) override;
    void OnDvrEvent(_DVR_CONNECT_INFO* record, int channel, int state) override;
    void OnDvrEventCode(_DVR_CONNECT_INFO* record, int channel, std::uint32_t code, int state) override
    {
        m_events.ReportDvrEvent(record, channel, code, state);
        OnDvrEvent(record, channel, state);
    }
    void OnDvrLost(_DVR_CONNECT_INFO* record) override { m_fleet.OnDvrLost(record); }

    // IDvrFleetListener, UI thread: the tree and the map follow the records, the viewers go with
    // theirs.
    void OnDvrAdded(_DVR_CONNECT_INFO* record) override;
    void OnDvrLoggedIn(_DVR_CONNECT_INFO* record) override;
    void OnDvrClosing(_DVR_CONNECT_INFO* record) override;
    void OnDvrDisconnected(_DVR_CONNECT_INFO* record) override;
    void OnDvrRemoved(_DVR_CONNECT_INFO* record) override;
    QString NextDisconnectedDvr(const QString& after,
                                const std::function<bool(const QString&)>& eligible) override;

    // IMapHost: the main view and its map page, UI thread.
    void OpenViewerAtMark(const QString& dvrName, int channel, QPoint pagePoint, bool byEvent) override;
    void CloseViewerOfMark(const QString& dvrName, int channel) override;
    void CloseAllViewers() override { CloseAllLiveViewers(); }
    bool FindDvrChannel(const QString& dvrName, int channel, std::uint32_t* flags,
                        QString* title) const override;
    bool KeepMapAspect() const override;
    bool PopupOnEvent() const override;
    void DropChannelOnMap(const QString& mapName, int x, int y) override;
    void MoveCameraMark(int x, int y, int channel, const QString& dvrName, const QString& mapName) override;

    // The central view: map tabs and the map page.
    CMainView* MainView() const;
    QToolBar* Toolbar() const { return m_toolbar; }
    CDlgBarDVRList* DvrListBar() const { return m_dvrListBar; }
    EventDesk& Events() { return m_events; }
    CDlgDVRList* DvrListPage() const;
    QAction* Command(int id) const;
    bool WorkerRunning() const { return m_workerRunning.load(); }
    // How often the worker asks for a reconnection attempt (3 s); tests make it shorter.
    void SetDvrCheckInterval(std::chrono::milliseconds interval)
    {
        m_dvrCheckIntervalMs = static_cast<std::uint32_t>(interval.count());
    }

    QMenu* createPopupMenu() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenus();
    bool CreateToolbar();
    void CreateStatusBar();
    bool CreateDvrListBar();
    QAction* AddCommand(QMenu* menu, const QString& text, int id, const QString& prompt = {});

    void StartWorker();
    void StopWorker();
    void WorkerThreadProc();
    void OnDvrEventData(const _DVR_EVENT_DATA& data);
    // The map's marks and tabs take the DVR's state as the record now gives it.
    void FollowDvrOnMap(const _DVR_CONNECT_INFO* record);

    void OnViewDvrList();
    void OnMapManager();
    void OnCameraManager();
    void OnAppAbout();

    QStatusBar* m_statusBar = nullptr;
    QWidget* m_mainView = nullptr;
    CDlgBarDVRList* m_dvrListBar = nullptr;
    // The fleet outlives the viewer set, which walks its records.
    DvrFleet m_fleet;
    LiveViewerSet m_viewers;
    EventDesk m_events{m_fleet};
    QMenu* m_viewMenu = nullptr;
    std::atomic<bool> m_workerRunning{false};
    std::atomic<bool> m_workerExited{true};
    std::atomic<std::uint32_t> m_dvrCheckIntervalMs{3000};
    std::thread m_worker;
    CCustomDeque<_DVR_EVENT_DATA> m_eventQueue;
    QToolBar* m_toolbar = nullptr;
    bool m_savedDragSetting = true;
    bool m_dragSettingSaved = false;
    // Posted calls from the worker check this on the UI thread before touching the frame.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
