#include "ui/LinkDisplay.h"

#include <QImage>
#include <QPixmap>

namespace kovarin {

QString TrayToolTip(TLinkState linkState, const std::string& portPath) {
    const QString port = QString::fromStdString(portPath);
    QString second;
    switch (linkState) {
    case TLinkState::Connected:
        second = "Connected on " + port;
        break;
    case TLinkState::NotResponding:
        second = "Not responding on " + port;
        break;
    case TLinkState::Lost:
        second = QString::fromUtf8("Disconnected, looking for the device\u2026");
        break;
    }
    return QString(TrayHint) + "\n" + second;
}

QString WindowCaption(TLinkState linkState) {
    switch (linkState) {
    case TLinkState::Connected:
        break;
    case TLinkState::NotResponding:
        return QString(MainWindowCaption) + " (not responding)";
    case TLinkState::Lost:
        return QString(MainWindowCaption) + " (disconnected)";
    }
    return MainWindowCaption;
}

QIcon GreyedIcon(const QIcon& icon) {
    QIcon greyed;
    for (const QSize& size : icon.availableSizes()) {
        QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grey = qGray(line[x]);
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2);
            }
        }
        greyed.addPixmap(QPixmap::fromImage(image));
    }
    return greyed;
}

} // namespace kovarin
