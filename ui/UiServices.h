#pragma once

#include "device/Beeper.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

namespace kovarin {

// Opening a web address, behind an interface so that tests never start a browser.
class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    virtual void Open(const QString& url) = 0;
};

// Error messages for the user, behind an interface so that tests never block on a message box.
class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    virtual void ShowError(const QString& caption, const QString& text) = 0;
};

// The real services: the desktop's browser, QMessageBox and QApplication::beep.
class TDesktopUrlOpener final : public IUrlOpener {
public:
    void Open(const QString& url) override;
};

class TMessageBoxSink final : public IMessageSink {
public:
    void ShowError(const QString& caption, const QString& text) override;
};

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
