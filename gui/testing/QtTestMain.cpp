// The GUI's test binaries run their cases inside one QApplication, as hx_gui does, on the
// offscreen platform unless told otherwise (test discovery runs them without the tests'
// environment).
#include <QApplication>

#include <gtest/gtest.h>

// The offscreen platform plugin never frees its screen.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
