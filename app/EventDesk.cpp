/*
 * Builds the "Events" dock bar and its View menu toggle, opens the event log, and turns DVR and
 * viewer reports into rows posted to that log. Create has to run before the toggle and the other
 * handlers are used, since it makes the bar and the command they reach through m_bar and
 * m_viewCommand. Every report fills an EventRow and hands it to EventLog::Post.
 */
#include "EventDesk.h"

#include "DvrFleet.h"
#include "events/CDlgBarEvents.h"
#include "protocol/DvrConnectInfo.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>

using events::EventRow;

EventDesk::EventDesk(DvrFleet& fleet, QString folder) : m_fleet(fleet), m_log(std::move(folder)) {}

EventDesk::~EventDesk()
{
    // The bar's list shows the log: it goes first, if the window has not taken it already.
    delete m_bar.data();
}

bool EventDesk::Create(QMainWindow* frame, QMenu* viewMenu)
{
    m_bar = new CDlgBarEvents(m_log, frame);
    // A failed Create returns before the View command is added or the log is opened, so the caller
    // gets false and the menu has no Events entry.
    if (!m_bar->Create(frame))
        return false;
    m_bar->setAllowedAreas(Qt::AllDockWidgetAreas);
    frame->addDockWidget(Qt::BottomDockWidgetArea, m_bar);
    frame->resizeDocks({m_bar}, {CDlgBarEvents::kDefaultHeight}, Qt::Vertical);

    m_viewCommand = viewMenu->addAction(QStringLiteral("Events(&E)"));
    res::SetControlId(m_viewCommand, res::ID_VIEW_EVENTS);
    m_viewCommand->setCheckable(true);
    m_viewCommand->setChecked(true);
    QObject::connect(m_viewCommand, &QAction::triggered, m_bar, [this] { OnViewEvents(); });
    // The tick follows the bar, however it was hidden or shown.
    QObject::connect(m_bar, &CDockingControl::ShownChanged, m_viewCommand, &QAction::setChecked);
    // Each time the View menu opens, its check is set from whether the bar is hidden at that
    // moment.
    QObject::connect(viewMenu, &QMenu::aboutToShow, m_bar,
                     [this] { m_viewCommand->setChecked(!m_bar->isHidden()); });

    m_log.OpenLog(frame);
    return true;
}

void EventDesk::OnViewEvents()
{
    // A hidden bar is shown and a shown one is hidden, and the check is then read back from the
    // bar rather than flipped.
    m_bar->setVisible(m_bar->isHidden());
    m_viewCommand->setChecked(!m_bar->isHidden());
}

void EventDesk::ReportDvrEvent(_DVR_CONNECT_INFO* record, int channel, std::uint32_t code, int state)
{
    // The record's names are read under its own lock: safe on the receive thread.
    EventRow row;
    row.kind = EventRow::Kind::DvrEvent;
    row.dvr = record->DvrName();
    row.channel = channel;
    row.title = record->GetChannelName(channel);
    row.code = code;
    row.state = state;
    m_log.Post(std::move(row));
}

void EventDesk::ReportLoggedIn(const _DVR_CONNECT_INFO* record)
{
    EventRow row;
    row.kind = EventRow::Kind::LoggedIn;
    row.dvr = record->DvrName();
    m_log.Post(std::move(row));
}

void EventDesk::ReportDisconnected(const _DVR_CONNECT_INFO* record)
{
    EventRow row;
    row.dvr = record->DvrName();
    // Held is checked first, so the operator's Disconnect gives a Disconnected row even for a
    // logged-in DVR; otherwise only a logged-in record gives a Lost row.
    if (m_fleet.IsDvrHeld(row.dvr))
        row.kind = EventRow::Kind::Disconnected;
    else if (record->IsLoggedIn())
        row.kind = EventRow::Kind::Lost;
    else
        return;
    m_log.Post(std::move(row));
}

void EventDesk::ReportViewerRefused(const QString& dvrName, int channel)
{
    EventRow row;
    row.kind = EventRow::Kind::ViewerRefused;
    row.dvr = dvrName;
    row.channel = channel;
    row.title = m_fleet.GetChannelName(dvrName, channel);
    m_log.Post(std::move(row));
}
