// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The desktop services that every face with windows uses (the main window, its dialogs and the
// history window), behind interfaces so that tests never start a browser or block on a message box.
// The interfaces need QtCore only, so that the controller, which reports errors without any window,
// holds one without seeing the widgets' implementations in services/DesktopServices.h.
namespace kovarin {

// Opening a web address.
class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;
    virtual void Open(const QString& url) = 0;
};

// Error messages for the user.
class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    virtual void ShowError(const QString& caption, const QString& text) = 0;
};

} // namespace kovarin
