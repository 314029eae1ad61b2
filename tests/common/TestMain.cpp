#include "platform/UiCall.h"

#include <QApplication>
#include <gtest/gtest.h>

// Widget tests need a QApplication; everything else is content with it. The offscreen
// platform keeps the tests independent of a display.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::BindUiThread();
    const int result = RUN_ALL_TESTS();
    platform::ReleaseUiThread();
    return result;
}
