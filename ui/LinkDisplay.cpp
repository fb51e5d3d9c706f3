// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LinkDisplay.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>

namespace kovarin {

namespace {

// Looks the text up at run time in the same context that the QT_TRANSLATE_NOOP marks below give to
// the extraction tool. The two must stay equal: a text filed under another context is not found,
// and the English source text comes back instead.
QString Tr(const char* text) {
    return QCoreApplication::translate("kovarin::LinkDisplay", text);
}

} // namespace

QString TrayToolTip(TLinkState linkState, const std::string& portPath) {
    const QString port = QString::fromStdString(portPath);
    QString second;
    switch (linkState) {
    case TLinkState::Connected:
        // The port goes in after the lookup, because the translations are keyed by the text with
        // %1 still in it.
        second = Tr(QT_TRANSLATE_NOOP("kovarin::LinkDisplay", "Connected on %1")).arg(port);
        break;
    case TLinkState::NotResponding:
        second = Tr(QT_TRANSLATE_NOOP("kovarin::LinkDisplay", "Not responding on %1")).arg(port);
        break;
    case TLinkState::Lost:
        second = Tr(QT_TRANSLATE_NOOP("kovarin::LinkDisplay", "Disconnected, looking for the device…"));
        break;
    }
    return QString(TrayHint) + "\n" + second;
}

QString WindowCaption(TLinkState linkState) {
    switch (linkState) {
    case TLinkState::Connected:
        break;
    case TLinkState::NotResponding:
        return QString(MainWindowCaption) +
               Tr(QT_TRANSLATE_NOOP("kovarin::LinkDisplay", " (not responding)"));
    case TLinkState::Lost:
        return QString(MainWindowCaption) + Tr(QT_TRANSLATE_NOOP("kovarin::LinkDisplay", " (disconnected)"));
    }
    return MainWindowCaption;
}

QString WindowCaption(TLinkState linkState, TRefreshStage stage, bool resetting) {
    // Resetting is tested first, so it wins over an incomplete refresh. In any other link state
    // both are passed over and the caption tells of the link alone.
    if (linkState == TLinkState::Connected && resetting) {
        return QString(MainWindowCaption) + Tr(QT_TRANSLATE_NOOP("kovarin::LinkDisplay", " (resetting)"));
    }
    if (linkState == TLinkState::Connected && stage == TRefreshStage::Incomplete) {
        return QString(MainWindowCaption) +
               Tr(QT_TRANSLATE_NOOP("kovarin::LinkDisplay", " (not fully read)"));
    }
    return WindowCaption(linkState);
}

QString LinkStateDescription(TLinkState linkState) {
    switch (linkState) {
    case TLinkState::Connected:
        break;
    case TLinkState::NotResponding:
        return Tr(QT_TRANSLATE_NOOP("kovarin::LinkDisplay",
                                    "Last reading, not current: the device is not responding"));
    case TLinkState::Lost:
        return Tr(QT_TRANSLATE_NOOP("kovarin::LinkDisplay",
                                    "Last reading, not current: the device is disconnected"));
    }
    return {};
}

QIcon GreyedIcon(const QIcon& icon) {
    QIcon greyed;
    for (const QSize& size : icon.availableSizes()) {
        // The loops below need this format: 32 bits a pixel, as the QRgb cast assumes, and alpha
        // not multiplied into the colours, so that each can be changed without the other.
        QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grey = qGray(line[x]);
                // Opaque red (255, 0, 0) becomes grey 87 with alpha 127; a fully transparent pixel
                // keeps alpha 0, so the icon's outline stays as it was.
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2);
            }
        }
        greyed.addPixmap(QPixmap::fromImage(image));
    }
    return greyed;
}

} // namespace kovarin
