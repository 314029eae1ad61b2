#include "CMainFrame.h"

#include "CTeskEMapApp.h"
#include "FramePlacement.h"
#include "ViewerArrangement.h"
#include "config/IniStore.h"
#include "dvrlist/CDlgAddressManager.h"
#include "dvrlist/CDlgBarDVRList.h"
#include "dvrlist/CDlgDVRList.h"
#include "emap/CDlgMapManager.h"
#include "emap/CDlgMapViewer.h"
#include "emap/CMainView.h"
#include "platform/Dialogs.h"
#include "platform/FullWindowDrag.h"
#include "platform/TickCount.h"
#include "platform/Trace.h"
#include "platform/UiCall.h"
#include "protocol/DvrConnectInfo.h"
#include "res/ControlId.h"
#include "res/ImageStrip.h"
#include "res/ResourceIds.h"
#include "res/ResourcePaths.h"
#include "video/CDlgLiveViewer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <chrono>

CMainFrame::CMainFrame()
{
    res::SetControlId(this, res::IDR_MAINFRAME);
}

CMainFrame::~CMainFrame()
{
    *m_alive = false;
    StopWorker();
    while (!m_dvrs.empty()) {
        _DVR_CONNECT_INFO* record = m_dvrs.back();
        m_dvrs.pop_back();
        DisposeDvr(record);
    }
    // Out of the list first: deleting a viewer waits for its decode thread.
    std::vector<CDlgLiveViewer*> viewers;
    viewers.swap(m_liveViewers);
    for (auto it = viewers.rbegin(); it != viewers.rend(); ++it)
        delete *it;
    if (m_dragSettingSaved)
        platform::SetFullWindowDrag(m_savedDragSetting);
}

bool CMainFrame::Create()
{
    // Live viewers are moved and resized as outlines while the program runs; the user's
    // setting comes back at exit.
    m_savedDragSetting = platform::GetFullWindowDrag();
    m_dragSettingSaved = true;
    platform::SetFullWindowDrag(false);

    setWindowTitle(QStringLiteral("Pelmar beta"));
    setWindowIcon(QIcon(QString::fromLatin1(res::kAppIcon)));
    setMinimumSize(kMinWidth, kMinHeight);
    // Nothing is kept between runs, so the window opens where a new window goes on this
    // desktop: most of the available screen, centred.
    const QRect placement = app::DefaultFrameRect(screen()->availableGeometry(), minimumSize());
    resize(placement.size());
    move(placement.topLeft());

    m_mainView = new CMainView(this, this);
    setCentralWidget(m_mainView);

    CreateMenus();
    if (!CreateToolbar())
        return false;
    CreateStatusBar();
    if (!CreateDvrListBar())
        return false;
    DvrListPage()->SetChannelDropTarget(MainView());
    connect(DvrListPage(), &CDlgDVRList::KeepMapAspectClicked, m_mainView,
            [this] { MainView()->Page()->update(); });

    StartWorker();
    ConnectEnabledDvrs();
    return true;
}

QAction* CMainFrame::AddCommand(QMenu* menu, const QString& text, int id, const QString& prompt)
{
    QAction* action = menu->addAction(text);
    res::SetControlId(action, id);
    if (!prompt.isEmpty())
        action->setStatusTip(prompt);
    return action;
}

QAction* CMainFrame::Command(int id) const
{
    return findChild<QAction*>(res::ControlName(id));
}

