#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>
#include <atomic>
#include <functional>

class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;
class IChannelDropTarget;
class IDvrListHost;
class _DVR_CONNECT_INFO;

// The DVR list page: a tree of the DVRs the program knows, each with its channels once it has
// logged in, and the two check boxes below it.
//
// The tree is only ever changed on the UI thread: every operation called from another thread
// runs there through a sent call. Item data tells the levels apart: a DVR item holds its record
// (null while disconnected), a channel item its channel index; data of 16 or less is a channel.
class CDlgDVRList : public QWidget
{
    Q_OBJECT
public:
    // Pictures: 0 logged in, 1 logging in, 2 disconnected (its link failed or was never made),
    // 3 + state number for channels, 11 held down by the operator's "Disconnect". The held
    // picture comes last so the described numbers stay as they are.
    static constexpr int kImageLoggedIn = 0;
    static constexpr int kImageLoggingIn = 1;
    static constexpr int kImageDisconnected = 2;
    static constexpr int kFirstChannelImage = 3;
    static constexpr int kImageHeld = 11;
    static constexpr int kImageCount = 12;

    explicit CDlgDVRList(QWidget* parent = nullptr);

    void SetHost(IDvrListHost* host) { m_host = host; }
    // The map that channel items are dragged onto; null: a drag selects the item only.
    void SetChannelDropTarget(IChannelDropTarget* target) { m_dropTarget = target; }

    // UI thread. Writes the selected channel item as a camera mark of the map at (x, y), in
    // thousandths of the map page, and has the map read its marks again. Nothing without a
    // selected channel item. A mark camera.ini did not take is told in a box over the page's
    // window once the mouse release that dropped it is over, saying whether the file's code page
    // refused a name or the file could not be written.
    void DropChannelOnMap(const QString& mapName, int x, int y);
    // UI thread. Writes a moved mark's position; nothing for a channel index above 16. When
    // camera.ini does not take it, the map reads its marks again and a box tells so, as above.
    void MoveCameraMark(int x, int y, int channel, const QString& dvrName, const QString& mapName);

    // UI thread only: the items themselves.
    QTreeWidgetItem* FindDvrItem(const _DVR_CONNECT_INFO* record) const;
    QTreeWidgetItem* FindDvrItemByName(const QString& name) const;
    static _DVR_CONNECT_INFO* ItemRecord(const QTreeWidgetItem* item);
    static int ItemImage(const QTreeWidgetItem* item);

    // Any thread.
    void AddDvrItem(_DVR_CONNECT_INFO* record);
    void ShowDvrChannels(_DVR_CONNECT_INFO* record);
    void SetChannelImage(_DVR_CONNECT_INFO* record, int channel, int image);
    // The DVR shows disconnected: held when the host holds it down, else failed.
    void SetDvrDisconnected(_DVR_CONNECT_INFO* record);
    void RemoveDvrItem(_DVR_CONNECT_INFO* record);
    QString GetFirstDisconnectedDvrName();
    // The first DVR item without a record that comes after the item named `after` (from the
    // top when there is no such item), wrapping around, for which eligible(name) holds; ""
    // when there is none.
    QString GetNextDisconnectedDvrName(const QString& after,
                                       const std::function<bool(const QString&)>& eligible);
    // UI thread: every DVR whose address book entry is no longer enabled leaves the tree; a
    // connected one is dropped with its viewers and connections.
    void RemoveDisabledDvrs();

    // The check boxes, readable from any thread; neither is stored anywhere.
    bool PopupOnEvent() const { return m_popupOnEvent.load(); }
    bool KeepMapAspect() const { return m_keepMapAspect.load(); }

    QTreeWidget* Tree() const { return m_tree; }
    QCheckBox* KeepAspectBox() const { return m_keepAspectBox; }
    QCheckBox* PopupBox() const { return m_popupBox; }
    const QList<QIcon>& Images() const { return m_images; }

signals:
    // The "Keep Map Aspect Ratio" box was clicked: the map view repaints.
    void KeepMapAspectClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The tree's mouse: a left-button drag of an item begins a channel drop.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The DVR item's "Connect" / "Disconnect" menu at a point of the tree's viewport.
    void OnTreeContextMenu(const QPoint& pos);
    void SetItemImage(QTreeWidgetItem* item, int image) const;
    // The picture of a DVR item without a record: held or failed, as the host has it now.
    void ShowDvrDown(QTreeWidgetItem* item) const;
    void DeleteChildren(QTreeWidgetItem* item);
    void BeginDrag(QTreeWidgetItem* item);
    // Shows that a mark was not saved, and why, in a box over the page's window once the current
    // event is over.
    void TellMarkNotSaved(const QString& mapName, const QString& dvrName, int channel, int x, int y);

    QTreeWidget* m_tree;
    QCheckBox* m_keepAspectBox;
    QList<QIcon> m_images;
    QCheckBox* m_popupBox;
    IDvrListHost* m_host = nullptr;
    IChannelDropTarget* m_dropTarget = nullptr;
    // Where the left button went down in the tree, while a drag may still begin.
    bool m_dragArmed = false;
    QPoint m_pressPoint;
    std::atomic<bool> m_popupOnEvent{false};
    std::atomic<bool> m_keepMapAspect{false};
};
