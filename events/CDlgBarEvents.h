#pragma once

#include "docking/CDockingControlCF.h"

class QMainWindow;
class QMenu;
class QTreeView;

namespace events {
class EventLog;
}

// The "Events" docking bar: the event list, newest first, with the alarms waiting for their
// acknowledgement in bold and counted in the caption ("Events - 3 new"). Space or the list's
// menu acknowledges the selected rows, "Acknowledge All" every one. UI thread only.
class CDlgBarEvents : public CDockingControlCF
{
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 600;
    static constexpr int kDefaultHeight = 160;
    // Height while docked at the top or bottom, width while docked at the left or right.
    static constexpr int kMaxDockedThickness = 500;
    static constexpr int kMinDockedThickness = 80;

    // The log outlives the bar.
    CDlgBarEvents(events::EventLog& log, QWidget* parent = nullptr);

    bool Create(QMainWindow* frame);
    QTreeView* List() const { return m_list; }
    // The caption for this many alarms waiting: "Events", "Events - 3 new".
    static QString Title(int unacknowledged);

    void AcknowledgeSelected();
    void AcknowledgeAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowListMenu(QPoint at);
    void UpdateTitle(int unacknowledged);

    events::EventLog& m_log;
    QTreeView* m_list;
};
