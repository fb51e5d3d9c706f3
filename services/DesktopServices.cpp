// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/DesktopServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace kovarin {

void TDesktopUrlOpener::Open(const QString& url) {
    // The result is not looked at: a desktop without a browser simply opens nothing.
    QDesktopServices::openUrl(QUrl(url));
}

void TMessageBoxSink::ShowError(const QString& caption, const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), caption, text);
}

} // namespace kovarin
