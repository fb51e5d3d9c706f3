// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/UiContext.h"

#include <QDialog>

#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kovarin {

class TStepSpinBox;

// The general settings dialog: alarms, PWM frequency, hide on load, hardware reset.
class TGeneralForm : public QDialog {
    Q_OBJECT
public:
    TGeneralForm(TUiContext& context, QWidget* parent);

    // Fills the dialog from the model, shows it modally and returns when it closes.
    void Open();
    // Fills the four controls from the model; Open() calls it.
    void FormShow();
    // "&Save" and "&Reset hardware" follow the device: disabled, with the reason beside them,
    // while the device takes no change. The main window calls it when the link or the refresh
    // changes.
    void ShowDeviceReadiness();

private:
    // Saves the setup as the day's "Before reset" profile and resets the device; the profile's
    // name, or nullopt (and the reason shown) when it could not be written and nothing was reset.
    std::optional<std::string> ResetWithBackup(IProfileFace& profiles);
    QWidget* BuildDeviceFrame();
    // "&Reset hardware": queues the reset and leaves the dialog open.
    void Button1Click();
    // "&Save".
    void BitBtn1Click();

    TUiContext& context;
    QCheckBox* visualAlarm = nullptr;  // CheckBox1
    QCheckBox* audibleAlarm = nullptr; // CheckBox2
    TStepSpinBox* frequency = nullptr; // UpDown1 with Edit1
    QCheckBox* hideOnLoad = nullptr;   // CheckBox3
    QPushButton* resetButton = nullptr;
    QPushButton* saveButton = nullptr;
    QLabel* refusalLine = nullptr;
    // Names the profile the setup was kept in by the last "&Reset hardware".
    QLabel* resetLine = nullptr;
};

} // namespace kovarin
