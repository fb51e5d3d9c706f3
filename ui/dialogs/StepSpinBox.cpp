// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/StepSpinBox.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace kovarin {

// Qt's arrow, key and wheel handling and the Page keys caught here all go through the virtual
// stepBy, which compares the value before and after to decide whether to emit stepped.
TStepSpinBox::TStepSpinBox(const QString& upDownName, const QString& editName, int minimum, int maximum,
                           QWidget* parent)
    : QSpinBox(parent) {
    setObjectName(upDownName);
    lineEdit()->setObjectName(editName);
    setRange(minimum, maximum);
    setSingleStep(1);
    setWrapping(false);
}

void TStepSpinBox::stepBy(int steps) {
    const int before = value();
    QSpinBox::stepBy(steps);
    // A step against a limit leaves the value as it was and counts as no step.
    if (value() != before) {
        // Comes after the base's valueChanged; with maximum 100, 10 steps from 95 stop at 100 and
        // emit once.
        emit stepped();
    }
}

void TStepSpinBox::SetSpokenName(const QString& name) {
    setAccessibleName(name);
    lineEdit()->setAccessibleName(name);
}

void TStepSpinBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        stepBy(event->key() == Qt::Key_PageUp ? 1 : -1);
        event->accept();
        // Falling through would let QSpinBox step by ten more.
        return;
    }
    QSpinBox::keyPressEvent(event);
}

} // namespace kovarin
