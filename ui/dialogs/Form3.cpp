/*
 * Shows a modal dialog whose title carries the one-based channel number, so index 0 gives
 * "Adjusting channel 1".
 */
#include "ui/dialogs/Form3.h"

namespace kovarin {

TForm3::TForm3(TUiContext& context, QWidget* parent) : QDialog(parent), context(context) {
    setObjectName("Form3");
    setWindowTitle("");
}

void TForm3::OpenForChannel(int channelIndex) {
    setWindowTitle(QString("Adjusting channel %1").arg(channelIndex + 1));
    exec();
}

void TForm3::LiveRefresh() {}

} // namespace kovarin
