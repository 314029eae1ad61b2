#pragma once

#include "CDockingControlG.h"

// A docking bar whose caption is filled and carries the bar's title, drawn active while the
// keyboard focus is inside the bar.
class CDockingControlCF : public CDockingControlG
{
    Q_OBJECT
public:
    explicit CDockingControlCF(QWidget* parent = nullptr);
    ~CDockingControlCF() override;

    void PaintCaptionArea(QPainter& painter, const QRect& client) override;

    bool IsActive() const { return m_active; }
    QString CaptionFontFace() const { return m_fontFace; }
    // The filled caption in bar coordinates; empty while no caption shows.
    QRect CaptionRect() const;
    // The caption's colour and its gradient partner, active or not.
    QColor CaptionColor(bool active, bool gradient) const;

private:
    void OnFocusChanged(QWidget* now);

    bool m_active = false;
    QString m_fontFace;
    QMetaObject::Connection m_focusConnection;
};
