#include "CDlgDVRList.h"

#include "IChannelDropTarget.h"
#include "IDvrListHost.h"
#include "config/CameraMarks.h"
#include "config/IniStore.h"
#include "platform/Dialogs.h"
#include "platform/UiCall.h"
#include "protocol/DvrConnectInfo.h"
#include "res/ControlId.h"
#include "res/ImageStrip.h"
#include "res/ResourceIds.h"
#include "res/ResourcePaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTreeWidget>

namespace {

constexpr int kImageRole = Qt::UserRole + 1;
constexpr quintptr kMaxChannelData = 16;

quintptr ItemData(const QTreeWidgetItem* item)
{
    return item->data(0, Qt::UserRole).value<quintptr>();
}

void SetItemData(QTreeWidgetItem* item, quintptr data)
{
    item->setData(0, Qt::UserRole, QVariant::fromValue(data));
}

} // namespace

CDlgDVRList::CDlgDVRList(QWidget* parent) : QWidget(parent)
{
    m_tree = new QTreeWidget(this);
    res::SetControlId(m_tree, res::IDC_DVR_TREE);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setRootIsDecorated(true);
    m_tree->setIconSize(QSize(22, 20));
    m_tree->setItemsExpandable(true);
    m_tree->setSortingEnabled(false);
    m_tree->viewport()->installEventFilter(this);

    m_keepAspectBox = new QCheckBox(QStringLiteral("Keep Map Aspect Ratio"), this);
    res::SetControlId(m_keepAspectBox, res::IDC_KEEP_MAP_ASPECT);
    m_popupBox = new QCheckBox(QStringLiteral("Popup Live Viewer on Event"), this);
    res::SetControlId(m_popupBox, res::IDC_POPUP_ON_EVENT);
    connect(m_popupBox, &QCheckBox::toggled, this, [this](bool on) { m_popupOnEvent = on; });
    connect(m_keepAspectBox, &QCheckBox::toggled, this, [this](bool on) { m_keepMapAspect = on; });
    connect(m_keepAspectBox, &QCheckBox::clicked, this, &CDlgDVRList::KeepMapAspectClicked);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this, &CDlgDVRList::OnTreeContextMenu);

    for (const QPixmap& picture : res::LoadImageStrip(QString::fromLatin1(res::kDvrStatePictures), 22))
        m_images.append(QIcon(picture));
    for (const QPixmap& picture : res::LoadImageStrip(QString::fromLatin1(res::kChannelStatePictures), 22))
        m_images.append(QIcon(picture));
    for (const QPixmap& picture : res::LoadImageStrip(QString::fromLatin1(res::kDvrHeldPicture), 22))
        m_images.append(QIcon(picture));
}

void CDlgDVRList::OnTreeContextMenu(const QPoint& pos)
{
    // Only a DVR item opens the menu, and it becomes the selection.
    QTreeWidgetItem* item = m_tree->itemAt(pos);
    if (!item || item->parent() || !m_host)
        return;
    m_tree->setCurrentItem(item);
    const QString name = item->text(0);
    const bool connected = ItemRecord(item) != nullptr;

    auto* menu = new QMenu(QStringLiteral("POPUP_MENU"), this);
    res::SetControlId(menu, res::IDR_POPUP_MENU);
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    struct Entry
    {
        const char* text;
        int id;
        bool enabled;
        void (IDvrListHost::*command)(const QString&);
    };
    const Entry entries[] = {
        {"Connect", res::ID_POPUP_CONNECT, !connected, &IDvrListHost::ConnectDvr},
        {"Disconnect", res::ID_POPUP_DISCONNECT, connected, &IDvrListHost::DisconnectDvr}};
    for (const Entry& entry : entries) {
        QAction* action = menu->addAction(QString::fromLatin1(entry.text));
        res::SetControlId(action, entry.id);
        action->setEnabled(entry.enabled);
        // Run once the menu has gone: disconnecting waits for the DVR's threads. Afterwards a
        // DVR left without a record shows whether it is held: a Disconnect whose DVR was lost
        // meanwhile, or a Connect the address book refused, changed that and no item.
        connect(action, &QAction::triggered, this, [this, name, command = entry.command] {
            QMetaObject::invokeMethod(
                this,
                [this, name, command] {
                    (m_host->*command)(name);
                    if (QTreeWidgetItem* item = FindDvrItemByName(name); item && !ItemRecord(item))
                        ShowDvrDown(item);
                },
                Qt::QueuedConnection);
        });
    }
    menu->popup(m_tree->viewport()->mapToGlobal(pos));
}

