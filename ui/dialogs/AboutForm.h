#pragma once

#include "ui/UiContext.h"

#include <QDialog>

namespace kovarin {

// The About dialog with its links.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    TAboutForm(TUiContext& context, QWidget* parent);

    // Shows the dialog modally and returns when it closes.
    void Open();

private:
    TUiContext& context;
};

} // namespace kovarin
