#include <QApplication>

#include <gtest/gtest.h>

// The dialogs need a QApplication. Without a display of their own the tests draw offscreen, also
// when the test list is read at build time.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
