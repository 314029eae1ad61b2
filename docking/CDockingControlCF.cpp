/*
 * Draws the filled caption of a docked bar: a 64-band gradient strip beside the client area with
 * the window title, then the close box inherited from the plain caption bar. The caption is drawn
 * active while the keyboard focus sits in a widget inside the bar; an application-wide focus
 * signal flips that state and repaints the frame. The strip's place is derived from the close box
 * and the client rectangle that the frame calculation last stored, so it is empty whenever no
 * close box shows.
 */
#include "CDockingControlCF.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>

using namespace docking;

CDockingControlCF::CDockingControlCF(QWidget* parent) : CDockingControlG(parent)
{
    // The caption font is chosen once per bar, falling back when the first family is not
    // installed.
    m_fontFace = QFontDatabase::families().contains(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma")
                                                                              : QStringLiteral("Arial");
    // Every focus change in the application reaches this bar, which then checks whether the new
    // focus widget is one of its own.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this,
                                [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

CDockingControlCF::~CDockingControlCF()
{
    // The focus leaves the bar's children while the widget part tears them down, after this
    // part is gone.
    disconnect(m_focusConnection);
}

void CDockingControlCF::OnFocusChanged(QWidget* now)
{
    // A null focus widget, or one outside the bar, makes the caption inactive.
    const bool active = now && isAncestorOf(now);
    // Repaints only when the state really changes, since this runs for every focus change in the
    // application.
    if (active == m_active)
        return;
    m_active = active;
    RepaintFrame();
}

QRect CDockingControlCF::CaptionRect() const
{
    // No close box means no caption, so the empty rectangle also tells PaintCaptionArea to draw
    // nothing.
    const QRect box = CloseBoxRect();
    if (box.isEmpty())
        return {};
    const QRect client = ClientRect();
    // An 11-pixel strip beside the client area, one pixel wider across.
    if (IsHorizontalBar())
        return QRect(QPoint(client.left() - 12, box.top() + 14), QPoint(client.left() - 1, client.bottom()));
    // Above a vertical bar the strip stops four pixels before the close box, which keeps the box
    // on the strip's right.
    return QRect(QPoint(client.left(), client.top() - 12), QPoint(box.left() - 4, client.top() - 1));
}

QColor CDockingControlCF::CaptionColor(bool active, bool gradient) const
{
    const QPalette& colours = palette();
    if (active) {
        const QColor caption = colours.color(QPalette::Active, QPalette::Highlight);
        // The gradient partner of the active colour is 70% brighter; inactive bars run from Dark
        // to Mid.
        return gradient ? caption.lighter(170) : caption;
    }
    return colours.color(QPalette::Active, gradient ? QPalette::Mid : QPalette::Dark);
}

void CDockingControlCF::PaintCaptionArea(QPainter& painter, const QRect&)
{
    const QRect caption = CaptionRect();
    if (caption.isEmpty())
        return;
    // 64 bands from the caption colour to its gradient partner: left to right above a
    // vertical bar, bottom to top beside a horizontal one.
    const QColor first = CaptionColor(m_active, false);
    const QColor second = CaptionColor(m_active, true);
    const bool horizontal = IsHorizontalBar();
    // The bands run along the strip's length, so a horizontal bar's span is the caption's height.
    const int span = horizontal ? caption.height() : caption.width();
    for (int m = 0; m < 64; ++m) {
        const auto mix = [m](int a, int b) {
            return (a * (64 - m) + b * m) / 64;
        };
        const QColor band(mix(first.red(), second.red()), mix(first.green(), second.green()),
                          mix(first.blue(), second.blue()));
        // Band edges are span*m/64 rounded down, so with a 100-pixel span band 0 covers 0..1 and
        // band 1 covers 1..3; with a span under 64 some bands have to == from and are skipped.
        const int from = span * m / 64;
        const int to = span * (m + 1) / 64;
        if (to <= from)
            continue;
        if (horizontal)
            painter.fillRect(caption.left(), caption.bottom() + 1 - to, caption.width(), to - from, band);
        else
            painter.fillRect(caption.left() + from, caption.top(), to - from, caption.height(), band);
    }

    QFont font(m_fontFace);
    // 8.5 points scale to about 11.3 pixels, rounded to 11.
    font.setPixelSize(qRound(ScaledPoints(8.5)));
    painter.save();
    // Clipping keeps a long title inside the strip.
    painter.setClipRect(caption);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::Active, m_active ? QPalette::HighlightedText : QPalette::Light));
    if (horizontal) {
        // Rotated, reading upwards from just above the bottom.
        painter.translate(caption.left(), caption.bottom() - 3);
        // After the rotation x points up the strip and y points right, so the text box is the
        // strip's height less 3 along and its width across.
        painter.rotate(-90);
        painter.drawText(QRect(0, 0, caption.height() - 3, caption.width()), Qt::AlignLeft | Qt::AlignVCenter,
                         windowTitle());
    } else {
        painter.drawText(caption.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, windowTitle());
    }
    // Restoring before the close box keeps the box unrotated and unclipped.
    painter.restore();
    DrawCloseBox(painter);
}
