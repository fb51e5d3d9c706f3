#include "ui/dialogs/GeneralForm.h"

namespace kovarin {

TGeneralForm::TGeneralForm(TUiContext& context, QWidget* parent) : QDialog(parent), context(context) {
    setObjectName("GeneralForm");
    setWindowTitle("General settings");
}

void TGeneralForm::Open() { exec(); }

} // namespace kovarin
