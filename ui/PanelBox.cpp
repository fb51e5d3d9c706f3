#include "ui/PanelBox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace kovarin {

void TPanelBox::paintEvent(QPaintEvent* event) {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (frame.size() != pixels || frame.devicePixelRatio() != ratio) {
        frame = QPixmap(pixels);
        frame.setDevicePixelRatio(ratio);
        frame.fill(Qt::transparent);
        QPainter onFrame(&frame);
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        style()->drawComplexControl(QStyle::CC_GroupBox, &option, &onFrame, this);
    }
    // Rectangle by rectangle: a copy clipped to one rectangle is a plain copy of its lines.
    QPainter painter(this);
    for (const QRect& part : event->region()) {
        painter.drawPixmap(part, frame, QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
    }
}

void TPanelBox::changeEvent(QEvent* event) {
    frame = QPixmap(); // the style, the palette, the font or the state may have changed
    QGroupBox::changeEvent(event);
}

} // namespace kovarin
