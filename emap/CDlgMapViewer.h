#pragma once

#include "CameraMark.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <vector>

class IMapHost;

// The map page: the bitmap of the current map with one mark per camera placed on it, each an
// icon in the colour of its channel's state with a two-line caption above. The operator moves
// a mark with the left button (saved at once), opens a channel's live viewer with the right
// button and drops a channel dragged from the DVR tree onto the map.
//
// Threads: UI thread only.
class CDlgMapViewer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kIconWidth = 44;
    static constexpr int kIconHeight = 40;
    static constexpr int kIconCount = 8;
    // The caption box above a mark's centre.
    static constexpr int kCaptionWidth = 176;
    static constexpr int kCaptionHeight = 30;

    explicit CDlgMapViewer(QWidget* parent = nullptr);

    // The window that holds the page; null: right clicks do nothing and the boxes read unticked.
    void SetHost(IMapHost* host) { m_host = host; }

    void ClearMarks();
    // Appends a mark unless one of the same DVR name (exactly) and channel is held. No repaint.
    void AddMark(const QString& dvrName, int channel, const QString& title, int state, int x, int y);
    // UI thread: the mark shows its channel's title and state as its DVR's record now gives
    // them. No viewer is opened or closed; only the mark is repainted, and only on a change.
    void ShowMark(const QString& dvrName, int channel, const QString& title, int state);
    // UI thread: what a DVR event asks of the mark's viewer for the state the mark shows, with
    // "Popup Live Viewer on Event" ticked: opened or raised at the mark, closed for state 2,
    // nothing for state 1. May wait, serving other calls.
    void PopUpForEvent(const QString& dvrName, int channel);
    // The pixels a mark's paint may touch: its caption with the outline and its icon, also
    // where the cursor moves it.
    QRect MarkRect(const CameraMark& mark) const;
    // The image of the current map, or a null image for none.
    void SetMapBitmap(const QImage& bitmap);
    void SetMapName(const QString& name) { m_mapName = name; }

    // A channel from the DVR tree is being dragged: mark the point under the cursor until the
    // left button comes up on the page, which then takes the mouse.
    void BeginPendingDrop();

    // UI thread: what the page holds.
    const std::vector<CameraMark>& Marks() const { return m_marks; }
    QString MapName() const { return m_mapName; }
    const QImage& MapBitmap() const { return m_mapBitmap; }
    bool PendingDrop() const { return m_pendingDrop; }
    QPoint PendingDropPoint() const { return m_pendingDropPoint; }
    bool ButtonDown() const { return m_buttonDown; }
    int SelectedMark() const { return m_selectedMark; }
    // The caption drawn above a mark: DVR name; one-based channel, colon, title.
    static QString MarkCaption(const CameraMark& mark);
    // The map's rectangle on the page as the next paint draws it; empty without a bitmap.
    QRect MapRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PopUp(const CameraMark& mark);
    QPoint MarkPixels(const CameraMark& mark) const;
    // Indexes of the marks whose button circle holds the point, in array order.
    std::vector<int> HitMarks(QPoint point) const;
    bool KeepAspect() const;
    // The map scaled to its place on the page; kept while neither changes, so a repaint for
    // the cursor does not scale the whole map again.
    const QPixmap& ScaledMap(const QRect& target);
    void DrawMark(QPainter& painter, const CameraMark& mark);
    // The caption with its outline, drawn once per text.
    const QImage& Caption(const CameraMark& mark);

    IMapHost* m_host = nullptr;
    QImage m_mapBitmap;
    QPixmap m_scaledMap;
    QString m_mapName;
    QList<QPixmap> m_icons;
    QHash<QString, QImage> m_captions;
    static constexpr int kMaxCachedCaptions = 256;
    std::vector<CameraMark> m_marks;
    bool m_buttonDown = false;
    int m_selectedMark = -1;
    bool m_pendingDrop = false;
    QPoint m_pendingDropPoint;
    // Where the cursor was last seen over the page; outside while it is elsewhere.
    QPoint m_cursor{-100000, -100000};
};
