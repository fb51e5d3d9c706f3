// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/GuardedApplication.h"

#include <gtest/gtest.h>

// The widget tests run headless unless the caller chose a platform; that also holds while CTest
// lists the tests at build time. The application is the program's own, which catches exceptions
// that escape event handlers.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    kovarin::TGuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
