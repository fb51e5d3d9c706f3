// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/UiContext.h"

#include <QDialog>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace kovarin {

// The temperature a sensor will report with the scale factor at `position` (0..255, a percentage)
// for a measured `rawTemp`: position × rawTemp × 0.02 taken to single precision, rounded down and
// halved, so the result is always a whole half degree (40.5 °C at 110 gives 44.5 °C).
float ResultingTemperature(int position, float rawTemp);

// The sensor settings dialog: names and scale factors of the eight sensors.
class TSensorsForm : public QDialog {
    Q_OBJECT
public:
    TSensorsForm(TUiContext& context, QWidget* parent);

    // Shows the dialog modally and returns when it closes.
    void Open();
    // The main window's timer, while the dialog is visible: measured temperatures, then command 56.
    void LiveRefresh();
    // "Save" follows the device: disabled, with the reason beside it, while the device takes no
    // change.
    void ShowDeviceReadiness();
    // Fills every row from the model; Open() calls it before showing the dialog.
    void FormShow();

private:
    struct TRow {
        QLineEdit* name = nullptr;   // SensorNameBoxN
        QLineEdit* temp = nullptr;   // TempBoxN
        QSlider* slider = nullptr;   // TrackBarN
        QLineEdit* scaled = nullptr; // ScaledTempBoxN
    };

    void BuildPanel();
    void NameRow(int index);
    void BuildRow(int index, QWidget& panel);
    void ShowRawTemperatures();
    // TrackBar1Change..TrackBar8Change: the preview of row `index` (0..7).
    void TrackBarChange(int index);
    // "&Save".
    void Button1Click();

    TUiContext& context;
    std::array<TRow, SensorCount> rows{};
    QPushButton* saveButton = nullptr;
    QLabel* refusalLine = nullptr;
};

} // namespace kovarin
