#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <random>

class CMainFrame;

namespace soak {

// The operator at the main window, on the UI thread, through the window's own entry points:
// right clicks on marks, viewers closed with their close box, map tabs changed, viewers tiled
// and cascaded, and now and then the Camera Manager opened, a DVR or two unticked (the ones
// unticked before ticked again) and closed.
class SoakOperator : public QObject
{
public:
    SoakOperator(CMainFrame& frame, QStringList dvrNames, unsigned seed);

    // Acts at random intervals from now on, until Stop.
    void Start();
    void Stop();

    // Each kind of action once, so that what runs later was run before: every map shown with
    // viewers opened at its marks, the Camera Manager applied with every DVR ticked, the
    // viewers tiled and cascaded, the first map shown again.
    void RunEachActionOnce();
    // Right clicks marks of the shown map until count viewers are open (or no free mark is left).
    void OpenViewersUpTo(int count);
    // Opens viewers up to count, or closes some with their close box down to it; true when
    // exactly count are open afterwards.
    bool MakeViewerCount(int count);
    // Runs the Camera Manager: with enableAll every DVR is ticked, otherwise those unticked
    // last time are ticked and up to two others unticked. False when its dialog did not come.
    bool ApplyCameraManager(bool enableAll);
    // The map tab shown, and showing one (which closes every viewer when it changes the map).
    int CurrentTab() const;
    void ShowTab(int index);
    // The DVRs whose tree item shows them logged in.
    int LoggedInDvrs() const;

    long Actions() const { return m_actions; }
    long CameraManagerRuns() const { return m_cameraManagerRuns; }
    long TabChanges() const { return m_tabChanges; }

private:
    void Act();
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    // A right click on a mark of the shown map whose channel has no viewer; false when none.
    bool RightClickFreeMark();
    void CloseViewerByCloseBox();
    void ChangeTab();

    CMainFrame& m_frame;
    QStringList m_names;
    std::mt19937 m_random;
    QTimer m_timer;
    bool m_busy = false; // an action runs (and may run a nested loop)
    qint64 m_nextCameraManager = 0;
    qint64 m_nextCloseAll = 0;
    qint64 m_started = 0;
    long m_actions = 0;
    long m_cameraManagerRuns = 0;
    long m_tabChanges = 0;
};

} // namespace soak
