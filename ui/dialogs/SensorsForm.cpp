#include "ui/dialogs/SensorsForm.h"

namespace kovarin {

TSensorsForm::TSensorsForm(TUiContext& context, QWidget* parent) : QDialog(parent), context(context) {
    setObjectName("SensorsForm");
    setWindowTitle("Setup sensors");
}

void TSensorsForm::Open() { exec(); }

void TSensorsForm::LiveRefresh() {}

} // namespace kovarin
