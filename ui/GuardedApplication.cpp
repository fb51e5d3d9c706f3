// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/GuardedApplication.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

namespace kovarin {

// Events that Qt delivers pass through notify, which turns an escaping exception into a false
// result and hands its text to Report. Report prints before it tries the box, so the message
// survives a box that fails.
TGuardedApplication::TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        Report(error.what());
    } catch (...) {
        Report("Unknown error");
    }
    return false;
}

void TGuardedApplication::Report(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::fflush(stderr);
    if (errors == nullptr || reporting) {
        return;
    }
    reporting = true;
    try {
        errors->ShowError(QCoreApplication::translate("kovarin::TApplication", "Error"),
                          QString::fromLocal8Bit(what));
    } catch (...) {
        // The box itself failed; stderr has the message.
    }
    // Reached even after the box throws, because the catch above swallows it; otherwise later
    // errors would get no box.
    reporting = false;
}

} // namespace kovarin
