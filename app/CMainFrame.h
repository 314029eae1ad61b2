#pragma once

#include <QMainWindow>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class QAction;
class QDockWidget;
class QLabel;
class QToolBar;

// The main window: menus, the live viewer toolbar, a hidden status bar, the "DVR List" bar,
// the list of open live viewers and the worker thread.
class CMainFrame : public QMainWindow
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

    QToolBar* Toolbar() const { return m_toolbar; }
    QDockWidget* DvrListBar() const { return m_dvrListBar; }
    QAction* Command(int id) const;
    bool WorkerRunning() const { return m_workerRunning.load(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenus();
    bool CreateToolbar();
    void CreateStatusBar();
    void CreateDvrListBar();
    QAction* AddCommand(QMenu* menu, const QString& text, int id, const QString& prompt = {});

    void StartWorker();
    void StopWorker();
    void WorkerThreadProc();
    void OnDvrCheck();

    void OnViewDvrList();
    void OnMapManager();
    void OnCameraManager();
    void OnAppAbout();

    // Screen area without the task bar, as the viewer arrangements use it.
    QSize WorkArea() const;
    void ArrangeViewers(const std::vector<QRect>& rects);

    QStatusBar* m_statusBar = nullptr;
    QWidget* m_mainView = nullptr;
    QDockWidget* m_dvrListBar = nullptr;
    std::vector<QWidget*> m_liveViewers;
    std::atomic<bool> m_workerRunning{false};
    std::atomic<bool> m_workerExited{true};
    std::thread m_worker;
    QToolBar* m_toolbar = nullptr;
    bool m_savedDragSetting = true;
    bool m_dragSettingSaved = false;
    // Posted calls from the worker check this on the UI thread before touching the frame.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
