#include "LiveViewerSet.h"

#include "DvrFleet.h"
#include "ViewerArrangement.h"
#include "platform/Dialogs.h"
#include "platform/Trace.h"
#include "platform/UiCall.h"
#include "protocol/DvrConnectInfo.h"
#include "video/CDlgLiveViewer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

LiveViewerSet::LiveViewerSet(DvrFleet& fleet, QWidget* window) : m_fleet(fleet), m_window(window) {}

LiveViewerSet::~LiveViewerSet()
{
    DeleteAll();
}

void LiveViewerSet::DeleteAll()
{
    CloseViewers([](const CDlgLiveViewer*) { return true; }, Order::LastFirst);
}

void LiveViewerSet::CloseAllLiveViewers()
{
    // A viewer a DVR event opens while these close is a new one and stays.
    CloseViewers([](const CDlgLiveViewer*) { return true; }, Order::FirstFirst);
}

void LiveViewerSet::CloseViewersOf(const _DVR_CONNECT_INFO* record)
{
    // A viewer opened under another section with the same address is fed by this record
    // too: it goes with the DVR, found by its slot.
    const QString name = record->DvrName();
    CloseViewers(
        [&](const CDlgLiveViewer* viewer) {
            return viewer->DvrName() == name ||
                   record->Viewer(viewer->Channel()) == static_cast<const IFrameSink*>(viewer);
        },
        Order::FirstFirst);
}

void LiveViewerSet::CloseViewers(const std::function<bool(const CDlgLiveViewer*)>& which, Order order)
{
    // Taken out of the list first: detaching waits for live connections and deleting for
    // decode threads, serving calls into the UI meanwhile, which may open or close viewers.
    std::vector<CDlgLiveViewer*> closing;
    const auto kept = std::stable_partition(m_viewers.begin(), m_viewers.end(),
                                            [&](const CDlgLiveViewer* viewer) { return !which(viewer); });
    closing.assign(kept, m_viewers.end());
    m_viewers.erase(kept, m_viewers.end());
    if (order == Order::LastFirst)
        std::reverse(closing.begin(), closing.end());
    for (CDlgLiveViewer* viewer : closing) {
        // Its slots still feed it: detached before it is deleted.
        DetachViewer(viewer);
        delete viewer;
    }
}

void LiveViewerSet::DetachViewer(CDlgLiveViewer* viewer)
{
    // Every record, lost ones waiting for their teardown included: the section's address may
    // have changed since the viewer was attached.
    // Closing a channel may wait and serve calls, which may change the records: walk a copy.
    const int channel = viewer->Channel();
    for (const DvrFleet::DvrRef& ref : m_fleet.SnapshotDvrs())
        if (m_fleet.IsHeld(ref) && ref.record->Viewer(channel) == static_cast<IFrameSink*>(viewer))
            ref.record->CloseLiveChannel(channel);
}

CDlgLiveViewer* LiveViewerSet::FindListedViewer(const IFrameSink* sink) const
{
    if (!sink)
        return nullptr;
    for (CDlgLiveViewer* viewer : m_viewers)
        if (static_cast<const IFrameSink*>(viewer) == sink)
            return viewer;
    return nullptr;
}

bool LiveViewerSet::RaiseAttachedViewer(const _DVR_CONNECT_INFO* record, int channel)
{
    CDlgLiveViewer* viewer = FindListedViewer(record->Viewer(channel));
    if (!viewer)
        return false;
    viewer->raise();
    viewer->activateWindow();
    return true;
}

