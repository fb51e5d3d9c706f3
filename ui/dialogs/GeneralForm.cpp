// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/GeneralForm.h"

#include "core/ProfileFace.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/StepSpinBox.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace kovarin {

namespace {

constexpr int MinimumFrequency = MinPwmFrequency;
constexpr int MaximumFrequency = MaxPwmFrequency;

QCheckBox* MakeCheckBox(const QString& text, const char* name, QWidget& parent) {
    auto* box = new QCheckBox(text, &parent);
    box->setObjectName(name);
    return box;
}

QPushButton* MakeButton(const QString& text, const char* name, QWidget& parent) {
    auto* button = new QPushButton(text, &parent);
    button->setObjectName(name);
    MakeExplicitButton(*button);
    return button;
}

} // namespace

TGeneralForm::TGeneralForm(TUiContext& context, QWidget* parent) : QDialog(parent), context(context) {
    setObjectName("GeneralForm");
    setWindowTitle(tr("General settings"));
    UseDialogFont(*this);

    hideOnLoad = MakeCheckBox(tr("Hide on load"), "CheckBox3", *this);
    QPushButton* reset = MakeButton(tr("&Reset hardware"), "Button1", *this);
    QPushButton* save = MakeButton(tr("&Save"), "BitBtn1", *this);
    connect(reset, &QPushButton::clicked, this, &TGeneralForm::Button1Click);
    connect(save, &QPushButton::clicked, this, &TGeneralForm::BitBtn1Click);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildDeviceFrame());
    layout->addWidget(hideOnLoad);
    layout->addWidget(reset);
    layout->addWidget(save);
    resetButton = reset;
    saveButton = save;
    refusalLine = MakeRefusalLine(*this);
    layout->addWidget(refusalLine);
    resetLine = new QLabel(this);
    resetLine->setObjectName("ResetBackup");
    resetLine->setWordWrap(true);
    layout->addWidget(resetLine);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* TGeneralForm::BuildDeviceFrame() {
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    visualAlarm = MakeCheckBox(tr("Visual alarm"), "CheckBox1", *frame);
    audibleAlarm = MakeCheckBox(tr("Audible alarm"), "CheckBox2", *frame);
    frequency = new TStepSpinBox("UpDown1", "Edit1", MinimumFrequency, MaximumFrequency, frame);
    frequency->setValue(MinimumFrequency);

    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(visualAlarm);
    layout->addWidget(audibleAlarm);
    auto* label = new QLabel(tr("PWM Frequency"), frame);
    label->setBuddy(frequency);              // names the spinner for a screen reader
    frequency->SetSpokenName(label->text()); // and its text field, which AT-SPI shows apart
    layout->addWidget(label);
    layout->addWidget(frequency);
    return frame;
}

void TGeneralForm::Open() {
    FormShow();
    exec();
}

void TGeneralForm::ShowDeviceReadiness() {
    resetButton->setEnabled(ShowSaveState(context, *saveButton, *refusalLine));
}

void TGeneralForm::FormShow() {
    ShowDeviceReadiness();
    const TGeneralSettings settings = context.face.GeneralSettings();
    // A reported frequency outside 100..250 shows at the nearer end; that is what a save sends.
    frequency->setValue(settings.pwmFrequency);
    visualAlarm->setChecked(settings.visualAlarm);
    audibleAlarm->setChecked(settings.audibleAlarm);
    hideOnLoad->setChecked(settings.loadHidden);
}

void TGeneralForm::Button1Click() {
    if (!ShowSaveState(context, *saveButton, *refusalLine)) {
        return;
    }
    // The reset wipes the device's configuration: the setup is kept as a profile first, so that it
    // can be put back once the device has restarted. The reset itself asks nothing and goes out at
    // once, as it always has; the line under the button says where the setup went. Keeping and
    // resetting are one operation of the profiles, which a service behind the bus does in one call.
    if (IProfileFace* profiles = context.face.Profiles(); profiles != nullptr) {
        if (const std::optional<std::string> backup = ResetWithBackup(*profiles)) {
            resetLine->setText(tr("The setup from before the reset is kept as the profile \"%1\".")
                                   .arg(QString::fromStdString(*backup)));
        }
        return;
    }
    context.face.ResetHardware();
}

std::optional<std::string> TGeneralForm::ResetWithBackup(IProfileFace& profiles) {
    const TResetBackup backup = profiles.ResetWithBackup();
    if (backup.refusal != TChangeRefusal::None) {
        // The device went away since the button was shown: the line beside it says so now.
        ShowDeviceReadiness();
        return std::nullopt;
    }
    if (!backup.saved.Ok()) {
        context.messages.ShowError(
            tr("Reset hardware"),
            tr("The current setup could not be saved as a profile, so the hardware was not reset.\n\n%1")
                .arg(QString::fromStdString(backup.saved.reason)));
        return std::nullopt;
    }
    return backup.name;
}

void TGeneralForm::BitBtn1Click() {
    // A number still being typed counts, also when "&Save" is pressed with its Alt key.
    frequency->interpretText();
    if (!ShowSaveState(context, *saveButton, *refusalLine)) {
        return; // the device's state changed since the button was last shown
    }
    TGeneralSettings settings;
    settings.visualAlarm = visualAlarm->isChecked();
    settings.audibleAlarm = audibleAlarm->isChecked();
    settings.pwmFrequency = frequency->value();
    settings.loadHidden = hideOnLoad->isChecked();
    // A refused write has been shown to the user; the dialog stays open.
    if (context.face.SaveGeneralSettings(settings, ShowWriteFailure(context))) {
        accept();
    }
}

} // namespace kovarin
