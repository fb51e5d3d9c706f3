#include "ui/dialogs/StepSpinBox.h"

#include <QLineEdit>

namespace kovarin {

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
        emit stepped();
    }
}

} // namespace kovarin
