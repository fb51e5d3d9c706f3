#include "ui/dialogs/DialogSupport.h"

#include "settings/IniFile.h"
#include "ui/Translations.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace kovarin {

QString FormatTemperature(float degrees) {
    return QString::asprintf("%0.1f", static_cast<double>(degrees));
}

void UseDialogFont(QDialog& dialog) {
    QFont small = dialog.font();
    small.setPointSize(8);
    dialog.setFont(small);
}

void MakeDisplayOnly(QLineEdit& edit) {
    edit.setReadOnly(true);
    edit.setFocusPolicy(Qt::ClickFocus);
}

void MakeExplicitButton(QPushButton& button) {
    button.setAutoDefault(false);
    button.setDefault(false);
}

bool WriteSettings(TUiContext& context, const std::function<void()>& write) {
    try {
        write();
        return true;
    } catch (const TSettingsWriteError& error) {
        context.messages.ShowError(QCoreApplication::translate("kovarin::TApplication", "Error"),
                                   UserText(error));
        return false;
    }
}

} // namespace kovarin
