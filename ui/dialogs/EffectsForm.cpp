// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/EffectsForm.h"

#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/StepSpinBox.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace kovarin {

namespace {

// Builds the light-effects dialog from small tables and turns user input into calls on
// context.face. The constructor builds one panel per channel and keeps the controls in panels;
// Open() then fills them through FormShow, sets what is enabled and runs the dialog. Effect kinds
// and spinner values are sent for all four channels together, randomness for one channel. Slider
// and radio signals also fire when the program moves the controls, so the filling flag mutes them
// during a fill. Button1Click reads no control: the edits have already reached the model by then.
constexpr std::array<const char*, 3> EffectNames{
    QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "Flicker"),
    QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "Blink"),
    QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "Up/Down")}; // index = TEffectKind

// The six spinners of a panel, in the order of their handlers UpDown1Click..UpDown6Click. The
// first two stand under the randomness bar, each under its caption; the other four form the row
// "Increment: … every … ticks.  Decrement: … every … ticks.", where a word may stand before the field.
struct TSpinnerRow {
    // Pointer to member: FormShow reads the value through it and UpDownClick passes it on, so one
    // table row ties a spinner to its setting in both directions.
    int32_t TEffectData::*field;
    const char* caption;
    // Null where no word stands before the field; BuildSpinners then makes no label and uses up no
    // grid column for it.
    const char* before;
    const char* accessibleName; // "%1" is the channel's number
};
// The position in this table is the row index used throughout: in panels[].spinners, in the object
// names and in UpDownClick. Reordering entries renames the controls, and the first
// SpinnersUnderBar entries are the ones that go under the bar.
constexpr std::array<TSpinnerRow, TEffectsForm::SpinnerRowCount> SpinnerRows{{
    {&TEffectData::ticksHigh, QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "ON"), nullptr,
     QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "Channel %1 ON ticks")},
    {&TEffectData::ticksLow, QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "OFF"), nullptr,
     QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "Channel %1 OFF ticks")},
    {&TEffectData::increment, QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "Increment:"), nullptr,
     QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "Channel %1 increment")},
    {&TEffectData::ticksPerIncrement, QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "ticks."),
     QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "every"),
     QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "Channel %1 ticks per increment")},
    {&TEffectData::decrement, QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "Decrement:"), nullptr,
     QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "Channel %1 decrement")},
    {&TEffectData::ticksPerDecrement, QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "ticks."),
     QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "every"),
     QT_TRANSLATE_NOOP("kovarin::TEffectsForm", "Channel %1 ticks per decrement")},
}};
constexpr int SpinnersUnderBar = 2;

constexpr int MinimumTicks = MinEffectTicks;
constexpr int MaximumTicks = MaxEffectTicks;
constexpr int MaximumRandomness = MaxEffectRandomness;
constexpr int RandomnessTickInterval = 5;
constexpr int SpinnerWidth = 48;
constexpr int HelpTextHeight = 100;

// Only marked for translation here; tr() looks the text up when the dialog is built. The context
// string has to match the class, or tr() would not find the translation.
constexpr const char* HelpText = QT_TRANSLATE_NOOP(
    "kovarin::TEffectsForm",
    "Flicker : an attached lightsource will flicker randomly.The randomness is adjustable.\n"
    "Blink: an attached lightsource will blink regularly.The ON and OFF durations are "
    "adjustable.\n"
    "UpDown: an attached lightsource will light up and dimmer.The output power increments "
    "and decrements, and \n"
    "number of ticks between changes are adjustable.\n"
    "Note: Each \"clock tick\" is app. 20 mSec.");

// A caption with its field below it.
QWidget* Captioned(const QString& caption, QWidget* field, QWidget& parent) {
    // Adding the field to the layout makes it a child of box, whatever parent it was created with,
    // so box owns both the caption and the field.
    auto* box = new QWidget(&parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(new QLabel(caption, box));
    layout->addWidget(field);
    return box;
}

} // namespace

