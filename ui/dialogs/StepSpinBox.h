// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSpinBox>

namespace kovarin {

// A number field with a spinner attached: the spinner is named like the old up-down control
// (`UpDownN`) and its text field like the edit it was bound to (`EditN`). Step 1, no wrap-around.
//
// `stepped` tells apart a user's step (arrows, Up/Down keys, Page keys, the wheel) from every
// other change of the value: typing and values set by the program do not emit it.
class TStepSpinBox : public QSpinBox {
    Q_OBJECT
public:
    TStepSpinBox(const QString& upDownName, const QString& editName, int minimum, int maximum,
                 QWidget* parent);

    void stepBy(int steps) override;

    // The name a screen reader gives the spinner, and its text field too: over AT-SPI the field is
    // an object of its own, which the keyboard reaches.
    void SetSpokenName(const QString& name);

protected:
    // PageUp and PageDown step by 1 like the arrows: the fields are small ranges stepped by 1.
    void keyPressEvent(QKeyEvent* event) override;

signals:
    // The user stepped the spinner to a new value.
    void stepped();
};

} // namespace kovarin
