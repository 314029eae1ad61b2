#pragma once

#include "video/ILiveViewerHost.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

class CDlgLiveViewer;
class DvrFleet;
class IFrameSink;
class QWidget;
class _DVR_CONNECT_INFO;

// The open live viewers, in opening order, at most 18; each fed by the fleet's record of its
// DVR through the record's slot for its channel. The viewers' host: the operator's close
// comes here.
//
// Threads: UI thread only; SendOpenLiveViewer and SendCloseLiveViewer are the way in from
// other threads (they wait until the UI thread has run them).
//
// Re-entrancy: detaching a viewer may close a live connection, which waits and serves calls
// meanwhile; a viewer's initialisation may show a box, whose nested loop runs posted calls.
// So a viewer joins the list only after its initialisation, once its record has been looked
// up again; it leaves the list before anything waits; it is detached from every record's slot
// (walking the fleet's snapshot, each record re-checked) and only then deleted. A viewer a
// DVR event asks for never shows a box: over the limit it is refused with a trace line.
class LiveViewerSet : public ILiveViewerHost
{
public:
    static constexpr int kMaxViewers = 18;

    // window: the viewers' parent, the parent of the limit's box, and where points are given
    // until SetPlacementView names another widget.
    LiveViewerSet(DvrFleet& fleet, QWidget* window);
    // Deletes the viewers left (DeleteAll). The fleet outlives the set.
    ~LiveViewerSet() override;
    LiveViewerSet(const LiveViewerSet&) = delete;
    LiveViewerSet& operator=(const LiveViewerSet&) = delete;

    void SetPlacementView(QWidget* view) { m_placementView = view; }
    // Told of every viewer a DVR event asked for and the limit refused, so no alarm goes unseen.
    void SetRefusedReport(std::function<void(const QString& dvrName, int channel)> report)
    {
        m_refusedReport = std::move(report);
    }
    int LiveViewerCount() const { return static_cast<int>(m_viewers.size()); }
    const std::vector<CDlgLiveViewer*>& LiveViewers() const { return m_viewers; }

    // Opens the channel's viewer with its top-left corner at the point (in the placement
    // view's pixels), moved as far as it takes for the whole window to lie on the work area of
    // the screen that holds the point; or raises the one that shows it. byEvent: asked for by a
    // DVR event, which never takes the keyboard from the operator (the viewer is shown or
    // raised without being activated); the operator's own request activates it.
    void OpenLiveViewer(const QString& dvrName, int channel, QPoint point, bool byEvent);
    void CloseLiveViewer(const QString& dvrName, int channel);
    // ILiveViewerHost: the operator closed the viewer.
    void OnLiveViewerClosed(CDlgLiveViewer* viewer) override;
    // From any thread, waiting until the UI thread has done it (a DVR event's request).
    void SendOpenLiveViewer(const QString& dvrName, int channel, QPoint point);
    void SendCloseLiveViewer(const QString& dvrName, int channel);

    // The viewers open now go; one asked for while they close is new and stays, so a stream
    // of events can not keep this going for ever.
    void CloseAllLiveViewers();
    // The record is going: its DVR's viewers go, and any other it feeds (a section with the
    // same address).
    void CloseViewersOf(const _DVR_CONNECT_INFO* record);
    void TileLiveViewers();
    void CascadeLiveViewers();

    // The window is going: nothing opens from now on.
    void StopOpening() { m_opening = false; }
    // Deletes every viewer, from the back (the window's shutdown, once the records are gone).
    void DeleteAll();

private:
    enum class Order
    {
        FirstFirst,
        LastFirst
    };
    enum class Disposal
    {
        Delete,
        HideAndDeleteLater // from the viewer's own close event
    };
    // Takes the viewers `which` picks out of the list, then detaches and deletes each, in
    // opening order or from the last.
    void CloseViewers(const std::function<bool(const CDlgLiveViewer*)>& which, Order order,
                      Disposal disposal = Disposal::Delete);
    // Clears every record's slot that holds the viewer (closing live connections left
    // without channels), so nothing hands it a frame any more.
    void DetachViewer(CDlgLiveViewer* viewer);
    // The listed viewer that is this frame sink, if any.
    CDlgLiveViewer* FindListedViewer(const IFrameSink* sink) const;
    // Raises the viewer attached to the record's channel, activating it for the operator; false
    // when there is none.
    bool RaiseAttachedViewer(const _DVR_CONNECT_INFO* record, int channel, bool activate);
    // Screen area without the task bar and panels: of the window's screen for the
    // arrangements, of the screen holding a point (in global pixels) for a viewer opened there.
    QRect WorkArea() const;
    QRect WorkAreaAt(QPoint point) const;
    // Moves the viewer so that its window, frame included, lies on the work area at the corner.
    void PlaceViewer(CDlgLiveViewer* viewer, QPoint corner) const;
    void ArrangeViewers(const std::vector<QRect>& rects);

    DvrFleet& m_fleet;
    QWidget* const m_window;
    QWidget* m_placementView = nullptr;
    std::vector<CDlgLiveViewer*> m_viewers;
    bool m_opening = true;
    std::function<void(const QString&, int)> m_refusedReport;
};
