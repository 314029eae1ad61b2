#include "CMainFrame.h"

#include "CTeskEMapApp.h"
#include "FramePlacement.h"
#include "dvrlist/CDlgAddressManager.h"
#include "dvrlist/CDlgBarDVRList.h"
#include "dvrlist/CDlgDVRList.h"
#include "emap/CDlgMapManager.h"
#include "emap/CDlgMapViewer.h"
#include "emap/CMainView.h"
#include "platform/FullWindowDrag.h"
#include "platform/TickCount.h"
#include "platform/UiCall.h"
#include "protocol/DvrConnectInfo.h"
#include "res/ControlId.h"
#include "res/ImageStrip.h"
#include "res/ResourceIds.h"
#include "res/ResourcePaths.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <chrono>

CMainFrame::CMainFrame() : m_fleet(*this, *this, this), m_viewers(m_fleet, this)
{
    res::SetControlId(this, res::IDR_MAINFRAME);
    m_viewers.SetRefusedReport(
        [this](const QString& dvr, int channel) { m_events.ReportViewerRefused(dvr, channel); });
}

CMainFrame::~CMainFrame()
{
    // DVR events served while the records go open nothing.
    *m_alive = false;
    m_viewers.StopOpening();
    m_fleet.StopTeardowns();
    StopWorker();
    m_fleet.DisposeAll();
    m_viewers.DeleteAll();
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
    m_viewers.SetPlacementView(m_mainView);

    CreateMenus();
    if (!CreateToolbar())
        return false;
    CreateStatusBar();
    if (!CreateDvrListBar() || !m_events.Create(this, m_viewMenu))
        return false;
    DvrListPage()->SetChannelDropTarget(MainView());
    MainView()->SetChannelShownListener([this](const QString& dvrName, int channel, int state) {
        // A record that began to go has shown its DVR down in the tree already.
        _DVR_CONNECT_INFO* record = FindDvrByName(dvrName);
        if (record && record->Owner() && record->IsLoggedIn())
            DvrListPage()->SetChannelImage(record, channel, CDlgDVRList::kFirstChannelImage + state);
    });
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

    QMenu* view = m_viewMenu = menuBar()->addMenu(QStringLiteral("View(&V)"));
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
    m_dvrListBar->Page()->SetHost(&m_fleet);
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
    // Marks find their DVRs by the book's names, and adding a DVR may rewrite their keys.
    if (CMainView* view = MainView())
        view->ReloadMarks();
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
                    m_fleet.OnDvrCheck();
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
    platform::SendToUi([&] { m_fleet.OnChannelListArrived(data.addressText, data.port); });
}

// ---- what the records report, and what becomes of them ----

void CMainFrame::QueueDvrEvent(const _DVR_EVENT_DATA& data)
{
    _DVR_EVENT_DATA copy = data;
    m_eventQueue.Push(copy);
}

void CMainFrame::OnDvrEvent(_DVR_CONNECT_INFO* record, int channel, int)
{
    // Never waits for the UI thread: the marks, tabs and tree take the channel's state as its
    // record gives it at the view's next display frame, however many events come meanwhile.
    if (CMainView* view = MainView())
        view->QueueChannelChange(record->DvrName(), channel);
}

void CMainFrame::OnDvrAdded(_DVR_CONNECT_INFO* record)
{
    DvrListPage()->AddDvrItem(record);
}

void CMainFrame::OnDvrLoggedIn(_DVR_CONNECT_INFO* record)
{
    DvrListPage()->ShowDvrChannels(record);
    FollowDvrOnMap(record);
    m_events.ReportLoggedIn(record);
}

void CMainFrame::OnDvrClosing(_DVR_CONNECT_INFO* record)
{
    // The record no longer counts: its marks go grey before its viewers close, which waits.
    FollowDvrOnMap(record);
    m_viewers.CloseViewersOf(record);
}

void CMainFrame::OnDvrDisconnected(_DVR_CONNECT_INFO* record)
{
    DvrListPage()->SetDvrDisconnected(record);
    FollowDvrOnMap(record);
    m_events.ReportDisconnected(record);
}

void CMainFrame::OnDvrRemoved(_DVR_CONNECT_INFO* record)
{
    DvrListPage()->RemoveDvrItem(record);
    FollowDvrOnMap(record);
}

void CMainFrame::FollowDvrOnMap(const _DVR_CONNECT_INFO* record)
{
    if (CMainView* view = MainView())
        view->FollowDvr(record->DvrName());
}

QString CMainFrame::NextDisconnectedDvr(const QString& after,
                                        const std::function<bool(const QString&)>& eligible)
{
    return DvrListPage()->GetNextDisconnectedDvrName(after, eligible);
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
    // A record still connecting has no channel states yet: its flag words are not the DVR's.
    const _DVR_CONNECT_INFO* record = FindDvrByName(dvrName);
    if (!record || !record->IsLoggedIn())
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
    if (CDlgDVRList* page = DvrListPage())
        page->MoveCameraMark(x, y, channel, dvrName, mapName);
}
