#pragma once

#include <QApplication>
#include <memory>

class CMainFrame;
namespace app {
class HeapRelease;
}

// The application object: brings the platform up, creates and shows the main frame, and
// offers the About box.
class CTeskEMapApp : public QApplication
{
    Q_OBJECT
public:
    CTeskEMapApp(int& argc, char** argv);
    ~CTeskEMapApp() override;

    // False when the main frame could not be created; the program then ends.
    bool InitInstance();
    CMainFrame* MainFrame() const { return m_mainFrame.get(); }
    // Gives freed memory back from its own thread once the frame is up; null before.
    const app::HeapRelease* HeapReleaser() const { return m_heapRelease.get(); }

    static void OnAppAbout(QWidget* parent);

    // How often freed memory is given back to the system.
    static constexpr int kReleaseFreeMemoryMs = 10000;

private:
    std::unique_ptr<CMainFrame> m_mainFrame;
    std::unique_ptr<app::HeapRelease> m_heapRelease;
};
