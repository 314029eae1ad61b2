#include "CTeskEMapApp.h"

#include "CAboutDlg.h"
#include "CMainFrame.h"
#include "HeapRelease.h"
#include "config/IniFile.h"
#include "config/IniStore.h"
#include "platform/Trace.h"
#include "platform/UiCall.h"

CTeskEMapApp::CTeskEMapApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("TeskEMap"));
    setApplicationVersion(QStringLiteral(TESKEMAP_VERSION));
    platform::BindUiThread();
}

CTeskEMapApp::~CTeskEMapApp()
{
    // The frame stops every thread it owns before the UI thread is let go.
    m_mainFrame.reset();
    m_heapRelease.reset();
    platform::ReleaseUiThread();
}

bool CTeskEMapApp::InitInstance()
{
    // What the INI store does on its own (an address book others could read made private) is traced.
    config::SetNoticeHandler(&platform::Trace);
    // A first start in an empty folder gets its ini and maps folders.
    config::EnsureFolders();
    m_mainFrame = std::make_unique<CMainFrame>();
    if (!m_mainFrame->Create()) {
        m_mainFrame.reset();
        return false;
    }
    m_mainFrame->show();
    m_mainFrame->update();
    // What closed viewers and connections freed goes back to the system now and then.
    m_heapRelease = std::make_unique<app::HeapRelease>(std::chrono::milliseconds(kReleaseFreeMemoryMs));
    return true;
}

void CTeskEMapApp::OnAppAbout(QWidget* parent)
{
    CAboutDlg about(parent);
    about.exec();
}
