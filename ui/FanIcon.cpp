// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FanIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kovarin {

namespace {

// One picture, drawn in a 32-unit square and scaled to the pixmap, so that each size is painted at
// its own resolution rather than stretched from another.
QPixmap DrawFan(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);

    // Housing: a rounded square with the fan's ring.
    painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.5));
    painter.setBrush(QColor(0xd8, 0xdc, 0xe0));
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 5, 5);
    painter.setBrush(QColor(0x4a, 0x5a, 0x6a));
    painter.drawEllipse(QPointF(16, 16), 13, 13);

    // Three curved blades around the hub.
    QPainterPath blade;
    blade.moveTo(0, -3);
    blade.cubicTo(4, -8, 10, -9, 11, -4);
    blade.cubicTo(8, -2, 4, 0, 0, 3);
    blade.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x8f, 0xd0, 0xf5));
    for (int k = 0; k < 3; ++k) {
        painter.save();
        painter.translate(16, 16);
        painter.rotate(120.0 * k);
        painter.drawPath(blade);
        painter.restore();
    }

    painter.setBrush(QColor(0x20, 0x20, 0x20));
    painter.drawEllipse(QPointF(16, 16), 3.5, 3.5);
    return pixmap;
}

} // namespace

QIcon FanIcon() {
    QIcon icon;
    for (const int size : FanIconSizes) {
        icon.addPixmap(DrawFan(size));
    }
    return icon;
}

} // namespace kovarin
