#include "CDlgMapViewer.h"

#include "IMapHost.h"
#include "MapGeometry.h"
#include "res/ControlId.h"
#include "res/ImageStrip.h"
#include "res/ResourceIds.h"
#include "res/ResourcePaths.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace {

const QColor kBackground(200, 200, 200);
const QColor kDropCircle(255, 255, 0);
constexpr QPoint kOutside(-100000, -100000);

} // namespace

CDlgMapViewer::CDlgMapViewer(QWidget* parent) : QWidget(parent)
{
    res::SetControlId(this, res::IDD_MAP_VIEWER);
    // Hover follows the cursor without a button; the page paints every pixel itself.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_icons = res::LoadImageStrip(QString::fromLatin1(res::kMarkIcons), kIconWidth);
}

void CDlgMapViewer::ClearMarks()
{
    m_marks.clear();
    // A mark pressed before the marks were read again is gone: its index would name another
    // mark, and its release would write that mark's position.
    m_selectedMark = -1;
}

void CDlgMapViewer::AddMark(const QString& dvrName, int channel, const QString& title, int state, int x,
                            int y)
{
    for (const CameraMark& mark : m_marks)
        if (mark.dvrName == dvrName && mark.channel == channel)
            return;
    m_marks.push_back(CameraMark{x, y, dvrName, channel, title, state});
}

void CDlgMapViewer::PopUpForEvent(const QString& dvrName, int channel)
{
    for (const CameraMark& mark : m_marks)
        if (mark.dvrName == dvrName && mark.channel == channel) {
            PopUp(mark);
            return;
        }
}

void CDlgMapViewer::PopUp(const CameraMark& shown)
{
    // A copy: opening or closing a viewer serves other sent calls, which may reload the marks.
    const CameraMark mark = shown;
    if (!m_host || !m_host->PopupOnEvent() || mark.state == 1)
        return;
    if (mark.state == 2)
        m_host->CloseViewerOfMark(mark.dvrName, mark.channel);
    else
        m_host->OpenViewerAtMark(mark.dvrName, mark.channel, MarkPixels(mark), true);
}

void CDlgMapViewer::ShowMark(const QString& dvrName, int channel, const QString& title, int state)
{
    for (CameraMark& mark : m_marks) {
        if (mark.dvrName != dvrName || mark.channel != channel)
            continue;
        if (mark.title != title || mark.state != state) {
            mark.title = title;
            mark.state = state;
            update(MarkRect(mark));
        }
        return;
    }
}

void CDlgMapViewer::SetMapBitmap(const QImage& bitmap)
{
    m_mapBitmap = bitmap;
    m_scaledMap = QPixmap();
}

void CDlgMapViewer::BeginPendingDrop()
{
    m_pendingDrop = true;
    grabMouse();
}

QString CDlgMapViewer::MarkCaption(const CameraMark& mark)
{
    // One pass, so a "%2" in a name stays as it is; 64 bits, as the channel read from camera.ini
    // may be the largest int.
    return QStringLiteral("%1\r\n%2:%3")
        .arg(mark.dvrName, QString::number(static_cast<qint64>(mark.channel) + 1), mark.title);
}

QPoint CDlgMapViewer::MarkPixels(const CameraMark& mark) const
{
    return emap::PerMilleToPixels(QPoint(mark.x, mark.y), size());
}

QRect CDlgMapViewer::MarkRect(const CameraMark& mark) const
{
    const QPoint p = MarkPixels(mark);
    const QRect caption(p.x() - kCaptionWidth / 2 - 1, p.y() - 20 - kCaptionHeight - 1, kCaptionWidth + 2,
                        kCaptionHeight + 2);
    // The icon at rest and moved by the cursor.
    const QRect icon(p.x() - 22, p.y() - 20, kIconWidth + 2, kIconHeight + 2);
    return caption.united(icon);
}

std::vector<int> CDlgMapViewer::HitMarks(QPoint point) const
{
    std::vector<int> hits;
    for (std::size_t i = 0; i < m_marks.size(); ++i)
        if (emap::InCircle(MarkPixels(m_marks[i]), emap::kButtonRadius, point))
            hits.push_back(static_cast<int>(i));
    return hits;
}

bool CDlgMapViewer::KeepAspect() const
{
    return m_host && m_host->KeepMapAspect();
}

QRect CDlgMapViewer::MapRect() const
{
    if (m_mapBitmap.isNull())
        return QRect();
    return KeepAspect() ? emap::FittedRect(m_mapBitmap.size(), size()) : rect();
}

const QPixmap& CDlgMapViewer::ScaledMap(const QRect& target)
{
    if (m_scaledMap.size() != target.size()) {
        // Nearest neighbour, like a colour-on-colour stretch: no smoothing of plan lines.
        m_scaledMap = QPixmap::fromImage(
            m_mapBitmap.size() == target.size()
                ? m_mapBitmap
                : m_mapBitmap.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }
    return m_scaledMap;
}

void CDlgMapViewer::paintEvent(QPaintEvent* event)
{
    // The widget's backing store is the off-screen bitmap: the page appears in one piece. Only
    // what is to be painted again is drawn (a mark's change asks for its own rectangle), with
    // every mark over it in order, so the pixels are those of a whole paint.
    const QRect dirty = event->rect();
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.fillRect(dirty, kBackground);
    const QRect target = MapRect();
    if (!target.isEmpty()) {
        const QRect part = target.intersected(dirty);
        if (!part.isEmpty())
            painter.drawPixmap(part, ScaledMap(target), part.translated(-target.topLeft()));
    }
    for (const CameraMark& mark : m_marks)
        if (MarkRect(mark).intersects(dirty))
            DrawMark(painter, mark);
    if (m_pendingDrop) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(kDropCircle);
        painter.drawEllipse(QRect(m_pendingDropPoint.x() - emap::kButtonRadius,
                                  m_pendingDropPoint.y() - emap::kButtonRadius, 2 * emap::kButtonRadius,
                                  2 * emap::kButtonRadius));
    }
}

