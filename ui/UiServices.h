#pragma once

#include "device/Beeper.h"

#include <QString>

#include <atomic>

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

// Safe to call from the worker: the beep itself always sounds on the UI thread.
class TQtBeeper final : public IBeeper {
public:
    void Beep() override;

private:
    std::atomic<bool> beepQueued{false};
};

} // namespace kovarin
