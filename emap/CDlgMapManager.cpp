#include "CDlgMapManager.h"

#include "CDlgMapInfo.h"
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "platform/Dialogs.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

using config::IniFile;

struct Column
{
    const char* heading;
    int width;
};
constexpr Column kColumns[] = {{"NAME", 120}, {"IMAGE", 150}, {"DESCRIPTION", 170}};

QPushButton* MakeButton(QWidget* parent, int id, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    res::SetControlId(button, id);
    // Enter in the list triggers no button: adding or deleting takes a click.
    button->setAutoDefault(false);
    return button;
}

} // namespace

CDlgMapManager::CDlgMapManager(QWidget* parent) : QDialog(parent)
{
    res::SetControlId(this, res::IDD_MAP_MANAGER);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(QStringLiteral("MAP MANAGER"));

    m_list = new QTreeWidget(this);
    res::SetControlId(m_list, res::IDC_MAP_LIST);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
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
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDlgMapManager::OnSelectionChanged);

    auto* add = MakeButton(this, res::IDC_MAP_ADD, QStringLiteral("ADD"));
    auto* edit = MakeButton(this, res::IDC_MAP_EDIT, QStringLiteral("EDIT"));
    auto* remove = MakeButton(this, res::IDC_MAP_DELETE, QStringLiteral("DELETE"));
    auto* close = MakeButton(this, res::IDC_MAP_CLOSE, QStringLiteral("CLOSE"));
    // Ticking or clearing every map at once is wired but not offered here.
    auto* selectAll = MakeButton(this, res::IDC_MAP_SELECT_ALL, QString());
    auto* clearAll = MakeButton(this, res::IDC_MAP_CLEAR_ALL, QString());
    selectAll->hide();
    clearAll->hide();
    connect(add, &QPushButton::clicked, this, &CDlgMapManager::OnAdd);
    connect(edit, &QPushButton::clicked, this, &CDlgMapManager::OnEdit);
    connect(remove, &QPushButton::clicked, this, &CDlgMapManager::OnDelete);
    connect(close, &QPushButton::clicked, this, &CDlgMapManager::OnClose);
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
}

void CDlgMapManager::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        FillList();
    }
    QDialog::showEvent(event);
}

void CDlgMapManager::FillList()
{
    m_list->clear();
    m_selectionMark = -1;
    for (const QString& name : config::ListSections(IniFile::Map)) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setText(0, name);
        item->setText(1, config::ReadText(IniFile::Map, name, QStringLiteral("IMAGE")));
        item->setText(2, config::ReadText(IniFile::Map, name, QStringLiteral("DESCRIPTION")));
        const bool enabled = config::ReadInt(IniFile::Map, name, QStringLiteral("ENABLED"), 0) != 0;
        item->setCheckState(0, enabled ? Qt::Checked : Qt::Unchecked);
    }
}

void CDlgMapManager::OnSelectionChanged()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (!selected.isEmpty())
        m_selectionMark = m_list->indexOfTopLevelItem(selected.front());
}

void CDlgMapManager::OnAdd()
{
    // Counted before adding, disabled maps too: the list may grow to one more than this.
    if (m_list->topLevelItemCount() > kMaxMapsBeforeAdd) {
        platform::ShowMessage(this, QStringLiteral("Too Many Maps."));
        return;
    }
    CDlgMapInfo dialog(this);
    dialog.SetAddMode(true);
    dialog.exec();
    FillList();
}

void CDlgMapManager::OnEdit()
{
    if (m_selectionMark < 0) {
        platform::ShowMessage(this, QStringLiteral("Please Select Item to Edit"));
        return;
    }
    CDlgMapInfo dialog(this);
    dialog.SetAddMode(false);
    dialog.SetMapName(m_list->topLevelItem(m_selectionMark)->text(0));
    dialog.exec();
    FillList();
}

void CDlgMapManager::OnDelete()
{
    if (m_selectionMark < 0) {
        platform::ShowMessage(this, QStringLiteral("Please Select Item to Delete."));
        return;
    }
    // Taken before the question: the box runs its own event loop.
    const QString name = m_list->topLevelItem(m_selectionMark)->text(0);
    const platform::MsgResult answer =
        platform::ShowMessage(nullptr, QStringLiteral("Really?"), platform::MsgButtons::YesNo,
                              platform::MsgIcon::Warning, QStringLiteral("Delete Map"));
    // The image in maps and the map's camera marks stay.
    if (answer == platform::MsgResult::Yes)
        config::DeleteSection(IniFile::Map, name);
    FillList();
}

void CDlgMapManager::OnClose()
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        config::WriteText(IniFile::Map, item->text(0), QStringLiteral("ENABLED"),
                          item->checkState(0) == Qt::Unchecked ? QStringLiteral("0") : QStringLiteral("1"));
    }
    done(0);
}

void CDlgMapManager::SetAllChecks(bool ticked)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}