void CDlgMapViewer::DrawMark(QPainter& painter, const CameraMark& mark)
{
    const QPoint p = MarkPixels(mark);
    const bool hovered = !m_buttonDown && emap::InCircle(p, emap::kHoverRadius, m_cursor);
    if (mark.state >= 0 && mark.state < m_icons.size())
        painter.drawPixmap(hovered ? QPoint(p.x() - 20, p.y() - 18) : QPoint(p.x() - 22, p.y() - 20),
                           m_icons[mark.state]);
    // The caption box, with the outline's pixel around it.
    painter.drawImage(QPoint(p.x() - kCaptionWidth / 2 - 1, p.y() - 20 - kCaptionHeight - 1), Caption(mark));
}

const QImage& CDlgMapViewer::Caption(const CameraMark& mark)
{
    // Drawn lines break at "\n"; the "\r" before it would reach the painter as a character.
    const QString text = MarkCaption(mark).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto it = m_captions.find(text);
    if (it != m_captions.end())
        return it.value();
    // Drawn once per text: five passes of text are most of a mark's cost, and a repaint for
    // the cursor would draw them all again.
    if (m_captions.size() > 4 * kMaxCachedCaptions)
        m_captions.clear();
    QImage image(kCaptionWidth + 2, kCaptionHeight + 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Crisp pixels, as the outline needs: smoothed edges would blur it away.
    QFont captionFont = font();
    captionFont.setStyleStrategy(QFont::NoAntialias);
    captionFont.setBold(true);
    painter.setFont(captionFont);
    const QRect box(1, 1, kCaptionWidth, kCaptionHeight);
    const int flags = Qt::AlignHCenter | Qt::AlignTop;
    painter.setPen(Qt::black);
    for (const QPoint offset : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
        painter.drawText(box.translated(offset), flags, text);
    painter.setPen(Qt::white);
    painter.drawText(box, flags, text);
    painter.end();
    return m_captions.insert(text, image).value();
}

void CDlgMapViewer::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_captions.clear();
    QWidget::changeEvent(event);
}

void CDlgMapViewer::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        m_buttonDown = true;
        for (int index : HitMarks(p))
            m_selectedMark = index; // the last hit, drawn topmost, wins
    } else if (event->button() == Qt::RightButton && m_host) {
        // Copies: opening a viewer may show a message box or serve sent calls, which may
        // reload the marks.
        std::vector<CameraMark> hit;
        for (int index : HitMarks(p))
            hit.push_back(m_marks[static_cast<std::size_t>(index)]);
        for (const CameraMark& mark : hit) {
            if (!m_host)
                break;
            m_host->OpenViewerAtMark(mark.dvrName, mark.channel, MarkPixels(mark), false);
        }
    }
    QWidget::mousePressEvent(event);
}

void CDlgMapViewer::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_cursor = p;
    if (m_pendingDrop) {
        m_pendingDropPoint = p;
        update();
    }
    if ((event->buttons() & Qt::LeftButton) && m_selectedMark >= 0 &&
        m_selectedMark < static_cast<int>(m_marks.size())) {
        const QPoint perMille = emap::PixelsToPerMille(p, size());
        CameraMark& mark = m_marks[static_cast<std::size_t>(m_selectedMark)];
        mark.x = perMille.x();
        mark.y = perMille.y();
    }
    for (const CameraMark& mark : m_marks)
        if (emap::InCircle(MarkPixels(mark), emap::kHoverRadius, p))
            update();
    QWidget::mouseMoveEvent(event);
}

void CDlgMapViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    const bool inside = emap::StrictlyInside(p, size());
    if (m_pendingDrop) {
        if (inside && m_host) {
            const QPoint perMille = emap::PixelsToPerMille(p, size());
            m_host->DropChannelOnMap(m_mapName, perMille.x(), perMille.y());
        }
        releaseMouse();
    }
    // The drop above reloads the marks: the index is checked again.
    if (m_buttonDown && m_selectedMark >= 0 && m_selectedMark < static_cast<int>(m_marks.size())) {
        if (inside && m_host) {
            const CameraMark mark = m_marks[static_cast<std::size_t>(m_selectedMark)];
            const QPoint perMille = emap::PixelsToPerMille(p, size());
            m_host->MoveCameraMark(perMille.x(), perMille.y(), mark.channel, mark.dvrName, m_mapName);
            update();
        }
    }
    // The drop circle goes with the drag.
    if (m_pendingDrop)
        update();
    m_pendingDrop = false;
    m_buttonDown = false;
    m_selectedMark = -1;
    QWidget::mouseReleaseEvent(event);
}

void CDlgMapViewer::leaveEvent(QEvent* event)
{
    m_cursor = kOutside;
    QWidget::leaveEvent(event);
}