void CDlgDVRList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    m_tree->setGeometry(1, 1, w - 2, h - 18);
    // Both boxes share the strip along the bottom edge; the aspect box stays hidden.
    const int boxHeight = m_popupBox->sizeHint().height();
    const QRect strip(1, h - boxHeight, w - 2, boxHeight);
    m_keepAspectBox->setGeometry(strip);
    m_keepAspectBox->hide();
    m_popupBox->setGeometry(strip);
}

_DVR_CONNECT_INFO* CDlgDVRList::ItemRecord(const QTreeWidgetItem* item)
{
    const quintptr data = ItemData(item);
    return data <= kMaxChannelData ? nullptr : reinterpret_cast<_DVR_CONNECT_INFO*>(data);
}

int CDlgDVRList::ItemImage(const QTreeWidgetItem* item)
{
    return item->data(0, kImageRole).toInt();
}

void CDlgDVRList::SetItemImage(QTreeWidgetItem* item, int image) const
{
    item->setData(0, kImageRole, image);
    item->setIcon(0, image >= 0 && image < m_images.size() ? m_images[image] : QIcon());
    if (item->parent())
        return;
    // The two ways of being down look alike at a glance: the DVR's item says which it is.
    QString tip;
    if (image == kImageHeld)
        tip = QStringLiteral("Disconnected by the operator. Choose Connect to connect it again.");
    else if (image == kImageDisconnected)
        tip = QStringLiteral("Not connected.");
    item->setToolTip(0, tip);
}

void CDlgDVRList::ShowDvrDown(QTreeWidgetItem* item) const
{
    SetItemImage(item, m_host && m_host->IsDvrHeld(item->text(0)) ? kImageHeld : kImageDisconnected);
}

QTreeWidgetItem* CDlgDVRList::FindDvrItem(const _DVR_CONNECT_INFO* record) const
{
    if (!record)
        return nullptr;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        if (ItemData(item) == reinterpret_cast<quintptr>(record))
            return item;
    }
    return nullptr;
}

QTreeWidgetItem* CDlgDVRList::FindDvrItemByName(const QString& name) const
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        if (item->text(0) == name)
            return item;
    }
    return nullptr;
}

void CDlgDVRList::AddDvrItem(_DVR_CONNECT_INFO* record)
{
    platform::CallOnUi([&] {
        if (!record)
            return;
        // A DVR coming back keeps its item, and its picture until its channels arrive; one the
        // operator held down and now connects is no longer held but logging in.
        if (QTreeWidgetItem* item = FindDvrItemByName(record->DvrName())) {
            SetItemData(item, reinterpret_cast<quintptr>(record));
            if (ItemImage(item) == kImageHeld)
                SetItemImage(item, kImageLoggingIn);
            return;
        }
        auto* item = new QTreeWidgetItem(QStringList(record->DvrName()));
        SetItemData(item, reinterpret_cast<quintptr>(record));
        SetItemImage(item, kImageLoggingIn);
        m_tree->addTopLevelItem(item);
    });
}

