// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace kovarin {

// Draws a label as a link and turns mouse and key input into clicked. Two conditions share one
// colour: pointer entry and focus each set blue, and losing one goes back to black only if the
// other no longer holds. The overrides pass their events on to QLabel, except for the keys that
// open the link.
TLinkLabel::TLinkLabel(const QString& text, const QString& objectName, QWidget* parent)
    : QLabel(text, parent) {
    setObjectName(objectName);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    SetTextColor(Qt::black);
    // A tab stop: Enter or Space opens the link as a click does.
    setFocusPolicy(Qt::StrongFocus);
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
    if (!hasFocus()) {
        SetTextColor(Qt::black);
    }
    unsetCursor();
    QLabel::leaveEvent(event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Qt keeps sending mouse events to the widget that was pressed, so a release can lie outside
    // it; dragging off the link before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit clicked();
        event->accept();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

// With the keyboard's focus the link looks as under the pointer, framed as the style frames focus.
void TLinkLabel::focusInEvent(QFocusEvent* event) {
    SetTextColor(Qt::blue);
    QLabel::focusInEvent(event);
}

void TLinkLabel::focusOutEvent(QFocusEvent* event) {
    if (!underMouse()) {
        SetTextColor(Qt::black);
    }
    QLabel::focusOutEvent(event);
}

void TLinkLabel::paintEvent(QPaintEvent* event) {
    // The text is painted first, so the focus frame lies on top of it.
    QLabel::paintEvent(event);
    if (hasFocus()) {
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // initFrom does not fill in this field, which a style may use to pick a frame colour that
        // contrasts with the background.
        option.backgroundColor = palette().color(QPalette::Window);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
}

} // namespace kovarin
