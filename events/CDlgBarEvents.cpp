/*
 * Docking bar whose client is a tree view showing the EventLog model directly, so the view's row
 * numbers are the log's row indexes. The constructor builds and wires the list, and Create must
 * come after it, since Create hands that list to the bar. The caption follows the log's
 * UnacknowledgedChanged signal. The Space key, through the event filter, and the context menu both
 * call the log's acknowledge methods.
 */
#include "CDlgBarEvents.h"

#include "EventLog.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QTreeView>

CDlgBarEvents::CDlgBarEvents(events::EventLog& log, QWidget* parent) : CDockingControlCF(parent), m_log(log)
{
    m_list = new QTreeView(this);
    res::SetControlId(m_list, res::IDC_EVENT_LIST);
    m_list->setModel(&m_log);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Same size as the state icons EventLog scales for its State column.
    m_list->setIconSize(QSize(22, 20));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setStretchLastSection(true);
    m_list->setColumnWidth(events::EventLog::kTime, 165);
    m_list->setColumnWidth(events::EventLog::kDvr, 110);
    m_list->setColumnWidth(events::EventLog::kChannel, 36);
    m_list->setColumnWidth(events::EventLog::kTitle, 110);
    m_list->setColumnWidth(events::EventLog::kWhat, 170);
    m_list->setColumnWidth(events::EventLog::kState, 60);
    // Lets eventFilter see Space before the tree view handles it.
    m_list->installEventFilter(this);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CDlgBarEvents::ShowListMenu);
    // The signal comes only when the count changes, which is why Create sets the first caption
    // itself.
    connect(&m_log, &events::EventLog::UnacknowledgedChanged, this, &CDlgBarEvents::UpdateTitle);
}

QString CDlgBarEvents::Title(int unacknowledged)
{
    return unacknowledged > 0 ? QStringLiteral("Events - %1 new").arg(unacknowledged)
                              : QStringLiteral("Events");
}

bool CDlgBarEvents::Create(QMainWindow* frame)
{
    // The caption starts from the current count, because no signal arrives until the count
    // changes.
    if (!CreateBar(Title(m_log.UnacknowledgedCount()), frame, QSize(kDefaultWidth, kDefaultHeight), true,
                   res::IDC_EVENTS_BAR, 0))
        return false;
    OnSettingChange();
    // Sets kSizeChildToClient and clears every kEdgeBits flag, keeping the other style bits.
    SetBarStyle((BarStyle() | docking::kSizeChildToClient) & ~docking::kEdgeBits);
    SetClientWindow(m_list);
    SetDockedSizeLimits(kMaxDockedThickness, kMinDockedThickness, kMaxDockedThickness, kMinDockedThickness);
    return true;
}

void CDlgBarEvents::UpdateTitle(int unacknowledged)
{
    // setWindowTitle alone would leave the docked caption showing the old count.
    setWindowTitle(Title(unacknowledged));
    // The docked caption is drawn by the bar, not by the window system.
    RepaintFrame();
}

void CDlgBarEvents::AcknowledgeSelected()
{
    QList<int> rows;
    // Each fully selected row is passed as is. The log skips rows that are out of range or already
    // acknowledged, so nothing is filtered here.
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        rows.append(index.row());
    m_log.Acknowledge(rows);
}

void CDlgBarEvents::AcknowledgeAll()
{
    m_log.AcknowledgeAll();
}

bool CDlgBarEvents::eventFilter(QObject* watched, QEvent* event)
{
    // Only a Space press on the list is taken, and returning true keeps it from the list. Every
    // other event goes to the base filter.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        AcknowledgeSelected();
        return true;
    }
    return CDockingControlCF::eventFilter(watched, event);
}

void CDlgBarEvents::ShowListMenu(QPoint at)
{
    QMenu menu(this);
    QAction* one = menu.addAction(QStringLiteral("Acknowledge"));
    res::SetControlId(one, res::ID_ACKNOWLEDGE);
    // "Acknowledge" is enabled only if at least one selected row is still waiting.
    bool waiting = false;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        waiting = waiting || m_log.Row(index.row()).IsUnacknowledged();
    one->setEnabled(waiting);
    QAction* all = menu.addAction(QStringLiteral("Acknowledge All"));
    res::SetControlId(all, res::ID_ACKNOWLEDGE_ALL);
    all->setEnabled(m_log.UnacknowledgedCount() > 0);
    connect(one, &QAction::triggered, this, &CDlgBarEvents::AcknowledgeSelected);
    connect(all, &QAction::triggered, this, &CDlgBarEvents::AcknowledgeAll);
    // The position comes in the viewport's coordinates. exec blocks until the menu closes, so the
    // menu and its actions can live on the stack.
    menu.exec(m_list->viewport()->mapToGlobal(at));
}
