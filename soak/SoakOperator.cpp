/*
 * Acts as a random operator of the client's main window, driven by a single-shot timer on the UI
 * thread. Act runs every 0.3 to 1.2 seconds and does one action: it opens viewers by
 * right-clicking free camera marks, closes viewers, changes map tabs, or tiles or cascades them.
 * On schedules of their own, it runs the camera manager dialog or closes every viewer.
 * MakeViewerCount and RunEachActionOnce reuse the same helpers for callers that need a set viewer
 * count or each action once.
 */
#include "SoakOperator.h"

#include "app/CMainFrame.h"
#include "dvrlist/CDlgAddressManager.h"
#include "dvrlist/CDlgDVRList.h"
#include "emap/CDlgMapViewer.h"
#include "emap/CMainView.h"
#include "emap/MapGeometry.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"
#include "video/CDlgLiveViewer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTreeWidget>
#include <algorithm>

namespace soak {
namespace {

qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

bool HasViewer(const CMainFrame& frame, const QString& dvrName, int channel)
{
    for (const CDlgLiveViewer* viewer : frame.LiveViewers())
        if (viewer->DvrName() == dvrName && viewer->Channel() == channel)
            return true;
    return false;
}

} // namespace

SoakOperator::SoakOperator(CMainFrame& frame, QStringList dvrNames, unsigned seed)
    : m_frame(frame), m_names(std::move(dvrNames)), m_random(seed)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SoakOperator::Act);
}

void SoakOperator::Start()
{
    m_started = NowMs();
    // The camera manager first runs 15 to 30 seconds after start, and close-all 1 to 2 minutes
    // after; Act checks both each time it runs.
    m_nextCameraManager = m_started + Between(15000, 30000);
    m_nextCloseAll = m_started + Between(60000, 120000);
    m_timer.start(Between(300, 1200));
}

void SoakOperator::Stop()
{
    m_timer.stop();
}

int SoakOperator::LoggedInDvrs() const
{
    int count = 0;
    // Names missing from the list are skipped; the bool comparison adds 1 for each logged-in item.
    for (const QString& name : m_names)
        if (const QTreeWidgetItem* item = m_frame.DvrListPage()->FindDvrItemByName(name))
            count += CDlgDVRList::ItemImage(item) == CDlgDVRList::kImageLoggedIn;
    return count;
}

bool SoakOperator::RightClickFreeMark()
{
    CMainView* view = m_frame.MainView();
    if (!view)
        return false;
    CDlgMapViewer* page = view->Page();
    std::vector<QPoint> free;
    // Only marks whose channel has no viewer qualify; their per-mille positions are scaled to the
    // page's pixel size.
    for (const CameraMark& mark : page->Marks())
        if (!HasViewer(m_frame, mark.dvrName, mark.channel))
            free.push_back(emap::PerMilleToPixels(QPoint(mark.x, mark.y), page->size()));
    // Returns false when there is no map view or no free mark, which ends OpenViewersUpTo's clicks
    // early.
    if (free.empty())
        return false;
    const QPoint at = free[static_cast<std::size_t>(Between(0, static_cast<int>(free.size()) - 1))];
    // The page may go while the click is handled (a box's nested loop): the release goes only
    // to a page that is still there.
    QPointer<CDlgMapViewer> target(page);
    QMouseEvent press(QEvent::MouseButtonPress, at, page->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(page, &press);
    if (target) {
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::RightButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
    return true;
}

void SoakOperator::CloseViewerByCloseBox()
{
    const auto& viewers = m_frame.LiveViewers();
    if (viewers.empty())
        return;
    QPointer<CDlgLiveViewer> viewer = viewers[static_cast<std::size_t>(Between(0, int(viewers.size()) - 1))];
    viewer->close();
}

void SoakOperator::ChangeTab()
{
    QTabBar* tabs = m_frame.MainView() ? m_frame.MainView()->Tabs() : nullptr;
    if (!tabs || tabs->count() < 2)
        return;
    // Picks a tab other than the current one, each equally likely: with 4 tabs and tab 1 current,
    // it draws 0..2, and 1 and 2 shift up to 2 and 3.
    int index = Between(0, tabs->count() - 2);
    if (index >= tabs->currentIndex())
        ++index;
    tabs->setCurrentIndex(index);
    ++m_tabChanges;
}

int SoakOperator::CurrentTab() const
{
    QTabBar* tabs = m_frame.MainView() ? m_frame.MainView()->Tabs() : nullptr;
    return tabs ? tabs->currentIndex() : -1;
}

void SoakOperator::ShowTab(int index)
{
    QTabBar* tabs = m_frame.MainView() ? m_frame.MainView()->Tabs() : nullptr;
    if (tabs && index >= 0 && index < tabs->count() && index != tabs->currentIndex())
        tabs->setCurrentIndex(index);
}

void SoakOperator::OpenViewersUpTo(int count)
{
    // Not across tabs: changing the map closes every viewer. A click may open nothing (its DVR
    // just went, or an event's viewer took the last slot), so a few more than needed.
    for (int clicks = 0; clicks < 4 * count && m_frame.LiveViewerCount() < count; ++clicks)
        if (!RightClickFreeMark())
            break;
}

bool SoakOperator::MakeViewerCount(int count)
{
    // Opens viewers first, then closes one at a time until the count matches; true only if it
    // matches at the end.
    OpenViewersUpTo(count);
    // Each close goes back to the event loop, which may open or close others meanwhile.
    for (int closes = 0; closes < 4 * CMainFrame::kMaxLiveViewers && m_frame.LiveViewerCount() > count;
         ++closes) {
        CloseViewerByCloseBox();
        // Processing events lets each close take effect before the count is read again.
        QCoreApplication::processEvents();
    }
    return m_frame.LiveViewerCount() == count;
}

void SoakOperator::RunEachActionOnce()
{
    QTabBar* tabs = m_frame.MainView() ? m_frame.MainView()->Tabs() : nullptr;
    // Walks the tabs from last to first, so the first tab is current at the end; each tab gets a
    // full set of viewers and then one close.
    for (int i = tabs ? tabs->count() - 1 : -1; i >= 0; --i) {
        tabs->setCurrentIndex(i);
        OpenViewersUpTo(CMainFrame::kMaxLiveViewers);
        CloseViewerByCloseBox();
    }
    ApplyCameraManager(true);
    m_frame.TileLiveViewers();
    m_frame.CascadeLiveViewers();
}

bool SoakOperator::ApplyCameraManager(bool enableAll)
{
    QAction* command = m_frame.Command(res::ID_CAMERA_MANAGER);
    if (!command)
        return false;
    bool handled = false;
    // trigger runs the modal dialog; this timer fires inside its nested loop every 50 ms to find
    // the dialog and work it.
    QTimer poll;
    poll.setInterval(50);
    int polls = 0;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<CDlgAddressManager*>(QApplication::activeModalWidget());
        if (!dialog) {
            // 600 polls at 50 ms is about 30 seconds.
            if (++polls > 600)
                poll.stop(); // the dialog never came; the run reports it
            return;
        }
        poll.stop();
        QTreeWidget* list = dialog->List();
        const int rows = list->topLevelItemCount();
        std::vector<QTreeWidgetItem*> ticked;
        // Every unticked row is ticked; rows that were already ticked become the only candidates
        // for unticking.
        for (int i = 0; i < rows; ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            if (item->checkState(0) == Qt::Unchecked)
                item->setCheckState(0, Qt::Checked);
            else
                ticked.push_back(item);
        }
        if (!enableAll) {
            // Unticks 0 to 2 of the rows that were ticked before, never one that was ticked just
            // now.
            for (int n = Between(0, 2); n > 0 && !ticked.empty(); --n) {
                const std::size_t pick = static_cast<std::size_t>(Between(0, int(ticked.size()) - 1));
                ticked[pick]->setCheckState(0, Qt::Unchecked);
                ticked.erase(ticked.begin() + static_cast<std::ptrdiff_t>(pick));
            }
        }
        // Only closing through the dialog's own button counts as handled; without that button the
        // dialog is rejected and the method returns false.
        if (auto* close = res::FindControl<QAbstractButton>(dialog, res::IDC_ADDRESS_CLOSE)) {
            handled = true;
            close->click();
        } else {
            dialog->reject();
        }
    });
    poll.start();
    command->trigger(); // runs the dialog, then applies the address book
    // Stopped in case the dialog never appeared and polling is still running.
    poll.stop();
    if (handled)
        ++m_cameraManagerRuns;
    return handled;
}

