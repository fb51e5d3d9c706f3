#pragma once

#include "ui/UiContext.h"

#include <QDialog>

#include <functional>

namespace kovarin {

// The channel settings dialog: response curve, alarm, hysteresis and sensor of one channel.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    TForm3(TUiContext& context, QWidget* parent);

    // Opening for channel index 0..3 (the main window's "Channel &1".."Channel &4"): fills the
    // working copy, shows the dialog modally and returns when it closes.
    void OpenForChannel(int channelIndex);
    // The main window's timer, while the dialog is visible: the "Current temperature:" box.
    void LiveRefresh();
    // What "&Save settings" calls after queueing its commands: the main window's ShowChannelSetup.
    void SetShowChannelSetup(std::function<void()> callback) { showChannelSetup = std::move(callback); }

private:
    TUiContext& context;
    std::function<void()> showChannelSetup;
};

} // namespace kovarin