void LiveViewerSet::OpenLiveViewer(const QString& dvrName, int channel, QPoint point, bool byEvent)
{
    if (!m_opening)
        return;
    if (LiveViewerCount() >= kMaxViewers) {
        // An event's request is served for a receive thread, which must not wait on the
        // operator, and a burst of alarms must not stack boxes: it is refused quietly.
        if (byEvent)
            platform::Trace(QStringLiteral("Live viewer for %1 channel %2 not opened: %3 open\r\n")
                                .arg(dvrName, QString::number(channel + 1), QString::number(kMaxViewers)));
        else
            platform::ShowMessage(
                m_window,
                QStringLiteral("Live Viewer count limited. Close another viewer and try again, Please."));
        return;
    }
    if (channel < 0 || channel >= protocol::kMaxChannels)
        return;
    if (const _DVR_CONNECT_INFO* found = m_fleet.FindDvrOfSection(dvrName);
        !found || RaiseAttachedViewer(found, channel))
        return;
    auto* viewer = new CDlgLiveViewer(m_window, this, dvrName, channel);
    // Initialising may show a box whose nested loop runs anything posted: the viewer joins no
    // list before it, and the record is looked up again after it.
    viewer->OnInitDialog();
    // A slot whose viewer is no longer listed belongs to one on its way out (Close All, a
    // closing viewer, waiting and serving this call): the new viewer takes it.
    _DVR_CONNECT_INFO* record = m_fleet.FindDvrOfSection(dvrName);
    if (!record || FindListedViewer(record->Viewer(channel)) || LiveViewerCount() >= kMaxViewers ||
        !m_opening) {
        // The DVR went, or another viewer of the channel or the last free slot was taken.
        if (record)
            RaiseAttachedViewer(record, channel);
        delete viewer;
        return;
    }
    m_viewers.push_back(viewer);
    // A title turns "[*]" into the modified mark; the DVR's channel names are shown as they are.
    QString title = dvrName + QStringLiteral(" - ") + record->GetChannelName(channel);
    viewer->setWindowTitle(title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
    record->OpenLiveChannel(channel, viewer);
    const QWidget* view = m_placementView ? m_placementView : m_window;
    viewer->move(view ? view->mapToGlobal(point) : point);
    viewer->resize(CDlgLiveViewer::kInitialSize);
    viewer->show();
}

void LiveViewerSet::CloseLiveViewer(const QString& dvrName, int channel)
{
    // Out of the list before anything waits: a call served meanwhile must not find it.
    auto it = std::find_if(m_viewers.begin(), m_viewers.end(), [&](CDlgLiveViewer* viewer) {
        return viewer->DvrName() == dvrName && viewer->Channel() == channel;
    });
    if (it == m_viewers.end()) {
        // A slot that feeds a listed viewer belongs to that viewer (another section with the
        // same address); it is closed with it.
        if (_DVR_CONNECT_INFO* record = m_fleet.FindDvrOfSection(dvrName);
            record && !FindListedViewer(record->Viewer(channel)))
            record->CloseLiveChannel(channel);
        return;
    }
    CDlgLiveViewer* viewer = *it;
    m_viewers.erase(it);
    DetachViewer(viewer);
    delete viewer;
}

void LiveViewerSet::OnLiveViewerClosed(CDlgLiveViewer* viewer)
{
    // Out of the list before anything waits: a call served meanwhile must not find it and
    // delete it inside its own close event.
    auto it = std::find(m_viewers.begin(), m_viewers.end(), viewer);
    if (it == m_viewers.end())
        return;
    m_viewers.erase(it);
    // Called from the viewer's own close event, which Qt goes on handling after this
    // returns: the window goes now, the object once the event is over.
    viewer->hide();
    DetachViewer(viewer);
    viewer->deleteLater();
}

void LiveViewerSet::SendOpenLiveViewer(const QString& dvrName, int channel, QPoint point)
{
    platform::SendToUi([&] { OpenLiveViewer(dvrName, channel, point, true); });
}

void LiveViewerSet::SendCloseLiveViewer(const QString& dvrName, int channel)
{
    platform::SendToUi([&] { CloseLiveViewer(dvrName, channel); });
}

QSize LiveViewerSet::WorkArea() const
{
    const QScreen* screen =
        m_window && m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize();
}

void LiveViewerSet::ArrangeViewers(const std::vector<QRect>& rects)
{
    for (size_t i = 0; i < rects.size() && i < m_viewers.size(); ++i) {
        CDlgLiveViewer* viewer = m_viewers[i];
        // The rectangle is the whole window, frame included.
        const QSize frameExtra = viewer->frameGeometry().size() - viewer->geometry().size();
        viewer->move(rects[i].topLeft());
        viewer->resize(rects[i].size() - frameExtra);
    }
}

void LiveViewerSet::TileLiveViewers()
{
    ArrangeViewers(app::TileRects(WorkArea(), LiveViewerCount()));
}

void LiveViewerSet::CascadeLiveViewers()
{
    ArrangeViewers(app::CascadeRects(WorkArea(), LiveViewerCount()));
}
