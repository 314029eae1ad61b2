#pragma once

#include "dvrlist/IDvrListHost.h"
#include "emap/IMapHost.h"
#include "protocol/CustomDeque.h"
#include "protocol/DvrEventData.h"
#include "protocol/IDvrOwner.h"
#include "video/ILiveViewerHost.h"

#include <QMainWindow>
#include <QPoint>
#include <QSet>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QAction;
class QToolBar;
class CDlgBarDVRList;
class CDlgDVRList;
class CDlgLiveViewer;
class IFrameSink;
class CMainView;

// The main window: menus, the live viewer toolbar, a hidden status bar, the "DVR List" bar,
// the list of open live viewers and the worker thread. It owns one record per DVR it
// connects, and keeps the records, the tree and the viewers in step with the connections.
//
// Threads: the record list and the viewer list are touched on the UI thread only. Receive
// threads reach the frame through IDvrOwner: channel lists through the event queue (drained
// by the worker thread), events through a sent call, and a lost DVR through a posted call
// that tears the record down on the UI thread. A viewer is detached from every record
// before it is deleted, so no live connection hands a frame to a deleted viewer.
//
// Re-entrancy: closing a connection or a viewer waits for other threads and serves their
// sent calls meanwhile, and a modal box runs a nested event loop that runs posted calls; both
// run other frame code in the middle of an operation. So an operation that may wait or show
// a box holds no iterator, index or unchecked pointer across that point: it takes what it
// works on out of the shared lists first, or walks a copy and re-checks each entry (IsHeld)
// after every wait. An object is deleted only after it has left every list. No box is shown
// inside a served call (platform::ShowMessage defers it), so no receive thread ever waits on
// the operator, and no UI-thread operation waits on a socket send.
class CMainFrame : public QMainWindow,
                   public IDvrOwner,
                   public IDvrListHost,
                   public ILiveViewerHost,
                   public IMapHost
{
    Q_OBJECT
public:
    static constexpr int kMaxLiveViewers = 18;
    static constexpr int kMinWidth = 800;
    static constexpr int kMinHeight = 600;

    CMainFrame();
    ~CMainFrame() override;

    // Builds the window's parts in order and starts the worker. False when a part could not
    // be made; nothing is started then.
    bool Create();

    void CloseAllLiveViewers();
    void TileLiveViewers();
    void CascadeLiveViewers();
    int LiveViewerCount() const { return static_cast<int>(m_liveViewers.size()); }
    const std::vector<CDlgLiveViewer*>& LiveViewers() const { return m_liveViewers; }

    // Live viewers, UI thread. The point is in the main view's client pixels. A request made
    // by a DVR event (byEvent) is refused with a trace line, not a box, when 18 are open.
    void OpenLiveViewer(const QString& dvrName, int channel, QPoint point, bool byEvent = false);
    void CloseLiveViewer(const QString& dvrName, int channel);
    // ILiveViewerHost: the operator closed the viewer.
    void OnLiveViewerClosed(CDlgLiveViewer* viewer) override;
    // The same from any thread, waiting until the UI thread has done it (a receive thread
    // asking for a viewer when a DVR reports an event).
    void SendOpenLiveViewer(const QString& dvrName, int channel, QPoint point);
    void SendCloseLiveViewer(const QString& dvrName, int channel);

    // DVR records, UI thread.
    void ConnectEnabledDvrs();
    void ReconnectNextDvr();
    _DVR_CONNECT_INFO* FindDvrByAddress(const QString& address, int port) const;
    _DVR_CONNECT_INFO* FindDvrByName(const QString& name) const;
    QString GetChannelName(const QString& dvrName, int channel) const;
    void AddDvr(_DVR_CONNECT_INFO* record);
    const std::vector<_DVR_CONNECT_INFO*>& Dvrs() const { return m_dvrs; }
    // Records reported lost and not yet torn down.
    std::size_t LostDvrCount() const
    {
        std::lock_guard lock(m_lostMutex);
        return m_lostDvrs.size();
    }

    // IDvrListHost, UI thread.
    void OnDvrClosed(_DVR_CONNECT_INFO* record) override;
    void DropDvr(_DVR_CONNECT_INFO* record, bool removeItem) override;
    void DisposeDvr(_DVR_CONNECT_INFO* record) override;
    // The tree's menu: "Connect" tries an enabled DVR now and lets the reconnection tick try it
    // again; "Disconnect" closes its viewers and connections and the tick leaves it alone.
    void ConnectDvr(const QString& name) override;
    void DisconnectDvr(const QString& name) override;

    // IDvrOwner, receive threads.
    void QueueDvrEvent(const _DVR_EVENT_DATA& data) override;
    void OnDvrEvent(_DVR_CONNECT_INFO* record, int channel, int state) override;
    void OnDvrLost(_DVR_CONNECT_INFO* record) override;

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

    // Makes the record of an address book section and starts its command connection.
    void MakeDvrRecord(const QString& section);
    // Tears down the records whose connections were lost, on the UI thread.
    void TearDownLostDvrs();
    bool IsRegistered(const _DVR_CONNECT_INFO* record) const;
    // A record as it was when a walk began: a walk that waits looks at each entry only while
    // the same record is still held.
    struct DvrRef
    {
        _DVR_CONNECT_INFO* record;
        std::uint64_t serial;
    };
    std::vector<DvrRef> SnapshotDvrs() const;
    bool IsHeld(const DvrRef& ref) const;
    // The listed viewer that is this frame sink, if any.
    CDlgLiveViewer* FindListedViewer(const IFrameSink* sink) const;
    // Closes the record's viewers and connections and shows its DVR disconnected.
    void RetireDvr(_DVR_CONNECT_INFO* record);
    // Raises the viewer attached to the record's channel; false when there is none.
    bool RaiseAttachedViewer(const _DVR_CONNECT_INFO* record, int channel);
    // The record of the address book section named dvrName, found by its address and port.
    _DVR_CONNECT_INFO* FindDvrOfSection(const QString& dvrName) const;
    // The reconnection tick: live connections of open viewers that died are made again,
    // then one disconnected DVR is tried.
    void OnDvrCheck();
    // Clears every record's slot that holds the viewer (closing live connections left
    // without channels), so nothing hands it a frame any more.
    void DetachViewer(CDlgLiveViewer* viewer);

    void OnViewDvrList();
    void OnMapManager();
    void OnCameraManager();
    void OnAppAbout();

    // Screen area without the task bar, as the viewer arrangements use it.
    QSize WorkArea() const;
    void ArrangeViewers(const std::vector<QRect>& rects);

    QStatusBar* m_statusBar = nullptr;
    QWidget* m_mainView = nullptr;
    CDlgBarDVRList* m_dvrListBar = nullptr;
    std::vector<_DVR_CONNECT_INFO*> m_dvrs;
    std::vector<CDlgLiveViewer*> m_liveViewers;
    std::atomic<bool> m_workerRunning{false};
    std::atomic<bool> m_workerExited{true};
    std::atomic<std::uint32_t> m_dvrCheckIntervalMs{3000};
    std::thread m_worker;
    CCustomDeque<_DVR_EVENT_DATA> m_eventQueue;
    QToolBar* m_toolbar = nullptr;
    bool m_savedDragSetting = true;
    bool m_dragSettingSaved = false;
    // Records whose connection failed, waiting for their teardown on the UI thread. A record
    // leaves this list before it is deleted, whoever deletes it.
    mutable std::mutex m_lostMutex;
    std::vector<_DVR_CONNECT_INFO*> m_lostDvrs;
    // The DVR the reconnection tried last: the next tick goes on after it.
    QString m_lastReconnectName;
    // DVRs the operator disconnected: the reconnection tick skips them. Not stored.
    QSet<QString> m_heldDvrs;
    // Posted calls from the worker check this on the UI thread before touching the frame.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
