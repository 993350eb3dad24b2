#include <gtest/gtest.h>

#include <QApplication>

// The windows need a QApplication; CTest lists the tests without their environment, so a
// missing platform falls back to the one that needs no display.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
