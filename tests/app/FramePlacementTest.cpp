// Where the main window opens: most of the available screen, centred, never below its minimum.
// Runs on a 1600 x 1000 offscreen screen of its own (see its CMakeLists), larger than the window's minimum.

#include "app/FramePlacement.h"

#include "app/CMainFrame.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

struct PlacementCase
{
    QRect available;
    QRect expected;
};

TEST(FramePlacement, ThreeQuartersOfTheAvailableAreaCentredAndNeverBelowTheMinimum)
{
    const PlacementCase cases[] = {
        {{0, 0, 1600, 1000}, {200, 125, 1200, 750}},
        {{0, 0, 1280, 800}, {160, 100, 960, 600}},
        {{0, 0, 1024, 700}, {112, 50, 800, 600}},         // three quarters would be below the minimum
        {{0, 0, 800, 800}, {0, 100, 800, 600}},           // as wide as the minimum
        {{64, 32, 1856, 1048}, {296, 163, 1392, 786}},    // panels on the left and at the top
        {{1920, 0, 2560, 1440}, {2240, 180, 1920, 1080}}, // a second screen to the right
        {{0, 0, 640, 480}, {0, 0, 800, 600}},             // smaller than the window: its corner stays on it
    };
    for (const PlacementCase& c : cases)
        EXPECT_EQ(app::DefaultFrameRect(c.available, QSize(800, 600)), c.expected)
            << c.available.width() << "x" << c.available.height();
}

TEST(FramePlacement, TheMainWindowOpensAtTheDefaultPlacementOfANewWindow)
{
    testsupport::ScopedWorkDir workDir;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(available.size(), QSize(1600, 1000)) << "the test's own screen is not in use";
    CMainFrame frame;
    ASSERT_TRUE(frame.Create());
    frame.show();
    EXPECT_EQ(frame.size(), QSize(1200, 750));
    // The window's corner (its frame's) goes where the centred rectangle begins.
    EXPECT_EQ(frame.frameGeometry().topLeft(), QPoint(200, 125));
    EXPECT_EQ(frame.minimumSize(), QSize(800, 600));
    frame.grab().save(testsupport::ArtifactPath(QStringLiteral("main-frame-placement.png")));
    frame.close();
}

} // namespace