TEffectsForm::TEffectsForm(TUiContext& context, QWidget* parent) : QDialog(parent), context(context) {
    setObjectName("EffectsForm");
    setWindowTitle(tr("Effects"));
    UseDialogFont(*this);

    // Created without a parent; addLayout below hands it to the dialog's layout, which also makes
    // the panels' placement part of the dialog's size.
    auto* grid = new QGridLayout;
    for (int c = 0; c < ChannelCount; ++c) {
        panelBoxes[c] = BuildPanel(c);
        grid->addWidget(panelBoxes[c], c / 2, c % 2); // channel 1 top left … channel 4 bottom right
    }

    auto* save = new QPushButton(tr("&Save"), this);
    saveButton = save;
    save->setObjectName("Button1");
    MakeExplicitButton(*save);
    connect(save, &QPushButton::clicked, this, &TEffectsForm::Button1Click);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(BuildHelpText(), 1);
    bottom->addWidget(save, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(bottom);
    // Keeps the dialog at the size its contents ask for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* TEffectsForm::BuildPanel(int channel) {
    auto* panel = new QFrame(this);
    panel->setObjectName(QString("Panel%1").arg(channel + 1));
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);

    TPanel& controls = panels[channel];
    controls.randomness = new QSlider(Qt::Horizontal, panel);
    controls.randomness->setObjectName(QString("TrackBar%1").arg(channel + 1));
    controls.randomness->setRange(0, MaximumRandomness);
    controls.randomness->setTickInterval(RandomnessTickInterval);
    controls.randomness->setTickPosition(QSlider::TicksBelow);
    // valueChanged fires for program changes as well as for the user's, which is why
    // TrackBarChange tests filling. Connecting after setRange keeps the set-up itself from
    // reaching the handler.
    connect(controls.randomness, &QSlider::valueChanged, this, [this, channel] { TrackBarChange(channel); });
    controls.randomness->setAccessibleName(tr("Channel %1 randomness").arg(channel + 1));

    auto* upperRight = new QVBoxLayout;
    upperRight->addWidget(Captioned(tr("Randomness:"), controls.randomness, *panel));
    auto* lowerRow = new QGridLayout;
    lowerRow->setHorizontalSpacing(4);
    BuildSpinners(channel, *panel, *upperRight, *lowerRow);

    auto* upper = new QHBoxLayout;
    upper->addWidget(BuildEffectGroup(channel, *panel));
    upper->addLayout(upperRight, 1);

    auto* layout = new QVBoxLayout(panel);
    layout->addLayout(upper);
    layout->addLayout(lowerRow);
    return panel;
}

QWidget* TEffectsForm::BuildEffectGroup(int channel, QWidget& panel) {
    auto* group = new QGroupBox(tr("Channel %1 effect:").arg(channel + 1), &panel);
    group->setObjectName(QString("RadioGroup%1").arg(channel + 1));
    auto* layout = new QVBoxLayout(group);
    // A reference to the pointer in panels, so the assignment below stores the group where
    // FormShow and RadioGroup1Click look for it.
    QButtonGroup*& buttons = panels[channel].effectGroup;
    buttons = new QButtonGroup(group);
    for (int kind = 0; kind < static_cast<int>(EffectNames.size()); ++kind) {
        auto* item = new QRadioButton(tr(EffectNames[kind]), group);
        // Four panels offer the same three items: the name says whose.
        item->setAccessibleName(tr("Channel %1 %2").arg(channel + 1).arg(tr(EffectNames[kind])));
        // The id is the effect kind itself, so button(kind) and checkedId() need no conversion.
        buttons->addButton(item, kind);
        layout->addWidget(item);
    }
    // Only a newly selected item counts: clicking the selected one toggles nothing, and FormShow's
    // selections are let through without running the handler.
    connect(buttons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        // Going from Flicker to Blink toggles two buttons, id 0 off and id 1 on; testing checked
        // leaves one call for the change.
        if (checked && !filling) {
            RadioGroup1Click();
        }
    });
    return group;
}

void TEffectsForm::BuildSpinners(int channel, QWidget& panel, QVBoxLayout& upperRight,
                                 QGridLayout& lowerRow) {
    auto* underBar = new QHBoxLayout;
    int column = 0;
    for (int row = 0; row < SpinnerRowCount; ++row) {
        // Numbers run on across the panels, from 1: channel index 2, row 3 gives 2 * 6 + 3 + 1 =
        // 16, hence UpDown16 and Edit16.
        const int number = channel * SpinnerRowCount + row + 1;
        auto* spinner = new TStepSpinBox(QString("UpDown%1").arg(number), QString("Edit%1").arg(number),
                                         MinimumTicks, MaximumTicks, &panel);
        spinner->setFixedWidth(SpinnerWidth);
        // Captures the row but not the channel, because the handler sends that row's values for
        // all channels.
        connect(spinner, &TStepSpinBox::stepped, this, [this, row] { UpDownClick(row); });
        panels[channel].spinners[row] = spinner;

        const TSpinnerRow& entry = SpinnerRows[row];
        spinner->SetSpokenName(tr(entry.accessibleName).arg(channel + 1));
        if (row < SpinnersUnderBar) {
            underBar->addWidget(Captioned(tr(entry.caption), spinner, panel));
            continue;
        }
        // Captions go in grid row 0, spinners in row 1, and column advances only after a cell in
        // row 1 is filled. Increment takes column 0; "every" takes column 1, then "ticks." and its
        // spinner share column 2; the decrement pair follows in columns 3 to 5.
        if (entry.before != nullptr) {
            lowerRow.addWidget(new QLabel(tr(entry.before), &panel), 1, column++);
        }
        lowerRow.addWidget(new QLabel(tr(entry.caption), &panel), 0, column);
        lowerRow.addWidget(spinner, 1, column++);
    }
    underBar->addStretch();
    upperRight.addLayout(underBar);
}

