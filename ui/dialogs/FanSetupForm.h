#pragma once

#include "ui/UiContext.h"

#include <QDialog>

namespace kovarin {

// The fan settings dialog: names, RPM monitoring and fan-stepping values.
class TFanSetupForm : public QDialog {
    Q_OBJECT
public:
    TFanSetupForm(TUiContext& context, QWidget* parent);

    // Fills the dialog from the model, shows it modally and returns when it closes.
    void Open();
    // The main window's timer, while the dialog is visible: commands 62 and 51, then the bars.
    void LiveRefresh();

private:
    TUiContext& context;
};

} // namespace kovarin
