#pragma once

#include "ui/UiContext.h"

#include <QDialog>

namespace kovarin {

// The light-effects dialog: effect kind and parameters of each channel.
class TEffectsForm : public QDialog {
    Q_OBJECT
public:
    TEffectsForm(TUiContext& context, QWidget* parent);

    // Shows the dialog modally and returns when it closes.
    void Open();

private:
    TUiContext& context;
};

} // namespace kovarin