QWidget* TEffectsForm::BuildHelpText() {
    auto* help = new QPlainTextEdit(this);
    help->setObjectName("HelpMemo");
    help->setReadOnly(true);
    help->setPlainText(tr(HelpText));
    help->setAccessibleName(tr("About the effects"));
    help->setFixedHeight(HelpTextHeight);
    return help;
}

void TEffectsForm::Open() {
    // Filling comes first and does not depend on readiness, so the model's values are visible even
    // when the controls are disabled. exec() blocks until the dialog closes.
    FormShow();
    ShowDeviceReadiness();
    exec();
}

bool TEffectsForm::ChangesAllowed() const {
    return context.face.Reach() == TFaceReach::Present;
}

void TEffectsForm::ShowDeviceReadiness() {
    const bool allowed = ChangesAllowed();
    // Disabling a panel's frame disables every control inside it; the help text lies outside the
    // panels and stays usable.
    for (QWidget* box : panelBoxes) {
        box->setEnabled(allowed);
    }
    saveButton->setEnabled(allowed);
}

void TEffectsForm::FormShow() {
    const TEffectSettings effectSettings = context.face.EffectSettings();
    const std::array<TEffectData, ChannelCount>& effects = effectSettings.effects;
    // Controls show what they can: a kind outside 0..2 selects no item, a randomness above 50 and
    // tick values outside 1..100 show at the nearer end. The model keeps its values until the user
    // changes that control (or, for a spinner, steps one of its row).
    filling = true;
    for (int c = 0; c < ChannelCount; ++c) {
        TPanel& panel = panels[c];
        // button() returns null for an id no item has. In that case a selection left from an
        // earlier fill must be cleared, or it would pass for the model's kind.
        if (QAbstractButton* item = panel.effectGroup->button(effectSettings.kinds[c])) {
            item->setChecked(true);
        } else if (QAbstractButton* selected = panel.effectGroup->checkedButton()) {
            panel.effectGroup->setExclusive(false); // the only way to clear an exclusive group
            selected->setChecked(false);
            panel.effectGroup->setExclusive(true);
        }
        panel.randomness->setValue(effects[c].randomness);
        for (int row = 0; row < SpinnerRowCount; ++row) {
            // UpDownClick does not test filling; it is connected to stepped rather than to
            // valueChanged, so this setValue must not emit stepped.
            panel.spinners[row]->setValue(effects[c].*SpinnerRows[row].field);
        }
    }
    // From here on toggles and bar moves count as the user's again. Had RadioGroup1Click run
    // inside the loop, it would have sent all four kinds while later panels still showed their old
    // selection.
    filling = false;
}

void TEffectsForm::RadioGroup1Click() {
    if (!ChangesAllowed()) {
        return;
    }
    std::array<int, ChannelCount> kinds{};
    for (int c = 0; c < ChannelCount; ++c) {
        kinds[c] = panels[c].effectGroup->checkedId(); // -1: the model's kind is not one of the items
    }
    // Every effect starts afresh; a timed profile no longer returns over the change.
    context.face.ChooseEffectKinds(kinds);
}

void TEffectsForm::TrackBarChange(int channel) {
    // Reach is asked again on each change, since it may have been lost after the panels were last
    // enabled; the control then keeps its new position but nothing is sent.
    if (filling || !ChangesAllowed()) {
        return;
    }
    context.face.SetEffectRandomness(channel, panels[channel].randomness->value());
}

void TEffectsForm::UpDownClick(int row) {
    if (!ChangesAllowed()) {
        return;
    }
    std::array<int, ChannelCount> values{};
    for (int c = 0; c < ChannelCount; ++c) {
        // Reads what the spinners show, not what the model holds. If channel 3 holds 150 and shows
        // 100, stepping channel 1 in the same row also sends 100 for channel 3.
        values[c] = panels[c].spinners[row]->value();
    }
    context.face.SetEffectSetting(SpinnerRows[row].field, values);
}

void TEffectsForm::Button1Click() {
    // Without reach nothing is saved, and after a failed save the dialog stays open; only a
    // successful one closes it and lets Open() return.
    if (ChangesAllowed() && context.face.SaveEffects(ShowWriteFailure(context))) {
        accept();
    }
}

} // namespace kovarin
