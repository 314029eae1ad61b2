#pragma once

#include "platform/VideoWindowLink.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace platform {

// The window video is presented in: a black child window that shows what the display
// composed for it (see VideoWindowLink). Its owner may hand it a paint handler, run at the
// start of every paint on the UI thread, to present afresh before the frame is painted.
class VideoWindow : public QWidget
{
    Q_OBJECT

public:
    explicit VideoWindow(QWidget* parent = nullptr);
    ~VideoWindow() override;

    std::shared_ptr<VideoWindowLink> Link() const { return m_link; }
    void SetPaintHandler(std::function<void()> handler) { m_paintHandler = std::move(handler); }
    int PaintCount() const { return m_paintCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PublishGeometry();

    std::shared_ptr<VideoWindowLink> m_link;
    std::function<void()> m_paintHandler;
    QPointer<QWidget> m_watchedWindow; // the top-level window, whose moves move this one
    int m_paintCount = 0;
};

} // namespace platform
