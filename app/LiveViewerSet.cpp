#include "LiveViewerSet.h"

#include "DvrFleet.h"
#include "ViewerArrangement.h"
#include "platform/Dialogs.h"
#include "platform/Trace.h"
#include "platform/UiCall.h"
#include "protocol/DvrConnectInfo.h"
#include "video/CDlgLiveViewer.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>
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

void LiveViewerSet::CloseViewers(const std::function<bool(const CDlgLiveViewer*)>& which, Order order,
                                 Disposal disposal)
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
        if (disposal == Disposal::HideAndDeleteLater)
            viewer->hide();
        // Its slots still feed it: detached before it is deleted.
        DetachViewer(viewer);
        if (disposal == Disposal::HideAndDeleteLater)
            viewer->deleteLater();
        else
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

bool LiveViewerSet::RaiseAttachedViewer(const _DVR_CONNECT_INFO* record, int channel, bool activate)
{
    CDlgLiveViewer* viewer = FindListedViewer(record->Viewer(channel));
    if (!viewer)
        return false;
    // Raising alone leaves the keyboard where it is: a repeated alarm must not take it from
    // whatever the operator is typing in.
    viewer->raise();
    if (activate)
        viewer->activateWindow();
    return true;
}

void LiveViewerSet::OpenLiveViewer(const QString& dvrName, int channel, QPoint point, bool byEvent)
{
    if (!m_opening)
        return;
    const bool validChannel = channel >= 0 && channel < protocol::kMaxChannels;
    const _DVR_CONNECT_INFO* found = validChannel ? m_fleet.FindDvrOfSection(dvrName) : nullptr;
    // A channel whose viewer is open raises it, also with 18 open: nothing was refused, and
    // neither a box nor an event list row may say so.
    if (found && RaiseAttachedViewer(found, channel, !byEvent))
        return;
    if (LiveViewerCount() >= kMaxViewers) {
        // An event's request is served for a receive thread, which must not wait on the
        // operator, and a burst of alarms must not stack boxes: it is refused quietly.
        if (byEvent) {
            platform::Trace(QStringLiteral("Live viewer for %1 channel %2 not opened: %3 open\r\n")
                                .arg(dvrName, QString::number(channel + 1), QString::number(kMaxViewers)));
            if (m_refusedReport)
                m_refusedReport(dvrName, channel);
        } else {
            platform::ShowMessage(
                m_window,
                QStringLiteral("Live Viewer count limited. Close another viewer and try again, Please."));
        }
        return;
    }
    if (!found)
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
            RaiseAttachedViewer(record, channel, !byEvent);
        delete viewer;
        return;
    }
    m_viewers.push_back(viewer);
    // A title turns "[*]" into the modified mark; the DVR's channel names are shown as they are.
    QString title = dvrName + QStringLiteral(" - ") + record->GetChannelName(channel);
    viewer->setWindowTitle(title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
    record->OpenLiveChannel(channel, viewer);
    const QWidget* view = m_placementView ? m_placementView : m_window;
    // A mark at the page's right or bottom edge maps one pixel past it: with the window flush
    // against its screen's edge that pixel is on the next screen, where the viewer would go.
    const QPoint corner =
        view ? view->mapToGlobal(QPoint(std::clamp(point.x(), 0, std::max(0, view->width() - 1)),
                                        std::clamp(point.y(), 0, std::max(0, view->height() - 1))))
             : point;
    viewer->resize(CDlgLiveViewer::kInitialSize);
    PlaceViewer(viewer, corner);
    if (byEvent) {
        viewer->setAttribute(Qt::WA_ShowWithoutActivating);
        viewer->show();
    } else {
        viewer->show();
        viewer->raise();
        viewer->activateWindow();
    }
    // Once shown the platform may know the viewer's frame better than the guess.
    if (!WorkAreaAt(corner).contains(viewer->frameGeometry()))
        viewer->move(app::KeepOnArea(viewer->frameGeometry(), WorkAreaAt(corner)).topLeft());
}