void CDlgDVRList::ShowDvrChannels(_DVR_CONNECT_INFO* record)
{
    platform::CallOnUi([&] {
        QTreeWidgetItem* item = FindDvrItem(record);
        if (!item)
            return;
        SetItemImage(item, kImageLoggedIn);
        // The channel items are rebuilt, never appended twice: a DVR that repeats its
        // channel list, or a late notice of an earlier login, must not duplicate them.
        DeleteChildren(item);
        const int count = record->ChannelCount();
        for (int i = 0; i < count; ++i) {
            auto* channel = new QTreeWidgetItem(QStringList(record->GetChannelName(i)));
            SetItemData(channel, static_cast<quintptr>(i));
            SetItemImage(channel, kFirstChannelImage + record->ChannelImageNumber(i));
            item->addChild(channel);
        }
    });
}

void CDlgDVRList::SetChannelImage(_DVR_CONNECT_INFO* record, int channel, int image)
{
    platform::CallOnUi([&] {
        QTreeWidgetItem* item = FindDvrItem(record);
        if (!item || channel < 0 || channel >= item->childCount())
            return;
        SetItemImage(item->child(channel), image);
    });
}

void CDlgDVRList::DeleteChildren(QTreeWidgetItem* item)
{
    while (item->childCount() > 0)
        delete item->takeChild(item->childCount() - 1);
}

void CDlgDVRList::SetDvrDisconnected(_DVR_CONNECT_INFO* record)
{
    platform::CallOnUi([&] {
        QTreeWidgetItem* item = FindDvrItem(record);
        if (!item)
            return;
        DeleteChildren(item);
        SetItemData(item, 0);
        ShowDvrDown(item);
    });
}

void CDlgDVRList::RemoveDvrItem(_DVR_CONNECT_INFO* record)
{
    platform::CallOnUi([&] {
        QTreeWidgetItem* item = FindDvrItem(record);
        if (!item)
            return;
        DeleteChildren(item);
        delete m_tree->takeTopLevelItem(m_tree->indexOfTopLevelItem(item));
    });
}

QString CDlgDVRList::GetFirstDisconnectedDvrName()
{
    return platform::CallOnUi([&] {
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = m_tree->topLevelItem(i);
            if (ItemData(item) == 0)
                return item->text(0);
        }
        return QString();
    });
}

QString CDlgDVRList::GetNextDisconnectedDvrName(const QString& after,
                                                const std::function<bool(const QString&)>& eligible)
{
    return platform::CallOnUi([&] {
        const int count = m_tree->topLevelItemCount();
        QTreeWidgetItem* last = FindDvrItemByName(after);
        const int start = last ? m_tree->indexOfTopLevelItem(last) + 1 : 0;
        for (int n = 0; n < count; ++n) {
            const QTreeWidgetItem* item = m_tree->topLevelItem((start + n) % count);
            if (ItemData(item) == 0 && eligible(item->text(0)))
                return item->text(0);
        }
        return QString();
    });
}

void CDlgDVRList::RemoveDisabledDvrs()
{
    // The walk keeps its place by the next item's record, not by index: dropping a DVR
    // serves calls from other threads while it waits, and those may add items.
    // A record is looked at only while the tree still holds it, and its serial tells it from
    // a new record that got the address of a freed one.
    QList<QPair<_DVR_CONNECT_INFO*, std::uint64_t>> connected;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (_DVR_CONNECT_INFO* record = ItemRecord(m_tree->topLevelItem(i)))
            connected.append({record, record->Serial()});
    const auto held = [this](_DVR_CONNECT_INFO* record, std::uint64_t serial) {
        return FindDvrItem(record) && record->Serial() == serial;
    };
    for (const auto& [record, serial] : connected) {
        // A DVR dropped meanwhile (its connection failed) has left the tree.
        if (!held(record, serial))
            continue;
        if (config::ReadInt(config::IniFile::Address, record->DvrName(), QStringLiteral("ENABLED"), 0) != 0)
            continue;
        if (!m_host)
            continue;
        m_host->OnDvrClosed(record);
        // Closing its viewers waited and served calls.
        if (!held(record, serial))
            continue;
        m_host->DropDvr(record, true);
        m_host->DisposeDvr(record);
    }
    // A DVR without a record (its link failed, or the operator disconnected it) goes too: an
    // item left for a DVR the book no longer connects would be there until the program ends.
    // Nothing here waits, so the items can be walked in place.
    for (int i = m_tree->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = m_tree->topLevelItem(i);
        if (ItemData(item) == 0 &&
            config::ReadInt(config::IniFile::Address, item->text(0), QStringLiteral("ENABLED"), 0) == 0) {
            DeleteChildren(item);
            delete m_tree->takeTopLevelItem(i);
        }
    }
}

