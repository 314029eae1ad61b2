#pragma once

#include "platform/DisplayHardware.h"
#include "protocol/IFrameSink.h"
#include "video/CDecodeThread.h"
#include "video/CLiveMediaDecoder.h"
#include "video/CVideoRenderer.h"

#include <QDialog>
#include <QPoint>
#include <QSize>
#include <QString>
#include <chrono>
#include <cstddef>
#include <memory>

class ILiveViewerHost;

namespace platform {
class VideoWindow;
}

// The window in which the operator watches one channel of one DVR live. It owns all that
// shows the stream: the frame queue and decode thread, the decoder and the renderer. The
// live connection hands it the channel's frames (IFrameSink); closing it is the host's
// business.
//
// Use: construct, OnInitDialog(), then title, attach to the channel, place and show it.
// Sizes are those of the client area (the video area fills it): 352 x 240 at opening,
// never smaller than 160 x 120 nor larger than 1920 x 1080.
class CDlgLiveViewer : public QDialog, public IFrameSink
{
    Q_OBJECT

public:
    static constexpr QPoint kInitialPosition{100, 100};
    static constexpr QSize kInitialSize{352, 240};
    static constexpr QSize kMinimumSize{160, 120};
    static constexpr QSize kMaximumSize{1920, 1080};

    // A top-level window owned by parent (the main frame); host receives the close request
    // (none: the viewer cannot be closed by the operator).
    CDlgLiveViewer(QWidget* parent, ILiveViewerHost* host, QString dvrName, int channel);
    // Stops the decode thread first, then closes the decoder, frees the queued frames and
    // releases the surfaces.
    ~CDlgLiveViewer() override;

    // The display hardware the viewer draws on; before OnInitDialog (tests set faults here).
    void SetDisplayHardware(std::shared_ptr<platform::DisplayHardware> hardware);

    // Brings the display and the captions up (their failures are shown as messages and
    // otherwise ignored), places the window at (100, 100) with 352 x 240 and starts the
    // decode thread. Always true.
    bool OnInitDialog();

    const QString& DvrName() const { return m_dvrName; }
    int Channel() const { return m_channel; }
    int DisplayState() const { return m_renderer.DisplayState(); }
    int SurfaceMode() const { return m_renderer.SurfaceMode(); }
    std::size_t QueueSize() const { return m_decodeThread->QueueSize(); }
    // Frames decoded and drawn since the viewer opened.
    std::uint64_t FramesShown() const { return m_decodeThread->DrawnCount(); }
    // How long without a new picture the viewer waits before it says that pictures have
    // stopped (CDecodeThread::kNoVideoAfter unless set).
    void SetNoVideoAfter(std::chrono::milliseconds after) { m_decodeThread->SetNoVideoAfter(after); }

    platform::VideoWindow* VideoArea() const { return m_videoArea; }
    CVideoRenderer& Renderer() { return m_renderer; }
    // True once the decode thread has exited and been joined (or never ran).
    bool DecodeThreadStopped() const;

    // IFrameSink, from the live connection's receive thread.
    void SetDisplayState(int code) override;
    void PushFrame(const std::uint8_t* frame, std::uint32_t length) override;

public slots:
    // Enter and Esc do not close a viewer.
    void accept() override {}
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ILiveViewerHost* const m_host;
    const QString m_dvrName;
    const int m_channel;
    platform::VideoWindow* m_videoArea; // child window, control IDC_VIDEO_AREA

    // Declared so that they are destroyed renderer first, then decoder, then queue; the
    // queue and thread are made once the other two exist.
    std::unique_ptr<CDecodeThread> m_decodeThread;
    CLiveMediaDecoder m_mediaDecoder;
    CVideoRenderer m_renderer;
};
