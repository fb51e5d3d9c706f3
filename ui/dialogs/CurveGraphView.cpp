// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/CurveGraphView.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace kovarin {

namespace {

// Turns mouse and key input into requests to move a curve point. A press or key picks the point,
// MoveTo clamps the wanted position and emits pointMoved, and the stored curve changes only
// through ShowCurve. Each further step therefore starts from the values ShowCurve last received,
// not from those last emitted.
constexpr int LastPoint = CurveEditPoints - 1;

} // namespace

TCurveGraphView::TCurveGraphView(QWidget* parent) : QLabel(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignLeft | Qt::AlignTop); // image pixels are widget pixels
}

void TCurveGraphView::ShowCurve(const TCurvePoints& shownTemps, const TCurvePoints& shownPowers,
                                bool shownValid) {
    temps = shownTemps;
    powers = shownPowers;
    valid = shownValid;
}

void TCurveGraphView::Select(int index) {
    if (index != selected) {
        selected = index;
        emit markChanged();
    }
}

void TCurveGraphView::MoveTo(int index, TGraphPoint wanted) {
    if (!valid) {
        return;
    }
    const TGraphPoint to = ClampedPoint(temps, powers, index, wanted);
    // At a limit the clamped point equals the stored one and no signal goes out: Left on point 0
    // at 0 °C emits nothing.
    if (to != TGraphPoint{temps[index], powers[index]}) {
        emit pointMoved(index, to.temp, to.power);
    }
}

void TCurveGraphView::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event); // takes the focus
    if (event->button() != Qt::LeftButton || !valid) {
        return;
    }
    // A press away from the points gives -1, which makes mouseMoveEvent pass its events on to
    // QLabel.
    dragged = PointNear(temps, powers, event->position().toPoint());
    if (dragged >= 0) {
        Select(dragged);
    }
}

void TCurveGraphView::mouseMoveEvent(QMouseEvent* event) {
    if (dragged < 0) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    // The last point's temperature sets the scale: at 90 °C, a pointer at (182, 107) asks for 45
    // °C and 50 %.
    MoveTo(dragged, {CurveTempAt(at.x(), temps[LastPoint]), CurvePowerAt(at.y())});
}

void TCurveGraphView::mouseReleaseEvent(QMouseEvent* event) {
    dragged = -1;
    QLabel::mouseReleaseEvent(event);
}

void TCurveGraphView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Keypad digits carry KeypadModifier, so it is masked out to let them select points too. Only
    // the digits need this test; arrows work with modifiers held.
    const bool plainKey = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (key >= Qt::Key_1 && key <= Qt::Key_1 + LastPoint && plainKey) {
        Select(key - Qt::Key_1);
        return;
    }
    const TGraphPoint now{temps[selected], powers[selected]};
    switch (key) {
    case Qt::Key_Left:
        MoveTo(selected, {now.temp - 1, now.power});
        return;
    case Qt::Key_Right:
        MoveTo(selected, {now.temp + 1, now.power});
        return;
    case Qt::Key_Down:
        MoveTo(selected, {now.temp, now.power - 1});
        return;
    case Qt::Key_Up:
        MoveTo(selected, {now.temp, now.power + 1});
        return;
    default:
        QLabel::keyPressEvent(event); // Escape and the rest go on to the dialog
    }
}

void TCurveGraphView::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    // Coming in with Tab starts at the first point, with Shift+Tab at the last.
    if (event->reason() == Qt::TabFocusReason) {
        // Set directly, because Select would emit markChanged a second time. Focus gained by other
        // means, such as a click, keeps the selection.
        selected = 0;
    } else if (event->reason() == Qt::BacktabFocusReason) {
        selected = LastPoint;
    }
    emit markChanged();
}

void TCurveGraphView::focusOutEvent(QFocusEvent* event) {
    QLabel::focusOutEvent(event);
    // Ends the drag, so later mouse moves cannot go on moving the point.
    dragged = -1;
    emit markChanged();
}

bool TCurveGraphView::focusNextPrevChild(bool next) {
    // Returning true tells Qt the key is used up and the focus stays; at either end the base class
    // moves it on.
    if (hasFocus() && next && selected < LastPoint) {
        Select(selected + 1);
        return true;
    }
    if (hasFocus() && !next && selected > 0) {
        Select(selected - 1);
        return true;
    }
    return QLabel::focusNextPrevChild(next);
}

} // namespace kovarin
