#include "ui/dialogs/AboutForm.h"

namespace kovarin {

TAboutForm::TAboutForm(TUiContext& context, QWidget* parent) : QDialog(parent), context(context) {
    setObjectName("AboutForm");
    setWindowTitle("About...");
}

void TAboutForm::Open() { exec(); }

} // namespace kovarin
