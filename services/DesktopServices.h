// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services/ServiceInterfaces.h"

#include <QString>

// The real desktop services behind the interfaces of services/ServiceInterfaces.h; they need
// QtWidgets.
namespace kovarin {

// The real services: the desktop's browser and QMessageBox.
class TDesktopUrlOpener final : public IUrlOpener {
public:
    void Open(const QString& url) override;
};

class TMessageBoxSink final : public IMessageSink {
public:
    void ShowError(const QString& caption, const QString& text) override;
};

} // namespace kovarin
