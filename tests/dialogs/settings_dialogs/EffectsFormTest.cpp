// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/EffectsForm.h"

#include "DialogTestSupport.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <array>

namespace kovarin::test {
namespace {

// The spinner rows in the order of their handlers, with the model field each one stores.
constexpr std::array<int32_t TEffectData::*, TEffectsForm::SpinnerRowCount> RowFields{
    &TEffectData::ticksHigh,         &TEffectData::ticksLow,  &TEffectData::increment,
    &TEffectData::ticksPerIncrement, &TEffectData::decrement, &TEffectData::ticksPerDecrement};

// Drives the effects dialog through its real widgets and checks the shared device model, the
// settings file and the command queue behind it. SetUp gives the model known values after the form
// is built, so a test calls FormShow to load them into the widgets before it acts. Radio items,
// sliders and spinner steps reach the model at once, while the button writes the model's values to
// the settings file. SetRunningState and ExpectRunningState work as a pair to tell whether an
// action restarted the effects.
class EffectsFormTest : public TDialogTest {
protected:
    // Runs after the form has been constructed, so these values reach the widgets through FormShow
    // and not through the constructor.
    void SetUp() override {
        TDeviceState::TLocked model(state);
        for (int c = 0; c < ChannelCount; ++c) {
            TEffectData& effect = model->effects[c];
            effect.randomness = 20;
            // The value 5 lies well inside the spinners' 1 to 100, so one step up gives 6 without
            // meeting a limit.
            for (auto field : RowFields) {
                effect.*field = 5;
            }
        }
    }

    // Every channel in the middle of playing its effect.
    void SetRunningState() {
        // The three values are all different from the reset state (0, false, 0), so a restart
        // shows in each of them.
        TDeviceState::TLocked model(state);
        for (TEffectData& effect : model->effects) {
            effect.tickCounter = 7;
            effect.isOn = true;
            effect.effectPower = 60;
        }
    }
    // Pass true when the values from SetRunningState must have survived, false when they must be
    // reset. One snapshot serves all the comparisons, so they describe the same moment.
    void ExpectRunningState(bool running) {
        const TDeviceModel model = state.Snapshot();
        for (int c = 0; c < ChannelCount; ++c) {
            const TEffectData& effect = model.effects[c];
            EXPECT_EQ(effect.tickCounter, running ? 7 : 0) << "channel " << c + 1;
            EXPECT_EQ(effect.isOn, running) << "channel " << c + 1;
            EXPECT_EQ(effect.effectPower, running ? 60 : 0) << "channel " << c + 1;
        }
    }

    // The same three captions occur in each channel's group, so the search starts from that
    // channel's group box and then compares texts. An unknown caption throws, which fails the
    // test.
    QRadioButton& Item(int channel, const QString& text) {
        for (QRadioButton* item :
             Child<QGroupBox>(form, "RadioGroup" + QString::number(channel)).findChildren<QRadioButton*>()) {
            if (item->text() == text) {
                return *item;
            }
        }
        throw std::runtime_error("no item " + text.toStdString());
    }
    // Spinner of `row` (0..5) in the panel of `channel` (1..4): UpDown1..UpDown24.
    QSpinBox& Spinner(int channel, int row) {
        // Numbering runs through all six rows of a channel before the next channel starts: channel
        // 3, row 2 is (3 - 1) * 6 + 2 + 1 = UpDown15.
        return Child<QSpinBox>(form, "UpDown" + QString::number((channel - 1) * 6 + row + 1));
    }
    void ClickSave() { Child<QPushButton>(form, "Button1").click(); }
    // Channels count from 1 here but from 0 in the section names, so channel 4 is read from
    // "Effects on channel 3". A result of -1 means the key is missing, so tests must not store -1
    // as a real value.
    int SavedValue(int channel, const char* key) {
        return settings.ReadInteger("Effects on channel " + std::to_string(channel - 1), key, -1);
    }

