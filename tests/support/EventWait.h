// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Waiting in tests for something the event loop brings about.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace kovarin::test {

// Generous: only guards against a hang, never measures anything.
inline constexpr int WaitLimitMs = 20000;

// Processes events until `condition` holds; false if it still does not after the wait limit.
inline bool WaitUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > WaitLimitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace kovarin::test
