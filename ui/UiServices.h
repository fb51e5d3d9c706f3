// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Beeper.h"
#include "services/DesktopServices.h"

#include <QObject>

#include <atomic>
#include <functional>

namespace kovarin {

// Safe to call from the worker: the beep itself always sounds on the UI thread (the thread that
// created the beeper). A beep asked for on the UI thread sounds at once; one asked for on another
// thread is queued to the UI thread, and beeps that pile up before it sounds make one sound.
class TQtBeeper final : public IBeeper {
public:
    // `sound` makes the sound; tests hand in their own.
    explicit TQtBeeper(std::function<void()> sound = DefaultSound);
    void Beep() override;

private:
    static void DefaultSound();

    const std::function<void()> sound;
    QObject uiThreadContext; // receives the queued beeps on the thread that created the beeper
    std::atomic<bool> beepQueued{false};
};

} // namespace kovarin
