#pragma once

#include "events/CDlgBarEvents.h"
#include "events/EventLog.h"

#include <QPointer>
#include <QString>
#include <cstdint>

class DvrFleet;
class QAction;
class QMainWindow;
class QMenu;
class _DVR_CONNECT_INFO;

// The window's side of the event list: makes the "Events" bar (docked at the bottom) and its
// View command, and turns what the DVRs and the viewers report into rows.
//
// Threads: ReportDvrEvent runs on a DVR's receive thread and only posts the row (EventLog);
// everything else on the UI thread. The desk outlives the DVR records (the frame disposes them
// first), so no receive thread reports to it once it is going.
class EventDesk
{
public:
    explicit EventDesk(DvrFleet& fleet, QString folder = QStringLiteral("events"));
    ~EventDesk();
    EventDesk(const EventDesk&) = delete;
    EventDesk& operator=(const EventDesk&) = delete;

    // Adds the bar to the frame and its command to the View menu; opens today's log (a folder
    // that cannot be written says so once). False when the bar could not be made.
    bool Create(QMainWindow* frame, QMenu* viewMenu);

    events::EventLog& Log() { return m_log; }
    CDlgBarEvents* Bar() const { return m_bar; }

    // A DVR event: any thread.
    void ReportDvrEvent(_DVR_CONNECT_INFO* record, int channel, std::uint32_t code, int state);
    // UI thread.
    void ReportLoggedIn(const _DVR_CONNECT_INFO* record);
    // Lost, or disconnected by the operator; a record that never logged in is only a failed
    // attempt of the reconnection tick and makes no row.
    void ReportDisconnected(const _DVR_CONNECT_INFO* record);
    void ReportViewerRefused(const QString& dvrName, int channel);

private:
    void OnViewEvents();

    DvrFleet& m_fleet;
    events::EventLog m_log;
    QPointer<CDlgBarEvents> m_bar;
    QAction* m_viewCommand = nullptr;
};
