#include "ui/PanelBox.h"

#include <QPaintEvent>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

#include <algorithm>

namespace kovarin {

namespace {

// Well below the lines from which the painting code hands a fill to its thread pool.
constexpr int BandHeight = 48;

} // namespace

void TPanelBox::paintEvent(QPaintEvent* event) {
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    for (const QRect& part : event->region()) {
        for (int top = part.top(); top <= part.bottom(); top += BandHeight) {
            painter.setClipRect(
                QRect(part.left(), top, part.width(), std::min(BandHeight, part.bottom() + 1 - top)));
            painter.drawComplexControl(QStyle::CC_GroupBox, option);
        }
    }
}

} // namespace kovarin
