// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/UiContext.h"

#include <QDialog>

#include <array>

class QButtonGroup;
class QGridLayout;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace kovarin {

class TStepSpinBox;

// The light-effects dialog: effect kind and parameters of each channel. It edits the model live:
// the effects engine plays every choice, bar move and spinner step from its next tick on, and
// "&Save" only stores the model's values in the settings file.
class TEffectsForm : public QDialog {
    Q_OBJECT
public:
    TEffectsForm(TUiContext& context, QWidget* parent);

    // Shows the dialog modally and returns when it closes.
    void Open();
    // Fills every control from the model without counting as a user's change; Open() calls it.
    void FormShow();
    // The controls and "&Save" take changes only while the controller can be reached and speaks
    // this window's version: each edit here is sent at once.
    void ShowDeviceReadiness();

    // The spinner rows of a panel, in the order of the settings keys' table.
    static constexpr int SpinnerRowCount = 6;

private:
    struct TPanel {
        QButtonGroup* effectGroup = nullptr; // the radio buttons of RadioGroupN, ids = TEffectKind
        QSlider* randomness = nullptr;       // TrackBarN
        std::array<TStepSpinBox*, SpinnerRowCount> spinners{};
    };

    QWidget* BuildPanel(int channel);
    QWidget* BuildEffectGroup(int channel, QWidget& panel);
    void BuildSpinners(int channel, QWidget& panel, QVBoxLayout& upperRight, QGridLayout& lowerRow);
    QWidget* BuildHelpText();

    // The effect choice of any of the four groups, run only for a newly selected item.
    void RadioGroup1Click();
    // TrackBar1Change..TrackBar4Change: the randomness of channel `channel` (0..3).
    void TrackBarChange(int channel);
    // UpDown1Click..UpDown6Click: a spinner of row `row` (0..5) was stepped; stores the whole row.
    void UpDownClick(int row);
    // "&Save".
    void Button1Click();
    bool ChangesAllowed() const;

    TUiContext& context;
    std::array<TPanel, ChannelCount> panels{};
    std::array<QWidget*, ChannelCount> panelBoxes{};
    QPushButton* saveButton = nullptr;
    bool filling = false; // set while FormShow moves the controls
};

} // namespace kovarin
