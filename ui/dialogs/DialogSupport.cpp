// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/DialogSupport.h"

#include "settings/IniFile.h"
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kovarin {

// Helpers that the dialogs share for text, fonts, fields and saving. ShowSaveState ties the saving
// part together: it asks the face whether the service can be reached, then whether the device
// takes changes, and puts the answer into the button and the line beside it.
QString FormatTemperature(float degrees) {
    return QString::asprintf("%0.1f", static_cast<double>(degrees));
}

QString RefusalText(TChangeRefusal refusal) {
    switch (refusal) {
    case TChangeRefusal::NotReady:
        return QCoreApplication::translate("TDialog", "The device is not ready yet.");
    case TChangeRefusal::NotResponding:
        return QCoreApplication::translate("TDialog", "The device is not responding.");
    case TChangeRefusal::Disconnected:
        return QCoreApplication::translate("TDialog", "The device is disconnected.");
    case TChangeRefusal::Ending:
        return QCoreApplication::translate("TDialog", "The program is ending.");
    // Leads to the empty string, with which ShowSaveState clears the line.
    case TChangeRefusal::None:
        break;
    }
    return {};
}

QLabel* MakeRefusalLine(QWidget& parent) {
    // The parent widget owns the label, so callers must not delete it.
    auto* line = new QLabel(&parent);
    line->setObjectName("SaveRefusal");
    line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return line;
}

bool ShowSaveState(TUiContext& context, QPushButton& save, QLabel& line, bool valid) {
    // A stopped service takes nothing, and one of another version must be sent nothing.
    switch (context.face.Reach()) {
    case TFaceReach::Stopped:
        line.setText(QCoreApplication::translate("TDialog", "The service is stopped."));
        save.setEnabled(false);
        return false;
    case TFaceReach::ReadOnly:
        line.setText(QString::fromStdString(context.face.ReadOnlyReason()));
        save.setEnabled(false);
        return false;
    case TFaceReach::Present:
        break;
    }
    // Asked only once the service is present, so a service reason takes precedence over a device
    // one. Invalid fields alone disable the button and leave the line empty.
    const TChangeRefusal refusal = context.face.ChangeRefusal();
    line.setText(RefusalText(refusal));
    save.setEnabled(valid && refusal == TChangeRefusal::None);
    // Qt also reports a button as disabled while a parent widget is, so this can be false even
    // after setEnabled(true).
    return save.isEnabled();
}

void UseDialogFont(QDialog& dialog) {
    QFont small = dialog.font();
    small.setPointSize(8);
    dialog.setFont(small);
}

void MakeDisplayOnly(QLineEdit& edit) {
    edit.setReadOnly(true);
    // A click can still focus the field, so its text can be selected and copied.
    edit.setFocusPolicy(Qt::ClickFocus);
}

void MakeExplicitButton(QPushButton& button) {
    // Push buttons inside a QDialog are auto-default from the start, so clearing the default flag
    // alone would not be enough.
    button.setAutoDefault(false);
    button.setDefault(false);
}

TSettingsFailure ShowWriteFailure(TUiContext& context) {
    // The handler keeps a reference, so the context must outlive it.
    return [&context](const TSettingsWriteError& error) {
        context.messages.ShowError(QCoreApplication::translate("kovarin::TApplication", "Error"),
                                   UserText(error));
    };
}

} // namespace kovarin
