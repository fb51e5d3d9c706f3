#include "ui/dialogs/FanSetupForm.h"

namespace kovarin {

TFanSetupForm::TFanSetupForm(TUiContext& context, QWidget* parent) : QDialog(parent), context(context) {
    setObjectName("FanSetupForm");
    setWindowTitle("Setup fans");
}

void TFanSetupForm::Open() { exec(); }

void TFanSetupForm::LiveRefresh() {}

} // namespace kovarin
