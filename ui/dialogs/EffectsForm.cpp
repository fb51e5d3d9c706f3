#include "ui/dialogs/EffectsForm.h"

namespace kovarin {

TEffectsForm::TEffectsForm(TUiContext& context, QWidget* parent) : QDialog(parent), context(context) {
    setObjectName("EffectsForm");
    setWindowTitle("Effects");
}

void TEffectsForm::Open() { exec(); }

} // namespace kovarin