void CMainFrame::CreateMenus()
{
    // The shortcuts written in the texts are only text: no key is bound to them.
    QMenu* manage = menuBar()->addMenu(QStringLiteral("Manage(&F)"));
    connect(AddCommand(manage, QStringLiteral("Map Manager(&M)\tCtrl+M"), res::ID_MAP_MANAGER,
                       QStringLiteral("Launch eMap Manager")),
            &QAction::triggered, this, &CMainFrame::OnMapManager);
    connect(AddCommand(manage, QStringLiteral("Camera Manager(&A)\tCtrl+A"), res::ID_CAMERA_MANAGER,
                       QStringLiteral("Launch Address Manager")),
            &QAction::triggered, this, &CMainFrame::OnCameraManager);
    connect(AddCommand(manage, QStringLiteral("Exit(&X)"), res::ID_APP_EXIT), &QAction::triggered, this,
            &QWidget::close);

    // The same handler under the older command number; no item carries it.
    auto* dvrManager = new QAction(this);
    res::SetControlId(dvrManager, res::ID_DVR_MANAGER);
    dvrManager->setStatusTip(QStringLiteral("Load DVR manager"));
    connect(dvrManager, &QAction::triggered, this, &CMainFrame::OnCameraManager);

    QMenu* view = menuBar()->addMenu(QStringLiteral("View(&V)"));
    QAction* dvrList = AddCommand(view, QStringLiteral("DVR List(&D)"), res::ID_VIEW_DVR_LIST);
    dvrList->setCheckable(true);
    connect(dvrList, &QAction::triggered, this, &CMainFrame::OnViewDvrList);
    QAction* statusBarItem = AddCommand(view, QStringLiteral("Status Bar(&S)"), res::ID_VIEW_STATUS_BAR);
    statusBarItem->setEnabled(false);
    // The check mark follows the bar whenever the menu opens.
    connect(view, &QMenu::aboutToShow, this,
            [this, dvrList] { dvrList->setChecked(m_dvrListBar && !m_dvrListBar->isHidden()); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("Help(&H)"));
    connect(AddCommand(help, QStringLiteral("TeskEMap Info(&A)..."), res::ID_APP_ABOUT), &QAction::triggered,
            this, &CMainFrame::OnAppAbout);
}

bool CMainFrame::CreateToolbar()
{
    const QList<QPixmap> images = res::LoadImageStrip(QString::fromLatin1(res::kToolbarStrip), 20);
    if (images.size() < 4)
        return false;

    m_toolbar = new QToolBar(QStringLiteral("LIVE VIEWER ALIGN"), this);
    res::SetControlId(m_toolbar, res::IDR_MAINFRAME);
    m_toolbar->setIconSize(QSize(20, 20));
    m_toolbar->setAllowedAreas(Qt::TopToolBarArea);
    m_toolbar->setMovable(true);
    m_toolbar->setFloatable(true);

    struct Button
    {
        int id;
        const char* tip;
        void (CMainFrame::*handler)();
    };
    const Button buttons[] = {
        {res::ID_CLOSE_ALL_LIVE_VIEWERS, "Close All Live Viewers", &CMainFrame::CloseAllLiveViewers},
        {res::ID_TILE_LIVE_VIEWERS, "Tile Live Viewers", &CMainFrame::TileLiveViewers},
        {res::ID_CASCADE_LIVE_VIEWERS, "Cascade Live Viewers", &CMainFrame::CascadeLiveViewers},
        {res::ID_TOOLBAR_BUTTON4, "", nullptr},
    };
    for (int i = 0; i < 4; ++i) {
        QAction* action = m_toolbar->addAction(QIcon(images[i]), QString::fromLatin1(buttons[i].tip));
        res::SetControlId(action, buttons[i].id);
        if (buttons[i].handler)
            connect(action, &QAction::triggered, this, buttons[i].handler);
        else
            action->setEnabled(false);
    }
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    return true;
}

void CMainFrame::CreateStatusBar()
{
    m_statusBar = new QStatusBar(this);
    for (const char* indicator : {"CAP", "NUM", "SCRL"})
        m_statusBar->addPermanentWidget(new QLabel(QString::fromLatin1(indicator), m_statusBar));
    setStatusBar(m_statusBar);
    m_statusBar->showMessage(QStringLiteral("Create OK."));
    m_statusBar->hide();
}

CDlgDVRList* CMainFrame::DvrListPage() const
{
    return m_dvrListBar ? m_dvrListBar->Page() : nullptr;
}

bool CMainFrame::CreateDvrListBar()
{
    m_dvrListBar = new CDlgBarDVRList(this);
    if (!m_dvrListBar->Create(this))
        return false;
    m_dvrListBar->Page()->SetHost(this);
    m_dvrListBar->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    addDockWidget(Qt::LeftDockWidgetArea, m_dvrListBar);
    resizeDocks({m_dvrListBar}, {CDlgBarDVRList::kDefaultWidth}, Qt::Horizontal);
    // The View command's tick follows the bar, however it was hidden or shown.
    connect(m_dvrListBar, &CDockingControl::ShownChanged, Command(res::ID_VIEW_DVR_LIST),
            &QAction::setChecked);
    return true;
}

QMenu* CMainFrame::createPopupMenu()
{
    // No menu of bars and toolbars on a right click: hiding the toolbar there could not be undone.
    return nullptr;
}

void CMainFrame::OnViewDvrList()
{
    m_dvrListBar->setVisible(m_dvrListBar->isHidden());
    Command(res::ID_VIEW_DVR_LIST)->setChecked(!m_dvrListBar->isHidden());
}

void CMainFrame::OnMapManager()
{
    CDlgMapManager dialog(this);
    dialog.exec();
    // Maps may have been added, edited or removed, whatever the dialog returned.
    if (CMainView* view = MainView())
        view->RebuildTabs();
}

void CMainFrame::OnCameraManager()
{
    CDlgAddressManager dialog(this);
    dialog.exec();
    // The address book may have changed (through the dialog, or by hand meanwhile): drop what is
    // no longer enabled, connect the rest.
    DvrListPage()->RemoveDisabledDvrs();
    ConnectEnabledDvrs();
}

void CMainFrame::OnAppAbout()
{
    CTeskEMapApp::OnAppAbout(this);
}

// ---- worker thread ----

void CMainFrame::StartWorker()
{
    m_workerRunning = true;
    m_workerExited = false;
    m_worker = std::thread([this] { WorkerThreadProc(); });
}

void CMainFrame::StopWorker()
{
    if (!m_worker.joinable())
        return;
    // The worker may be waiting for the UI thread in a sent call: keep serving those while
    // it finishes, then join it. It is never killed: that could leave a lock held.
    m_workerRunning = false;
    platform::UiWaitUntil([this] { return m_workerExited.load(); });
    m_worker.join();
}

void CMainFrame::WorkerThreadProc()
{
    std::uint32_t t0 = platform::TickCount();
    while (m_workerRunning) {
        _DVR_EVENT_DATA data;
        if (m_eventQueue.Pop(data))
            OnDvrEventData(data);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (platform::TickCount() - t0 > m_dvrCheckIntervalMs) {
            platform::PostToUi([this, alive = m_alive] {
                if (*alive)
                    OnDvrCheck();
            });
            t0 = platform::TickCount();
        }
    }
    m_workerExited = true;
}

void CMainFrame::OnDvrEventData(const _DVR_EVENT_DATA& data)
{
    if (data.code != _DVR_EVENT_DATA::kChannelListArrived)
        return;
    // Looked up and shown in one call on the UI thread, so the record cannot go away between.
    platform::SendToUi([&] {
        // A record that has not logged in yet gets a notice meant for an earlier record of
        // the same DVR; its own follows once its channel list is in.
        _DVR_CONNECT_INFO* record = FindDvrByAddress(data.addressText, data.port);
        if (record && record->IsLoggedIn())
            DvrListPage()->ShowDvrChannels(record);
    });
}

// ---- DVR records ----

void CMainFrame::MakeDvrRecord(const QString& section)
{
    using config::IniFile;
    auto* record =
        new _DVR_CONNECT_INFO(this, config::ReadText(IniFile::Address, section, QStringLiteral("ACCOUNT")),
                              config::ReadText(IniFile::Address, section, QStringLiteral("PASSWORD")),
                              config::ReadText(IniFile::Address, section, QStringLiteral("IP")),
                              config::ReadInt(IniFile::Address, section, QStringLiteral("PORT"), 0));
    record->SetDvrName(section);
    // A record whose connection cannot start stays registered and idle.
    record->StartCommandConnection();
    AddDvr(record);
}

void CMainFrame::ConnectEnabledDvrs()
{
    using config::IniFile;
    for (const QString& section : config::ListSections(IniFile::Address)) {
        const QString address = config::ReadText(IniFile::Address, section, QStringLiteral("IP"));
        const int port = config::ReadInt(IniFile::Address, section, QStringLiteral("PORT"), 0);
        // A DVR whose address or port was edited: its record still talks to the old one and
        // would go on, unseen, beside the new one.
        if (_DVR_CONNECT_INFO* stale = FindDvrByName(section);
            stale && (stale->AddressText() != address || stale->Port() != port))
            RetireDvr(stale);
        if (FindDvrByAddress(address, port))
            continue;
        if (config::ReadInt(IniFile::Address, section, QStringLiteral("ENABLED"), 0) == 0)
            continue;
        // Disconnected from the tree's menu: it stays down until Connect is chosen.
        if (m_heldDvrs.contains(section))
            continue;
        MakeDvrRecord(section);
    }
}

void CMainFrame::ReconnectNextDvr()
{
    // One attempt per tick, for the next disconnected DVR after the one tried last, so a
    // DVR that keeps failing, or one disabled meanwhile, holds back none of the others.
    const QString name =
        DvrListPage()->GetNextDisconnectedDvrName(m_lastReconnectName, [this](const QString& dvr) {
            return !m_heldDvrs.contains(dvr) &&
                   config::ReadInt(config::IniFile::Address, dvr, QStringLiteral("ENABLED"), 0) != 0;
        });
    if (name.isEmpty())
        return;
    m_lastReconnectName = name;
    MakeDvrRecord(name);
}

bool CMainFrame::IsRegistered(const _DVR_CONNECT_INFO* record) const
{
    return std::find(m_dvrs.begin(), m_dvrs.end(), record) != m_dvrs.end();
}

std::vector<CMainFrame::DvrRef> CMainFrame::SnapshotDvrs() const
{
    std::vector<DvrRef> refs;
    refs.reserve(m_dvrs.size());
    for (_DVR_CONNECT_INFO* record : m_dvrs)
        refs.push_back({record, record->Serial()});
    return refs;
}

bool CMainFrame::IsHeld(const DvrRef& ref) const
{
    // Registered records are alive, so the serial may be read; it tells a record from a
    // new one that got the same address after the first was freed.
    return IsRegistered(ref.record) && ref.record->Serial() == ref.serial;
}

_DVR_CONNECT_INFO* CMainFrame::FindDvrByAddress(const QString& address, int port) const
{
    // A record whose teardown has begun (no owner) counts as gone.
    for (_DVR_CONNECT_INFO* record : m_dvrs)
        if (record->Owner() && record->AddressText() == address && record->Port() == port)
            return record;
    return nullptr;
}

_DVR_CONNECT_INFO* CMainFrame::FindDvrByName(const QString& name) const
{
    for (_DVR_CONNECT_INFO* record : m_dvrs)
        if (record->Owner() && record->DvrName() == name)
            return record;
    return nullptr;
}

QString CMainFrame::GetChannelName(const QString& dvrName, int channel) const
{
    const _DVR_CONNECT_INFO* record = FindDvrByName(dvrName);
    return record ? record->GetChannelName(channel) : QString();
}

void CMainFrame::AddDvr(_DVR_CONNECT_INFO* record)
{
    if (IsRegistered(record))
        return;
    m_dvrs.push_back(record);
    DvrListPage()->AddDvrItem(record);
}

void CMainFrame::DropDvr(_DVR_CONNECT_INFO* record, bool removeItem)
{
    if (removeItem)
        DvrListPage()->RemoveDvrItem(record);
    else
        DvrListPage()->SetDvrDisconnected(record);
    auto it = std::find(m_dvrs.begin(), m_dvrs.end(), record);
    if (it != m_dvrs.end())
        m_dvrs.erase(it);
}

void CMainFrame::OnDvrClosed(_DVR_CONNECT_INFO* record)
{
    if (!record)
        return;
    // From now on the record counts as gone, so a viewer asked for by a call served while
    // this waits is not attached to a DVR that is going away.
    record->DetachOwner();
    // Taken out of the list first: detaching waits for live connections and serves calls
    // into the UI meanwhile, which may open or close other viewers.
    // A viewer opened under another section with the same address is fed by this record
    // too: it goes with the DVR, found by its slot.
    const QString name = record->DvrName();
    std::vector<CDlgLiveViewer*> closing;
    for (auto it = m_liveViewers.begin(); it != m_liveViewers.end();) {
        if ((*it)->DvrName() == name || record->Viewer((*it)->Channel()) == static_cast<IFrameSink*>(*it)) {
            closing.push_back(*it);
            it = m_liveViewers.erase(it);
        } else {
            ++it;
        }
    }
    for (CDlgLiveViewer* viewer : closing) {
        // The live connection still runs: detach before deleting.
        DetachViewer(viewer);
        delete viewer;
    }
}

void CMainFrame::DisposeDvr(_DVR_CONNECT_INFO* record)
{
    // Waits for the record's receive threads, serving their calls into the UI meanwhile.
    // Only once they have ended can none of them report the record lost again, so only then
    // does it leave the lost list, right before it is freed.
    record->DestroyConnections();
    {
        std::lock_guard lock(m_lostMutex);
        m_lostDvrs.erase(std::remove(m_lostDvrs.begin(), m_lostDvrs.end(), record), m_lostDvrs.end());
    }
    delete record;
}

void CMainFrame::ConnectDvr(const QString& name)
{
    m_heldDvrs.remove(name);
    if (FindDvrByName(name) || FindDvrOfSection(name))
        return;
    if (!config::ListSections(config::IniFile::Address).contains(name)) {
        platform::ShowMessage(
            this, QStringLiteral("%1 is no longer in the address book and is not connected.").arg(name),
            platform::MsgButtons::Ok, platform::MsgIcon::Exclamation);
        return;
    }
    if (config::ReadInt(config::IniFile::Address, name, QStringLiteral("ENABLED"), 0) == 0) {
        platform::ShowMessage(
            this, QStringLiteral("%1 is disabled in the address book and is not connected.").arg(name),
            platform::MsgButtons::Ok, platform::MsgIcon::Exclamation);
        return;
    }
    MakeDvrRecord(name);
}

void CMainFrame::DisconnectDvr(const QString& name)
{
    m_heldDvrs.insert(name);
    while (_DVR_CONNECT_INFO* record = FindDvrByName(name))
        RetireDvr(record);
}

void CMainFrame::RetireDvr(_DVR_CONNECT_INFO* record)
{
    // Closing the viewers serves calls into the UI while it waits, and a lost link's teardown
    // may take the record meanwhile: it is used afterwards only if it is still held.
    const DvrRef ref{record, record->Serial()};
    OnDvrClosed(record);
    if (!IsHeld(ref))
        return;
    DropDvr(record, false);
    DisposeDvr(record);
}

void CMainFrame::QueueDvrEvent(const _DVR_EVENT_DATA& data)
{
    _DVR_EVENT_DATA copy = data;
    m_eventQueue.Push(copy);
}

void CMainFrame::OnDvrEvent(_DVR_CONNECT_INFO* record, int channel, int state)
{
    // The marks first (they may pop a viewer up or close it), then the tree.
    if (CMainView* view = MainView())
        view->Page()->SetMarkState(record->DvrName(), channel, state);
    DvrListPage()->SetChannelImage(record, channel, CDlgDVRList::kFirstChannelImage + state);
}

void CMainFrame::OnDvrLost(_DVR_CONNECT_INFO* record)
{
    // On the receive thread, which must not wait: the teardown waits for that very thread.
    {
        std::lock_guard lock(m_lostMutex);
        m_lostDvrs.push_back(record);
    }
    platform::PostToUi([this, alive = m_alive] {
        if (*alive)
            TearDownLostDvrs();
    });
}

void CMainFrame::TearDownLostDvrs()
{
    for (;;) {
        _DVR_CONNECT_INFO* record = nullptr;
        {
            std::lock_guard lock(m_lostMutex);
            if (m_lostDvrs.empty())
                return;
            record = m_lostDvrs.front();
        }
        if (!IsRegistered(record)) {
            // Records are registered right after they start, before any posted call runs,
            // and leave this list when they are disposed: a record not held here is not ours.
            std::lock_guard lock(m_lostMutex);
            m_lostDvrs.erase(m_lostDvrs.begin());
            continue;
        }
        RetireDvr(record);
    }
}

// ---- live viewers ----

void CMainFrame::CloseAllLiveViewers()
{
    // The viewers open now leave the list at once; each is detached from every slot that
    // feeds it (closing a DVR's live connection with its last channel) and deleted. Both wait
    // and serve calls: a viewer a DVR event opens meanwhile is a new one and stays, so a
    // stream of events can not keep this going for ever.
    std::vector<CDlgLiveViewer*> closing;
    closing.swap(m_liveViewers);
    for (CDlgLiveViewer* viewer : closing) {
        DetachViewer(viewer);
        delete viewer;
    }
}

_DVR_CONNECT_INFO* CMainFrame::FindDvrOfSection(const QString& dvrName) const
{
    using config::IniFile;
    return FindDvrByAddress(config::ReadText(IniFile::Address, dvrName, QStringLiteral("IP")),
                            config::ReadInt(IniFile::Address, dvrName, QStringLiteral("PORT"), 0));
}

void CMainFrame::DetachViewer(CDlgLiveViewer* viewer)
{
    // Every record, lost ones waiting for their teardown included: the section's address may
    // have changed since the viewer was attached.
    // Closing a channel may wait and serve calls, which may change the records: walk a copy.
    const int channel = viewer->Channel();
    for (const DvrRef& ref : SnapshotDvrs())
        if (IsHeld(ref) && ref.record->Viewer(channel) == static_cast<IFrameSink*>(viewer))
            ref.record->CloseLiveChannel(channel);
}

CDlgLiveViewer* CMainFrame::FindListedViewer(const IFrameSink* sink) const
{
    if (!sink)
        return nullptr;
    for (CDlgLiveViewer* viewer : m_liveViewers)
        if (static_cast<const IFrameSink*>(viewer) == sink)
            return viewer;
    return nullptr;
}

bool CMainFrame::RaiseAttachedViewer(const _DVR_CONNECT_INFO* record, int channel)
{
    CDlgLiveViewer* viewer = FindListedViewer(record->Viewer(channel));
    if (!viewer)
        return false;
    viewer->raise();
    viewer->activateWindow();
    return true;
}

void CMainFrame::OpenLiveViewer(const QString& dvrName, int channel, QPoint point, bool byEvent)
{
    if (!*m_alive)
        return;
    if (LiveViewerCount() >= kMaxLiveViewers) {
        // An event's request is served for a receive thread, which must not wait on the
        // operator, and a burst of alarms must not stack boxes: it is refused quietly.
        if (byEvent)
            platform::Trace(
                QStringLiteral("Live viewer for %1 channel %2 not opened: %3 open\r\n")
                    .arg(dvrName, QString::number(channel + 1), QString::number(kMaxLiveViewers)));
        else
            platform::ShowMessage(
                this,
                QStringLiteral("Live Viewer count limited. Close another viewer and try again, Please."));
        return;
    }
    if (channel < 0 || channel >= protocol::kMaxChannels)
        return;
    if (const _DVR_CONNECT_INFO* found = FindDvrOfSection(dvrName);
        !found || RaiseAttachedViewer(found, channel))
        return;
    auto* viewer = new CDlgLiveViewer(this, this, dvrName, channel);
    // Initialising may show a box whose nested loop runs anything posted: the viewer joins no
    // list before it, and the record is looked up again after it.
    viewer->OnInitDialog();
    // A slot whose viewer is no longer listed belongs to one on its way out (Close All, a
    // closing viewer, waiting and serving this call): the new viewer takes it.
    _DVR_CONNECT_INFO* record = FindDvrOfSection(dvrName);
    if (!record || FindListedViewer(record->Viewer(channel)) || LiveViewerCount() >= kMaxLiveViewers ||
        !*m_alive) {
        // The DVR went, or another viewer of the channel or the last free slot was taken.
        if (record)
            RaiseAttachedViewer(record, channel);
        delete viewer;
        return;
    }
    m_liveViewers.push_back(viewer);
    // A title turns "[*]" into the modified mark; the DVR's channel names are shown as they are.
    QString title = dvrName + QStringLiteral(" - ") + record->GetChannelName(channel);
    viewer->setWindowTitle(title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
    record->OpenLiveChannel(channel, viewer);
    const QWidget* view = m_mainView ? m_mainView : this;
    viewer->move(view->mapToGlobal(point));
    viewer->resize(CDlgLiveViewer::kInitialSize);
    viewer->show();
}

void CMainFrame::CloseLiveViewer(const QString& dvrName, int channel)
{
    // Out of the list before anything waits: a call served meanwhile must not find it.
    auto it = std::find_if(m_liveViewers.begin(), m_liveViewers.end(), [&](CDlgLiveViewer* viewer) {
        return viewer->DvrName() == dvrName && viewer->Channel() == channel;
    });
    if (it == m_liveViewers.end()) {
        // A slot that feeds a listed viewer belongs to that viewer (another section with the
        // same address); it is closed with it.
        if (_DVR_CONNECT_INFO* record = FindDvrOfSection(dvrName);
            record && !FindListedViewer(record->Viewer(channel)))
            record->CloseLiveChannel(channel);
        return;
    }
    CDlgLiveViewer* viewer = *it;
    m_liveViewers.erase(it);
    DetachViewer(viewer);
    delete viewer;
}

void CMainFrame::OnLiveViewerClosed(CDlgLiveViewer* viewer)
{
    // Out of the list before anything waits: a call served meanwhile must not find it and
    // delete it inside its own close event.
    auto it = std::find(m_liveViewers.begin(), m_liveViewers.end(), viewer);
    if (it == m_liveViewers.end())
        return;
    m_liveViewers.erase(it);
    // Called from the viewer's own close event, which Qt goes on handling after this
    // returns: the window goes now, the object once the event is over.
    viewer->hide();
    DetachViewer(viewer);
    viewer->deleteLater();
}

void CMainFrame::SendOpenLiveViewer(const QString& dvrName, int channel, QPoint point)
{
    platform::SendToUi([&] { OpenLiveViewer(dvrName, channel, point, true); });
}

void CMainFrame::SendCloseLiveViewer(const QString& dvrName, int channel)
{
    platform::SendToUi([&] { CloseLiveViewer(dvrName, channel); });
}

void CMainFrame::OnDvrCheck()
{
    // Viewers of a DVR whose live connection failed would freeze on their last picture.
    // Replacing one waits and serves calls, which may change the records: walk a copy.
    for (const DvrRef& ref : SnapshotDvrs())
        if (IsHeld(ref) && ref.record->Owner() && ref.record->HasDeadLiveConnection())
            ref.record->ReplaceDeadLiveConnection();
    ReconnectNextDvr();
}

QSize CMainFrame::WorkArea() const
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}

void CMainFrame::ArrangeViewers(const std::vector<QRect>& rects)
{
    for (size_t i = 0; i < rects.size() && i < m_liveViewers.size(); ++i) {
        CDlgLiveViewer* viewer = m_liveViewers[i];
        // The rectangle is the whole window, frame included.
        const QSize frameExtra = viewer->frameGeometry().size() - viewer->geometry().size();
        viewer->move(rects[i].topLeft());
        viewer->resize(rects[i].size() - frameExtra);
    }
}

void CMainFrame::TileLiveViewers()
{
    ArrangeViewers(app::TileRects(WorkArea(), LiveViewerCount()));
}

void CMainFrame::CascadeLiveViewers()
{
    ArrangeViewers(app::CascadeRects(WorkArea(), LiveViewerCount()));
}

// ---- shutdown ----

void CMainFrame::closeEvent(QCloseEvent* event)
{
    StopWorker();
    if (m_dragSettingSaved) {
        platform::SetFullWindowDrag(m_savedDragSetting);
        m_dragSettingSaved = false;
    }
    QMainWindow::closeEvent(event);
}

// ---- map view ----

CMainView* CMainFrame::MainView() const
{
    return static_cast<CMainView*>(m_mainView);
}

void CMainFrame::OpenViewerAtMark(const QString& dvrName, int channel, QPoint pagePoint, bool byEvent)
{
    CMainView* view = MainView();
    if (!*m_alive || !view)
        return;
    OpenLiveViewer(dvrName, channel, view->Page()->mapTo(view, pagePoint), byEvent);
}

void CMainFrame::CloseViewerOfMark(const QString& dvrName, int channel)
{
    if (*m_alive)
        CloseLiveViewer(dvrName, channel);
}

bool CMainFrame::FindDvrChannel(const QString& dvrName, int channel, std::uint32_t* flags,
                                QString* title) const
{
    const _DVR_CONNECT_INFO* record = FindDvrByName(dvrName);
    if (!record)
        return false;
    *flags = record->ChannelFlags(channel);
    *title = record->GetChannelName(channel);
    return true;
}

bool CMainFrame::KeepMapAspect() const
{
    const CDlgDVRList* page = DvrListPage();
    return page && page->KeepMapAspect();
}

bool CMainFrame::PopupOnEvent() const
{
    // Not while the frame goes: DVR events served during its teardown open nothing.
    const CDlgDVRList* page = DvrListPage();
    return *m_alive && page && page->PopupOnEvent();
}

void CMainFrame::DropChannelOnMap(const QString& mapName, int x, int y)
{
    if (CDlgDVRList* page = DvrListPage())
        page->DropChannelOnMap(mapName, x, y);
}

void CMainFrame::MoveCameraMark(int x, int y, int channel, const QString& dvrName, const QString& mapName)
{
    CDlgDVRList::MoveCameraMark(x, y, channel, dvrName, mapName);
}
