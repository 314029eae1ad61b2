#include "CSectionListDialog.h"

#include "config/IniStore.h"
#include "platform/Dialogs.h"
#include "res/ControlId.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QPushButton* MakeButton(QWidget* parent, int id, const char* caption)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    res::SetControlId(button, id);
    // Enter in the list triggers no button: adding or deleting takes a click.
    button->setAutoDefault(false);
    return button;
}

bool IsEnterOrEscape(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

} // namespace

CSectionListDialog::CSectionListDialog(const Setup& setup, QWidget* parent) : QDialog(parent), m_setup(setup)
{
    if (setup.dialogId != 0)
        res::SetControlId(this, setup.dialogId);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QString::fromLatin1(setup.title));

    m_list = new QTreeWidget(this);
    res::SetControlId(m_list, setup.listId);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(setup.selection == Selection::Extended ? QAbstractItemView::ExtendedSelection
                                                                    : QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnCount(int(setup.columns.size()));
    QStringList headings;
    int listWidth = 0;
    for (const Column& column : setup.columns) {
        headings << QString::fromLatin1(column.heading);
        listWidth += column.width;
    }
    m_list->setHeaderLabels(headings);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionsMovable(false);
    for (int i = 0; i < int(setup.columns.size()); ++i)
        m_list->header()->resizeSection(i, setup.columns[i].width);
    // Room for every column without a horizontal scroll bar, and for a vertical one.
    m_list->setMinimumSize(listWidth + 2 * m_list->frameWidth() + 20, 260);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CSectionListDialog::OnSelectionChanged);

    auto* add = MakeButton(this, setup.addId, "ADD");
    auto* edit = MakeButton(this, setup.editId, "EDIT");
    auto* remove = MakeButton(this, setup.deleteId, "DELETE");
    auto* close = MakeButton(this, setup.closeId, "CLOSE");
    // Ticking or clearing every row at once is wired but not offered.
    auto* selectAll = MakeButton(this, setup.selectAllId, setup.selectAllText);
    auto* clearAll = MakeButton(this, setup.clearAllId, setup.clearAllText);
    selectAll->hide();
    clearAll->hide();
    connect(add, &QPushButton::clicked, this, &CSectionListDialog::OnAdd);
    connect(edit, &QPushButton::clicked, this, &CSectionListDialog::OnEdit);
    connect(remove, &QPushButton::clicked, this, &CSectionListDialog::OnDelete);
    connect(close, &QPushButton::clicked, this, &CSectionListDialog::OnClose);
    connect(selectAll, &QPushButton::clicked, this, [this] { SetAllChecks(true); });
    connect(clearAll, &QPushButton::clicked, this, [this] { SetAllChecks(false); });

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {add, edit, remove, selectAll, clearAll})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(close);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());

    if (setup.keysInert) {
        // Stopped wherever the focus is inside this dialog; a dialog opened from here has keys of
        // its own.
        installEventFilter(this);
        for (QWidget* child : findChildren<QWidget*>())
            child->installEventFilter(this);
    }

    if (!setup.fillOnFirstShow) {
        m_filled = true;
        FillList();
    }
}

bool CSectionListDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (m_setup.keysInert && IsEnterOrEscape(event))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CSectionListDialog::showEvent(QShowEvent* event)
{
    if (!m_filled) {
        m_filled = true;
        FillList();
    }
    QDialog::showEvent(event);
}

void CSectionListDialog::FillList()
{
    m_list->clear();
    m_selectionMark = -1;
    for (const QString& name : config::ListSections(m_setup.file)) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        for (int i = 0; i < int(m_setup.columns.size()); ++i) {
            const char* key = m_setup.columns[i].key;
            item->setText(i, key ? config::ReadText(m_setup.file, name, QString::fromLatin1(key)) : name);
        }
        const bool enabled = config::ReadInt(m_setup.file, name, QStringLiteral("ENABLED"), 0) != 0;
        item->setCheckState(0, enabled ? Qt::Checked : Qt::Unchecked);
    }
}

void CSectionListDialog::OnSelectionChanged()
{
    if (m_setup.selection == Selection::Single) {
        const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
        if (!selected.isEmpty())
            m_selectionMark = m_list->indexOfTopLevelItem(selected.front());
        return;
    }
    // The row a selection starts at: the one clicked, not the far end of a shift-click.
    QTreeWidgetItem* current = m_list->currentItem();
    if (!current || !current->isSelected())
        return;
    if (m_selectionMark >= 0 && (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        return;
    m_selectionMark = m_list->indexOfTopLevelItem(current);
}

void CSectionListDialog::OnAdd()
{
    // Counted before adding, disabled rows too: the file may grow to one more than the limit.
    if (m_list->topLevelItemCount() > m_setup.maxBeforeAdd) {
        platform::ShowMessage(this, QString::fromLatin1(m_setup.tooMany));
        return;
    }
    RunInfo(QString(), true);
    FillList();
}

void CSectionListDialog::OnEdit()
{
    if (m_selectionMark < 0) {
        platform::ShowMessage(this, QStringLiteral("Please Select Item to Edit"));
        return;
    }
    RunInfo(m_list->topLevelItem(m_selectionMark)->text(0), false);
    FillList();
}

void CSectionListDialog::OnDelete()
{
    if (m_selectionMark < 0) {
        platform::ShowMessage(this, QStringLiteral("Please Select Item to Delete."));
        return;
    }
    // Taken before the question: the box runs its own event loop.
    const QString name = m_list->topLevelItem(m_selectionMark)->text(0);
    const platform::MsgResult answer =
        platform::ShowMessage(nullptr, QStringLiteral("Really?"), platform::MsgButtons::YesNo,
                              platform::MsgIcon::Warning, QString::fromLatin1(m_setup.deleteCaption));
    // Only the section goes; whatever other files hold for it stays. The store cannot tell a full
    // disk from lines that would read differently without the section (an 8-bit file whose code
    // page it decides), so the box names both.
    if (answer == platform::MsgResult::Yes && !config::DeleteSection(m_setup.file, name))
        platform::ShowMessage(this, QString::fromLatin1(m_setup.deleteFailed));
    FillList();
}

void CSectionListDialog::OnClose()
{
    // Only sections still in the file: one removed behind the dialog does not come back holding
    // ENABLED alone (a DVR without address or port, tried at every reconnection). One write, so a
    // failure leaves no row stored and others not.
    QList<config::IniUpdate> updates;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        updates.append({item->text(0),
                        QStringLiteral("ENABLED"),
                        item->checkState(0) == Qt::Unchecked ? QStringLiteral("0") : QStringLiteral("1"),
                        {}});
    }
    if (!config::UpdateEntries(m_setup.file, updates)) {
        platform::ShowMessage(this, QString::fromLatin1(m_setup.saveFailed));
        return;
    }
    done(0);
}

void CSectionListDialog::SetAllChecks(bool ticked)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}
