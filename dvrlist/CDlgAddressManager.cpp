#include "CDlgAddressManager.h"

#include "CDlgAddressInfo.h"
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "platform/Dialogs.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <iterator>

namespace {

using config::IniFile;

struct Column
{
    const char* heading;
    int width;
};
constexpr Column kColumns[] = {{"NAME", 120}, {"IP ADDRESS", 150}, {"DESCRIPTION", 170}};

QPushButton* MakeButton(QWidget* parent, int id, const char* caption)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    res::SetControlId(button, id);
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

CDlgAddressManager::CDlgAddressManager(QWidget* parent) : QDialog(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QStringLiteral("CAMERA MANAGER"));

    m_list = new QTreeWidget(this);
    res::SetControlId(m_list, res::IDC_ADDRESS_LIST);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setColumnCount(int(std::size(kColumns)));
    QStringList headings;
    int listWidth = 0;
    for (const Column& column : kColumns) {
        headings << QString::fromLatin1(column.heading);
        listWidth += column.width;
    }
    m_list->setHeaderLabels(headings);
    m_list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionsMovable(false);
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        m_list->header()->resizeSection(i, kColumns[i].width);
    // Room for every column without a horizontal scroll bar, and for a vertical one.
    m_list->setMinimumSize(listWidth + 2 * m_list->frameWidth() + 20, 260);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CDlgAddressManager::OnSelectionChanged);

    auto* add = MakeButton(this, res::IDC_ADDRESS_ADD, "ADD");
    auto* edit = MakeButton(this, res::IDC_ADDRESS_EDIT, "EDIT");
    auto* remove = MakeButton(this, res::IDC_ADDRESS_DELETE, "DELETE");
    auto* close = MakeButton(this, res::IDC_ADDRESS_CLOSE, "CLOSE");
    // Ticking or clearing every row at once is wired but not offered.
    auto* selectAll = MakeButton(this, res::IDC_ADDRESS_SELECT_ALL, "SELECT ALL");
    auto* clearAll = MakeButton(this, res::IDC_ADDRESS_CLEAR_ALL, "CLEAR ALL");
    selectAll->hide();
    clearAll->hide();
    connect(add, &QPushButton::clicked, this, &CDlgAddressManager::OnAdd);
    connect(edit, &QPushButton::clicked, this, &CDlgAddressManager::OnEdit);
    connect(remove, &QPushButton::clicked, this, &CDlgAddressManager::OnDelete);
    connect(close, &QPushButton::clicked, this, &CDlgAddressManager::OnClose);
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

    // Enter and Escape are stopped wherever the focus is inside this dialog; a dialog opened from
    // here has keys of its own.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    FillList();
}

bool CDlgAddressManager::eventFilter(QObject* watched, QEvent* event)
{
    if (IsEnterOrEscape(event))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CDlgAddressManager::FillList()
{
    m_list->clear();
    m_selectionMark = -1;
    for (const QString& name : config::ListSections(IniFile::Address)) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setText(0, name);
        item->setText(1, config::ReadText(IniFile::Address, name, QStringLiteral("IP")));
        item->setText(2, config::ReadText(IniFile::Address, name, QStringLiteral("DESCRIPTION")));
        const bool enabled = config::ReadInt(IniFile::Address, name, QStringLiteral("ENABLED"), 0) != 0;
        item->setCheckState(0, enabled ? Qt::Checked : Qt::Unchecked);
    }
}

void CDlgAddressManager::OnSelectionChanged()
{
    // The row a selection starts at: the one clicked, not the far end of a shift-click.
    QTreeWidgetItem* current = m_list->currentItem();
    if (!current || !current->isSelected())
        return;
    if (m_selectionMark >= 0 && (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        return;
    m_selectionMark = m_list->indexOfTopLevelItem(current);
}

void CDlgAddressManager::RunAddressInfo(const QString& name, bool adding)
{
    CDlgAddressInfo dialog(this);
    dialog.SetDvrName(name);
    dialog.SetAdding(adding);
    dialog.exec();
    // Whatever the answer: the list shows the file as it is now.
    FillList();
}

void CDlgAddressManager::OnAdd()
{
    // Counted before adding, disabled DVRs too: the book may grow to one more than this.
    if (m_list->topLevelItemCount() > kMaxDvrsBeforeAdd) {
        platform::ShowMessage(this, QStringLiteral("Too Many DVRs."));
        return;
    }
    RunAddressInfo(QString(), true);
}

void CDlgAddressManager::OnEdit()
{
    if (m_selectionMark < 0) {
        platform::ShowMessage(this, QStringLiteral("Please Select Item to Edit"));
        return;
    }
    RunAddressInfo(m_list->topLevelItem(m_selectionMark)->text(0), false);
}

void CDlgAddressManager::OnDelete()
{
    if (m_selectionMark < 0) {
        platform::ShowMessage(this, QStringLiteral("Please Select Item to Delete."));
        return;
    }
    // Taken before the question: the box runs its own event loop.
    const QString name = m_list->topLevelItem(m_selectionMark)->text(0);
    const platform::MsgResult answer =
        platform::ShowMessage(nullptr, QStringLiteral("Really?"), platform::MsgButtons::YesNo,
                              platform::MsgIcon::Warning, QStringLiteral("Delete Address"));
    // The DVR's camera marks stay in camera.ini.
    if (answer == platform::MsgResult::Yes)
        config::DeleteSection(IniFile::Address, name);
    FillList();
}

void CDlgAddressManager::OnClose()
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        config::WriteText(IniFile::Address, item->text(0), QStringLiteral("ENABLED"),
                          item->checkState(0) == Qt::Unchecked ? QStringLiteral("0") : QStringLiteral("1"));
    }
    done(0);
}

void CDlgAddressManager::SetAllChecks(bool ticked)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}
