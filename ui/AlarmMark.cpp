// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/AlarmMark.h"

#include <QPainter>
#include <QPixmap>

namespace kovarin {

// Paints on its own copy of each pixmap, so the icon passed in stays unchanged; an icon that
// reports no sizes gives an empty one.
QIcon WithAlarmMark(const QIcon& icon) {
    QIcon marked;
    for (const QSize& size : icon.availableSizes()) {
        QPixmap pixmap = icon.pixmap(size);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal diameter = size.width() * 0.5;
        const QRectF mark(size.width() - diameter, size.height() - diameter, diameter, diameter);
        // The outline is a sixteenth of the width, but at least 1: 1 at 16 pixels, 4 at 64.
        painter.setPen(QPen(Qt::white, qMax(1.0, size.width() / 16.0)));
        painter.setBrush(QColor(0xe0, 0x10, 0x10));
        painter.drawEllipse(mark.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.end();
        marked.addPixmap(pixmap);
    }
    return marked;
}

} // namespace kovarin