bool CDlgDVRList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_tree->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        m_dragArmed = mouse->button() == Qt::LeftButton;
        m_pressPoint = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_dragArmed || !(mouse->buttons() & Qt::LeftButton))
            break;
        if ((mouse->position().toPoint() - m_pressPoint).manhattanLength() <
            QApplication::startDragDistance())
            break;
        m_dragArmed = false;
        // The item under the press, looked up now: the tree may have changed since.
        if (QTreeWidgetItem* item = m_tree->itemAt(m_pressPoint)) {
            BeginDrag(item);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_dragArmed = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CDlgDVRList::BeginDrag(QTreeWidgetItem* item)
{
    // The dragged item is the selection, whatever follows.
    m_tree->setCurrentItem(item);
    item->setSelected(true);
    if (!item->parent() || ItemData(item) > kMaxChannelData)
        return;
    if (m_dropTarget)
        m_dropTarget->BeginChannelDrop();
}

void CDlgDVRList::DropChannelOnMap(const QString& mapName, int x, int y)
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    if (!item || !item->parent())
        return;
    const quintptr channel = ItemData(item);
    const _DVR_CONNECT_INFO* record = ItemRecord(item->parent());
    if (channel > kMaxChannelData || !record)
        return;
    const QString dvrName = record->DvrName();
    const bool written = config::WriteMark(mapName, dvrName, static_cast<int>(channel), x, y);
    if (m_dropTarget)
        m_dropTarget->ReloadMarks();
    if (!written)
        TellMarkNotSaved(mapName, dvrName, static_cast<int>(channel), x, y);
}

void CDlgDVRList::MoveCameraMark(int x, int y, int channel, const QString& dvrName, const QString& mapName)
{
    if (channel > static_cast<int>(kMaxChannelData))
        return;
    if (config::WriteMark(mapName, dvrName, channel, x, y))
        return;
    // The map shows the mark where it was dragged to: it goes back to what the file holds.
    if (m_dropTarget)
        m_dropTarget->ReloadMarks();
    TellMarkNotSaved(mapName, dvrName, channel, x, y);
}

void CDlgDVRList::TellMarkNotSaved(const QString& mapName, const QString& dvrName, int channel, int x, int y)
{
    // camera.ini refuses the key for its text (a name its 8-bit code page lacks) or the disk does:
    // the file as it is can be written, the mark's line cannot.
    const bool textRefused =
        config::CanWrite(config::IniFile::Camera, mapName, {}) &&
        !config::CanWrite(config::IniFile::Camera, mapName,
                          {{config::CameraEntry::Key(dvrName, channel), config::CameraEntry::Value(x, y)}});
    const QString text =
        textRefused ? QStringLiteral("Camera Mark Save Failed. The DVR or map name has characters camera.ini "
                                     "cannot store.")
                    : QStringLiteral("Camera Mark Save Failed. Check the ini folder, please.");
    // Once the mouse release is over: the map page still holds the mouse while it drops, and a box
    // under its grab could not be clicked. Dropped when the page goes first.
    QMetaObject::invokeMethod(
        this, [this, text] { platform::ShowMessage(window(), text); }, Qt::QueuedConnection);
}
