// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/UiContext.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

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
    // Fills everything but the feedback bars and numbers from the model; Open() calls it.
    void FormShow();
    // "&Save" follows the device: disabled, with the reason beside it, while the device takes no
    // change. The main window calls it when the link or the refresh changes.
    void ShowDeviceReadiness();

private:
    struct TChannelRow {
        QLineEdit* description = nullptr; // Edit1, Edit3, Edit5, Edit7
        QProgressBar* feedbackBar = nullptr;
        QLineEdit* feedbackNumber = nullptr; // Edit9..Edit12
        QCheckBox* monitor = nullptr;
        QLineEdit* speed = nullptr; // Edit2, Edit4, Edit6, Edit8
    };

    QWidget* BuildChannelFrame();
    void NameRow(int channelIndex);
    QWidget* BuildStepFrame();
    // Edit13Change, Edit14Change, Edit15Change: the digit filter of the step fields.
    void StepFieldChange(QLineEdit& field);
    void SetFeedbackMaximum(int stepLimit);
    // "&Save".
    void Button1Click();

    TUiContext& context;
    std::array<TChannelRow, ChannelCount> channelRows{};
    std::array<QLineEdit*, 3> stepFields{}; // Edit13, Edit14, Edit15
    QPushButton* saveButton = nullptr;
    QLabel* refusalLine = nullptr;
};

} // namespace kovarin
