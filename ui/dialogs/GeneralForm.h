#pragma once

#include "ui/UiContext.h"

#include <QDialog>

namespace kovarin {

// The general settings dialog: alarms, PWM frequency, hide on load, hardware reset.
class TGeneralForm : public QDialog {
    Q_OBJECT
public:
    TGeneralForm(TUiContext& context, QWidget* parent);

    // Fills the dialog from the model, shows it modally and returns when it closes.
    void Open();

private:
    TUiContext& context;
};

} // namespace kovarin
