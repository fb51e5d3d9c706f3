// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/ServiceFakes.h"
#include "tests/support/TempDir.h"
#include "ui/UiServices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

#include <stdlib.h>

namespace kovarin::uitest {

using test::TCountingBeeper;
using test::TFakeMessageSink;
using test::TFakeUrlOpener;
using test::TTempDir;
using test::WaitLimitMs;
using test::WaitUntil;

// Runs `action` inside the next modal dialog's event loop, then closes that dialog. Call it right
// before the click that opens the dialog.
inline void WhenModalShown(std::function<void(QWidget* modal)> action) {
    // Being a child of the application, the timer needs a QApplication to exist already. It fires
    // inside the nested event loop that the dialog starts.
    auto* poller = new QTimer(qApp);
    poller->setInterval(5);
    QElapsedTimer clock;
    clock.start();
    // The clock is captured as a copy taken after start(), so the limit counts from this call.
    QObject::connect(poller, &QTimer::timeout, poller, [poller, clock, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr && clock.elapsed() < WaitLimitMs) {
            return;
        }
        // Stopped before the action runs, since an action that spins the event loop would
        // otherwise be entered again. Deletion is deferred because this lambda belongs to the
        // poller's connection.
        poller->stop();
        poller->deleteLater();
        // Time ran out with no dialog: the action is skipped silently, so a test should check that
        // it ran.
        if (modal == nullptr) {
            return;
        }
        action(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    });
    poller->start();
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // A failed open also sets the fail state, so this catches it too.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether every pixel of the icon's largest picture is a shade of grey: the tray's picture while
// the window cannot reach the device or the service.
inline bool IsGrey(const QIcon& icon) {
    const QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty()) {
        return false;
    }
    const QImage image = icon.pixmap(sizes.last()).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) > 0 && (qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel))) {
                return false;
            }
        }
    }
    return true;
}

} // namespace kovarin::uitest