void SoakOperator::Act()
{
    // When Act runs while an action is still under way, it only reschedules itself.
    if (m_busy) {
        m_timer.start(Between(300, 1200));
        return;
    }
    m_busy = true;
    ++m_actions;
    const qint64 now = NowMs();
    // The camera manager goes before close-all; each next time is counted from when the action
    // ends, because the dialog can take long.
    if (now >= m_nextCameraManager) {
        ApplyCameraManager(false);
        m_nextCameraManager = NowMs() + Between(20000, 45000);
    } else if (now >= m_nextCloseAll) {
        m_frame.CloseAllLiveViewers();
        m_nextCloseAll = NowMs() + Between(60000, 120000);
    } else {
        // Rolls 0 to 39 open 1 to 3 viewers, or close one when full; 40 to 54 close one by its
        // close box; 55 to 62 close one through the frame; 63 to 70 open a random DVR channel; 71
        // to 76 change tab; 77 to 81 arrange the viewers; 82 to 99 do nothing.
        const int roll = Between(0, 99);
        const bool full = m_frame.LiveViewerCount() >= CMainFrame::kMaxLiveViewers;
        if (roll < 40) {
            if (full)
                CloseViewerByCloseBox();
            else
                OpenViewersUpTo(
                    std::min<int>(CMainFrame::kMaxLiveViewers, m_frame.LiveViewerCount() + Between(1, 3)));
        } else if (roll < 55) {
            CloseViewerByCloseBox();
        } else if (roll < 63) {
            if (!m_frame.LiveViewers().empty()) {
                const CDlgLiveViewer* viewer =
                    m_frame
                        .LiveViewers()[static_cast<std::size_t>(Between(0, m_frame.LiveViewerCount() - 1))];
                m_frame.CloseLiveViewer(QString(viewer->DvrName()), viewer->Channel());
            }
        } else if (roll < 71) {
            if (!full && !m_names.empty())
                m_frame.OpenLiveViewer(m_names[Between(0, int(m_names.size()) - 1)], Between(0, 15),
                                       QPoint(Between(0, 600), Between(0, 400)));
        } else if (roll < 77) {
            // The new map's page closes the old map's viewers; the operator opens new ones.
            ChangeTab();
            OpenViewersUpTo(Between(12, CMainFrame::kMaxLiveViewers));
        } else if (roll < 82) {
            // Odd rolls 77, 79 and 81 tile; even rolls 78 and 80 cascade.
            if (roll % 2)
                m_frame.TileLiveViewers();
            else
                m_frame.CascadeLiveViewers();
        }
    }
    m_busy = false;
    // Rearmed last, so the next action is timed from the end of this one.
    m_timer.start(Between(300, 1200));
}

} // namespace soak