    // Lives in the derived fixture, so it is built after the context it refers to and destroyed
    // before it.
    TEffectsForm form{context, nullptr};
};

// Filling the radio groups changes which button is checked, and that must not run the code for a
// user's choice, or opening the dialog would restart the effects.
TEST_F(EffectsFormTest, FillingDoesNotCountAsAChoice) {
    TDeviceState::TLocked(state)->channels[0].effectKind = ekBlink;
    for (int c = 1; c < ChannelCount; ++c) {
        TDeviceState::TLocked(state)->channels[c].effectKind = ekUpDown;
    }
    // Must come before FormShow: the running values are then in place to reveal a reset made while
    // filling.
    SetRunningState();
    form.FormShow();

    EXPECT_TRUE(Item(1, "Blink").isChecked());
    for (int c = 2; c <= ChannelCount; ++c) {
        EXPECT_TRUE(Item(c, "Up/Down").isChecked());
    }
    EXPECT_EQ(state.Snapshot().channels[0].effectKind, ekBlink);
    EXPECT_EQ(state.Snapshot().channels[3].effectKind, ekUpDown);
    ExpectRunningState(true);
}

TEST_F(EffectsFormTest, ChoosingAnEffectSetsTheKindAndRestartsAllChannels) {
    form.FormShow();
    // Set after FormShow, so that a reset seen below can come from the click alone.
    SetRunningState();
    Item(2, "Blink").click();

    const TDeviceModel model = state.Snapshot();
    EXPECT_EQ(model.channels[1].effectKind, ekBlink);
    // The other channels keep their kind, although the restart checked below reaches them too.
    EXPECT_EQ(model.channels[0].effectKind, ekFlicker);
    EXPECT_EQ(model.channels[2].effectKind, ekFlicker);
    ExpectRunningState(false);
}

// A radio button that is already checked still emits clicked in Qt, so a handler that took every
// click for a new choice would restart the effects here.
TEST_F(EffectsFormTest, ClickingTheSelectedItemDoesNothing) {
    TDeviceState::TLocked(state)->channels[1].effectKind = ekBlink;
    form.FormShow();
    SetRunningState();
    Item(2, "Blink").click();
    EXPECT_EQ(state.Snapshot().channels[1].effectKind, ekBlink);
    ExpectRunningState(true);
}

// No save is clicked: moving the bar is enough. TrackBar3 belongs to index 2, and index 0 keeps
// its 20 from SetUp.
TEST_F(EffectsFormTest, RandomnessBarStoresItsChannelAtOnce) {
    form.FormShow();
    Child<QSlider>(form, "TrackBar3").setValue(35);
    EXPECT_EQ(state.Snapshot().effects[2].randomness, 35);
    EXPECT_EQ(state.Snapshot().effects[0].randomness, 20);
}

TEST_F(EffectsFormTest, OutOfRangeValuesShowAtTheNearerEndAndStayInTheModel) {
    {
        // The inner braces end this object's life before FormShow reads the model.
        TDeviceState::TLocked model(state);
        model->channels[0].effectKind = 7;
        model->effects[0].randomness = 70;
        model->effects[0].ticksHigh = 0;
        model->effects[0].ticksLow = 300;
    }
    form.FormShow();

    // Kind 7 matches no item, so the group must show no selection instead of falling back to one
    // of the three.
    for (const char* text : {"Flicker", "Blink", "Up/Down"}) {
        EXPECT_FALSE(Item(1, text).isChecked()) << text;
    }
    // The bar ends at 50 and the spinners at 1 and 100, so 70 shows as 50, 0 as 1 and 300 as 100.
    EXPECT_EQ(Child<QSlider>(form, "TrackBar1").value(), 50);
    EXPECT_EQ(Spinner(1, 0).value(), 1);
    EXPECT_EQ(Spinner(1, 1).value(), 100);
    // Limiting a value for display must not write it back, or merely opening the dialog would
    // alter the device's settings.
    const TDeviceModel model = state.Snapshot();
    EXPECT_EQ(model.channels[0].effectKind, 7);
    EXPECT_EQ(model.effects[0].randomness, 70);
    EXPECT_EQ(model.effects[0].ticksHigh, 0);

    // Another group's choice keeps the kind that no item shows.
    Item(2, "Blink").click();
    EXPECT_EQ(state.Snapshot().channels[0].effectKind, 7);
}

// The parameter is a row index from 0 to 5, used both to find the spinner and to pick the model
// field from RowFields.
class EffectsSpinnerRowTest : public EffectsFormTest, public ::testing::WithParamInterface<int> {};

// Stepping one spinner stores the whole row: the other channels' spinners of that row too.
TEST_P(EffectsSpinnerRowTest, StepStoresTheWholeRow) {
    const int row = GetParam();
    form.FormShow();
    // Three different numbers, so that a value stored under the wrong channel would be noticed.
    Spinner(2, row).setValue(7);
    Spinner(3, row).setValue(9);
    Spinner(4, row).setValue(11);
    EXPECT_EQ(state.Snapshot().effects[1].*RowFields[row], 5); // values set without a step are not stored

    // A key press goes through the spinner's stepping, which setValue does not. It takes channel 1
    // from 5 to 6 and stores the row.
    QTest::keyClick(&Spinner(1, row), Qt::Key_Up);

    const TDeviceModel model = state.Snapshot();
    EXPECT_EQ(model.effects[0].*RowFields[row], 6);
    EXPECT_EQ(model.effects[1].*RowFields[row], 7);
    EXPECT_EQ(model.effects[2].*RowFields[row], 9);
    EXPECT_EQ(model.effects[3].*RowFields[row], 11);
    // A step must not spill into the other five rows, which still hold 5.
    for (int other = 0; other < TEffectsForm::SpinnerRowCount; ++other) {
        if (other != row) {
            EXPECT_EQ(state.Snapshot().effects[0].*RowFields[other], 5) << "row " << other;
        }
    }
}

// Range leaves out its end value, so the rows run from 0 to SpinnerRowCount - 1.
INSTANTIATE_TEST_SUITE_P(Effects, EffectsSpinnerRowTest, ::testing::Range(0, TEffectsForm::SpinnerRowCount));

struct TBoundCase {
    int start;
    Qt::Key key;
};

// GoogleTest finds this by argument lookup and uses it to name the failing case instead of dumping
// its bytes.
void PrintTo(const TBoundCase& c, std::ostream* out) {
    *out << c.start << (c.key == Qt::Key_Up ? " up" : " down");
}

class EffectsSpinnerBoundTest : public EffectsFormTest, public ::testing::WithParamInterface<TBoundCase> {};

// Each case starts at a limit and steps outward, so neither the spinner nor the model may move or
// wrap round to the other end.
TEST_P(EffectsSpinnerBoundTest, SpinnersStopAtOneAndAHundred) {
    const TBoundCase& c = GetParam();
    TDeviceState::TLocked(state)->effects[0].ticksHigh = c.start;
    form.FormShow();
    QTest::keyClick(&Spinner(1, 0), c.key);
    EXPECT_EQ(Spinner(1, 0).value(), c.start);
    EXPECT_EQ(state.Snapshot().effects[0].ticksHigh, c.start);
    // Edit1 is the text field inside the first spinner, not a separate widget. The tests that type
    // into Edit1 rely on this.
    EXPECT_EQ(Spinner(1, 0).findChild<QLineEdit*>("Edit1"), &Child<QLineEdit>(form, "Edit1"));
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectsSpinnerBoundTest,
                         ::testing::Values(TBoundCase{100, Qt::Key_Up}, TBoundCase{1, Qt::Key_Down}));

// The Page keys step by 1 like the arrows (a spin box would step by 10).
TEST_F(EffectsFormTest, PageKeysStepByOne) {
    TDeviceState::TLocked(state)->effects[0].ticksHigh = 50;
    form.FormShow();
    QTest::keyClick(&Spinner(1, 0), Qt::Key_PageUp);
    EXPECT_EQ(Spinner(1, 0).value(), 51);
    EXPECT_EQ(state.Snapshot().effects[0].ticksHigh, 51);
    QTest::keyClick(&Spinner(1, 0), Qt::Key_PageDown);
    QTest::keyClick(&Spinner(1, 0), Qt::Key_PageDown);
    EXPECT_EQ(Spinner(1, 0).value(), 49);
    EXPECT_EQ(state.Snapshot().effects[0].ticksHigh, 49);
}

TEST_F(EffectsFormTest, TypingAloneChangesNeitherTheModelNorTheSave) {
    form.FormShow();
    form.show();
    QLineEdit& edit = Child<QLineEdit>(form, "Edit1");
    // Selecting the old text makes the typed digits replace it. Without this they would be added
    // to the 5.
    edit.selectAll();
    QTest::keyClicks(&edit, "42");
    EXPECT_EQ(state.Snapshot().effects[0].ticksHigh, 5);

    // Save takes its values from the model and not from the text on screen, so the file gets 5
    // although the field shows 42.
    ClickSave();
    EXPECT_EQ(SavedValue(1, "ticksHigh"), 5);

    // The typed number reaches the model with the next step of a spinner in its row.
    form.FormShow();
    edit.selectAll();
    QTest::keyClicks(&edit, "42");
    QTest::keyClick(&Spinner(2, 0), Qt::Key_Up);
    EXPECT_EQ(state.Snapshot().effects[0].ticksHigh, 42);
    EXPECT_EQ(state.Snapshot().effects[1].ticksHigh, 6);
}

TEST_F(EffectsFormTest, SaveWritesFourSectionsOfEightKeysAndSendsNothing) {
    {
        TDeviceState::TLocked model(state);
        model->channels[3].effectKind = ekUpDown;
        model->effects[3].randomness = 33;
        // Unlike the 5 in the other rows, 77 proves that this key is not filled from a
        // neighbouring field.
        model->effects[3].ticksPerDecrement = 77;
    }
    form.FormShow();
    form.show();
    ClickSave();

    const std::array<const char*, 8> keys{"effect type",       "randomness",       "ticksHigh",
                                          "ticksLow",          "increment",        "decrement",
                                          "ticksPerIncrement", "ticksPerDecrement"};
    for (int c = 1; c <= ChannelCount; ++c) {
        for (const char* key : keys) {
            EXPECT_NE(SavedValue(c, key), -1) << "channel " << c << " " << key;
        }
    }
    // The kind is saved as its number, and ekUpDown is 2.
    EXPECT_EQ(SavedValue(4, "effect type"), 2);
    EXPECT_EQ(SavedValue(4, "randomness"), 33);
    EXPECT_EQ(SavedValue(4, "ticksPerDecrement"), 77);
    EXPECT_EQ(SavedValue(1, "ticksHigh"), 5);
    EXPECT_TRUE(Queued().empty());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(EffectsFormTest, RefusedWriteIsReportedAndTheDialogStaysOpen) {
    form.FormShow();
    form.show();
    // The helper assigns to the same settings object, so a form that is already open meets the
    // refusal at its next save.
    const std::string path = RefuseSettingsWrites();
    ClickSave();
    // An ASSERT ends the test here if no message came, so that shown[0] is not read from an empty
    // list.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Error");
    EXPECT_EQ(messages.shown[0].text, QString::fromStdString("Unable to write to " + path));
    EXPECT_TRUE(form.isVisible());
}

// Closing does not roll back what the widgets have already put in the model, but those changes are
// not saved to disk either.
TEST_F(EffectsFormTest, CloseBoxKeepsLiveChangesButWritesNothing) {
    form.FormShow();
    form.show();
    // Row 2 is the increment field, which goes from 5 to 6.
    QTest::keyClick(&Spinner(1, 2), Qt::Key_Up);
    Item(3, "Up/Down").click();
    form.close();

    EXPECT_EQ(state.Snapshot().effects[0].increment, 6);
    EXPECT_EQ(state.Snapshot().channels[2].effectKind, ekUpDown);
    EXPECT_FALSE(SettingsFileExists());
    EXPECT_TRUE(Queued().empty());
}

TEST_F(EffectsFormTest, HelpTextHasItsFiveLines) {
    // The split keeps trailing spaces, so the one after "and" at the end of the third line counts
    // too.
    const QStringList lines = Child<QPlainTextEdit>(form, "HelpMemo").toPlainText().split('\n');
    const QStringList expected{
        "Flicker : an attached lightsource will flicker randomly.The randomness is adjustable.",
        "Blink: an attached lightsource will blink regularly.The ON and OFF durations are adjustable.",
        "UpDown: an attached lightsource will light up and dimmer.The output power increments and "
        "decrements, and ",
        "number of ticks between changes are adjustable.", "Note: Each \"clock tick\" is app. 20 mSec."};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(Child<QPlainTextEdit>(form, "HelpMemo").isReadOnly());
}

} // namespace
} // namespace kovarin::test