void LiveViewerSet::PlaceViewer(CDlgLiveViewer* viewer, QPoint corner) const
{
    // A window not shown yet has no frame the platform knows of: the main window's is the
    // best guess of what the viewer's will be.
    QMargins frame;
    if (const QWindow* own = viewer->windowHandle(); own && own->isVisible())
        frame = own->frameMargins();
    else if (const QWindow* main = m_window ? m_window->windowHandle() : nullptr; main && main->isVisible())
        frame = main->frameMargins();
    // A top-level widget's position is its frame's.
    const QRect window(corner, viewer->size().grownBy(frame));
    viewer->move(app::KeepOnArea(window, WorkAreaAt(corner)).topLeft());
}

void LiveViewerSet::CloseLiveViewer(const QString& dvrName, int channel)
{
    const auto shown = [&](const CDlgLiveViewer* viewer) {
        return viewer->DvrName() == dvrName && viewer->Channel() == channel;
    };
    if (std::none_of(m_viewers.begin(), m_viewers.end(), shown)) {
        // A slot that feeds a listed viewer belongs to that viewer (another section with the
        // same address); it is closed with it.
        if (_DVR_CONNECT_INFO* record = m_fleet.FindDvrOfSection(dvrName);
            record && !FindListedViewer(record->Viewer(channel)))
            record->CloseLiveChannel(channel);
        return;
    }
    CloseViewers(shown, Order::FirstFirst);
}

void LiveViewerSet::OnLiveViewerClosed(CDlgLiveViewer* viewer)
{
    // Called from the viewer's own close event, which Qt goes on handling after this returns:
    // the window goes now, the object once the event is over. A call served meanwhile does not
    // find it, so nothing deletes it inside that event.
    CloseViewers([viewer](const CDlgLiveViewer* listed) { return listed == viewer; }, Order::FirstFirst,
                 Disposal::HideAndDeleteLater);
}

void LiveViewerSet::SendOpenLiveViewer(const QString& dvrName, int channel, QPoint point)
{
    platform::SendToUi([&] { OpenLiveViewer(dvrName, channel, point, true); });
}

void LiveViewerSet::SendCloseLiveViewer(const QString& dvrName, int channel)
{
    platform::SendToUi([&] { CloseLiveViewer(dvrName, channel); });
}

QRect LiveViewerSet::WorkArea() const
{
    const QScreen* screen =
        m_window && m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect LiveViewerSet::WorkAreaAt(QPoint point) const
{
    // A point off every screen (the window partly beyond the desktop) goes by the view's.
    if (const QScreen* screen = QGuiApplication::screenAt(point))
        return screen->availableGeometry();
    const QWidget* view = m_placementView ? m_placementView : m_window;
    if (const QScreen* screen = view ? view->screen() : nullptr)
        return screen->availableGeometry();
    return WorkArea();
}

void LiveViewerSet::ArrangeViewers(const std::vector<QRect>& rects)
{
    // On the window's screen, below a top panel or right of a left one.
    const QPoint origin = WorkArea().topLeft();
    for (size_t i = 0; i < rects.size() && i < m_viewers.size(); ++i) {
        CDlgLiveViewer* viewer = m_viewers[i];
        // The rectangle is the whole window, frame included.
        const QSize frameExtra = viewer->frameGeometry().size() - viewer->geometry().size();
        viewer->move(rects[i].topLeft() + origin);
        viewer->resize(rects[i].size() - frameExtra);
    }
}

void LiveViewerSet::TileLiveViewers()
{
    ArrangeViewers(app::TileRects(WorkArea().size(), LiveViewerCount()));
}

void LiveViewerSet::CascadeLiveViewers()
{
    ArrangeViewers(app::CascadeRects(WorkArea().size(), LiveViewerCount()));
}
