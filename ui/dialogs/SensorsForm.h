#pragma once

#include "ui/UiContext.h"

#include <QDialog>

namespace kovarin {

// The sensor settings dialog: names and scale factors of the eight sensors.
class TSensorsForm : public QDialog {
    Q_OBJECT
public:
    TSensorsForm(TUiContext& context, QWidget* parent);

    // Shows the dialog modally and returns when it closes.
    void Open();
    // The main window's timer, while the dialog is visible: measured temperatures, then command 56.
    void LiveRefresh();

private:
    TUiContext& context;
};

} // namespace kovarin
