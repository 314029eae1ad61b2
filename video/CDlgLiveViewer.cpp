#include "video/CDlgLiveViewer.h"

#include "platform/VideoWindow.h"
#include "res/ControlId.h"
#include "res/ResourceIds.h"
#include "res/ResourcePaths.h"
#include "video/ILiveViewerHost.h"

#include <QCloseEvent>
#include <QIcon>
#include <QResizeEvent>

CDlgLiveViewer::CDlgLiveViewer(QWidget* parent, ILiveViewerHost* host, QString dvrName, int channel)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_host(host), m_dvrName(std::move(dvrName)), m_channel(channel), m_videoArea(nullptr)
{
    m_decodeThread = std::make_unique<CDecodeThread>(m_mediaDecoder.Decoder(), m_renderer);
    res::SetControlId(this, res::IDD_LIVE_VIEWER);
    setModal(false);
    setMinimumSize(kMinimumSize);
    setMaximumSize(kMaximumSize);
    // The size it opens at, so that the display comes up for the area it will show.
    resize(kInitialSize);
    m_videoArea = new platform::VideoWindow(this);
    res::SetControlId(m_videoArea, res::IDC_VIDEO_AREA);
    m_videoArea->setGeometry(rect());
    // The viewer's paint: the video area shows what the renderer composed; only a picture
    // that is out of date (another size, a state or source not yet composed) is presented
    // afresh first. Each decoded frame was composed once already, by its own presentation.
    m_videoArea->SetPaintHandler([this] { m_renderer.PresentIfChanged(); });
}

CDlgLiveViewer::~CDlgLiveViewer()
{
    m_videoArea->SetPaintHandler(nullptr);
    // Nothing the decode thread uses goes before the thread itself.
    m_decodeThread->Stop();
    m_decodeThread->SetWindowExists(false);
    m_mediaDecoder.Reset();
    m_decodeThread->ClearQueue();
    m_renderer.Release();
}

void CDlgLiveViewer::SetDisplayHardware(std::shared_ptr<platform::DisplayHardware> hardware)
{
    m_renderer.SetDisplayHardware(std::move(hardware));
}

bool CDlgLiveViewer::OnInitDialog()
{
    setWindowIcon(QIcon(QString::fromLatin1(res::kLiveViewerIcon)));
    // Failures show their own messages; the viewer opens regardless.
    m_renderer.InitDirectDraw(m_videoArea);
    m_renderer.InitCaptions();
    m_renderer.SetSurfaceMode(CVideoRenderer::kYuvMode);
    move(kInitialPosition);
    resize(kInitialSize);
    m_videoArea->setGeometry(rect());
    m_decodeThread->SetWindowExists(true);
    m_decodeThread->Start();
    return true;
}

bool CDlgLiveViewer::DecodeThreadStopped() const
{
    return !m_decodeThread->IsRunning() && m_decodeThread->HasExited() && !m_decodeThread->HasThread();
}

void CDlgLiveViewer::SetDisplayState(int code)
{
    m_renderer.SetDisplayState(code);
}

void CDlgLiveViewer::PushFrame(const std::uint8_t* frame, std::uint32_t length)
{
    m_decodeThread->PushFrame(frame, length);
}

void CDlgLiveViewer::closeEvent(QCloseEvent* event)
{
    // The window stays unless the host closes it; the host may delete this viewer now.
    event->ignore();
    if (m_host)
        m_host->OnLiveViewerClosed(this);
}

void CDlgLiveViewer::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_videoArea) {
        m_videoArea->setGeometry(rect());
        m_renderer.Present();
    }
}
