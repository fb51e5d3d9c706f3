#include "ui/LinkLabel.h"

#include <QMouseEvent>

namespace kovarin {

TLinkLabel::TLinkLabel(const QString& text, const QString& objectName, QWidget* parent)
    : QLabel(text, parent) {
    setObjectName(objectName);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    SetTextColor(Qt::black);
}

void TLinkLabel::SetTextColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
    SetTextColor(Qt::blue);
    setCursor(Qt::PointingHandCursor);
    QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
    SetTextColor(Qt::black);
    unsetCursor();
    QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace kovarin
