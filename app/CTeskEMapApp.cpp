#include "CTeskEMapApp.h"

#include "CAboutDlg.h"
#include "CMainFrame.h"
#include "config/IniFile.h"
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
    platform::ReleaseUiThread();
}

bool CTeskEMapApp::InitInstance()
{
    // A first start in an empty folder gets its ini and maps folders.
    config::EnsureFolders();
    m_mainFrame = std::make_unique<CMainFrame>();
    if (!m_mainFrame->Create()) {
        m_mainFrame.reset();
        return false;
    }
    m_mainFrame->show();
    m_mainFrame->update();
    return true;
}

void CTeskEMapApp::OnAppAbout(QWidget* parent)
{
    CAboutDlg about(parent);
    about.exec();
}
