#include "ui/PanelBox.h"

#include <QPaintEvent>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

namespace kovarin {

void TPanelBox::paintEvent(QPaintEvent* event) {
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    for (const QRect& part : event->region()) {
        painter.setClipRect(part);
        painter.drawComplexControl(QStyle::CC_GroupBox, option);
    }
}

} // namespace kovarin
