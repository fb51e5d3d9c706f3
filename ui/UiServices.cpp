// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/UiServices.h"

#include <QApplication>
#include <QThread>

#include <utility>

namespace kovarin {

TQtBeeper::TQtBeeper(std::function<void()> sound) : sound(std::move(sound)) {}

void TQtBeeper::DefaultSound() {
    QApplication::beep();
}

void TQtBeeper::Beep() {
    if (QThread::currentThread() == uiThreadContext.thread()) {
        sound();
        return;
    }
    // One queued call at a time: a beep asked for while one is on its way adds nothing. The flag
    // is cleared before the sound, so a beep asked for during the sound is queued anew.
    if (beepQueued.exchange(true)) {
        return;
    }
    QMetaObject::invokeMethod(
        &uiThreadContext,
        [this] {
            beepQueued.store(false);
            sound();
        },
        Qt::QueuedConnection);
}

} // namespace kovarin
