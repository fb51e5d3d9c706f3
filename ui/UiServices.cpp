#include "ui/UiServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QThread>
#include <QUrl>

#include <utility>

namespace kovarin {

void TDesktopUrlOpener::Open(const QString& url) {
    // The result is not looked at: a desktop without a browser simply opens nothing.
    QDesktopServices::openUrl(QUrl(url));
}

void TMessageBoxSink::ShowError(const QString& caption, const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), caption, text);
}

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
