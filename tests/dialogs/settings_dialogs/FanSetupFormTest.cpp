// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/FanSetupForm.h"

#include "DialogTestSupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <array>

namespace kovarin::test {
namespace {

// Drives the fan setup dialog through its widgets and checks the model, the settings file and the
// queued commands. FormShow copies the model into the fields, and edits stay in the widgets until
// the button is clicked. Saving then copies the names to the model, writes them to the settings
// file, and only after a successful write stores the monitoring flags and queues the commands.
// LiveRefresh is a separate path that asks the device for fresh values and shows the blockage
// levels. Widgets are found by a kind and a number, joined here.
QString Name(const char* kind, int number) {
    return kind + QString::number(number);
}

class FanSetupFormTest : public TDialogTest {
protected:
    // Names and speeds differ by channel, and the three step values differ from each other and
    // from the fallbacks tested below, so a mix-up cannot pass unnoticed.
    void SetUp() override {
        for (int c = 0; c < ChannelCount; ++c) {
            TDeviceState::TLocked model(state);
            model->channels[c].name.Set("Channel " + std::to_string(c + 1));
            model->channels[c].rpm = 1000 + c;
        }
        {
            TDeviceState::TLocked model(state);
            model->stepLimit = 20;
            model->stepUp = 4;
            model->stepDown = 2;
        }
    }

    QLineEdit& Edit(int number) { return Child<QLineEdit>(form, Name("Edit", number)); }
    // Descriptions and speeds alternate: channel 1 has Edit1 and Edit2, channel 4 has Edit7 and
    // Edit8. Edit9 to Edit12 hold the feedback numbers and Edit13 to Edit15 the step values.
    QLineEdit& Description(int channel) { return Edit(2 * channel - 1); }
    QCheckBox& Monitor(int channel) { return Child<QCheckBox>(form, Name("CheckBox", channel)); }
    QProgressBar& Bar(int channel) { return Child<QProgressBar>(form, Name("ProgressBar", channel)); }
    void ClickSave() { Child<QPushButton>(form, "Button1").click(); }

    // Returns the first queued pair with this command. ADD_FAILURE does not stop the test, so a
    // missing command still needs a return value, and an empty pair is given.
    TCommandPair QueuedCommand(int command) {
        for (const TCommandPair& pair : Queued()) {
            if (pair.command == command) {
                return pair;
            }
        }
        ADD_FAILURE() << "command " << command << " not queued";
        return {};
    }

    TFanSetupForm form{context, nullptr};
};

TEST_F(FanSetupFormTest, FormShowFillsFromTheModel) {
    {
        TDeviceState::TLocked model(state);
        // The flag has the opposite sense to the box: setting it for index 2 leaves the box of
        // channel 3 unticked.
        model->channels[2].isNotMonitoringRPM = true;
        model->stepLimit = 120; // a device value longer than the two typed digits stays whole
    }
    form.FormShow();
    for (int c = 1; c <= ChannelCount; ++c) {
        EXPECT_EQ(Description(c).text(), Name("Channel ", c));
        EXPECT_EQ(Edit(2 * c).text(), QString::number(999 + c)); // speed
        EXPECT_EQ(Monitor(c).isChecked(), c != 3);
        // The bar's range follows the step limit, so a level equal to the limit fills it.
        EXPECT_EQ(Bar(c).maximum(), 120);
        EXPECT_EQ(Edit(8 + c).text(), "00"); // feedback numbers wait for the first live refresh
    }
    EXPECT_EQ(Edit(13).text(), "120");
    EXPECT_EQ(Edit(14).text(), "4");
    EXPECT_EQ(Edit(15).text(), "2");
    // Opening the dialog sends nothing to the device.
    EXPECT_TRUE(Queued().empty());
}

struct TStepCase {
    int field; // Edit13..Edit15
    const char* text;
    int command;
    int sent;
    // A pointer to the model field lets one test body check all three step values.
    int32_t TDeviceModel::*stored;
};

void PrintTo(const TStepCase& c, std::ostream* out) {
    *out << "Edit" << c.field << " '" << c.text << "'";
}

class FanStepFallbackTest : public FanSetupFormTest, public ::testing::WithParamInterface<TStepCase> {};

// The fallback must go to the device and into the model alike, or the two would disagree after a
// save.
TEST_P(FanStepFallbackTest, EmptyOrTooSmallStepValuesFallBack) {
    const TStepCase& c = GetParam();
    form.FormShow();
    Edit(c.field).setText(c.text);
    ClickSave();
    EXPECT_EQ(QueuedCommand(c.command), Pair(c.command, c.sent));
    EXPECT_EQ(state.Snapshot().*c.stored, c.sent);
}

// The cases sit on both sides of each threshold. A limit below 10 becomes 30 (9 gives 30, 10 stays
// 10), a step up below 1 becomes 8, and a step down below 1 becomes 1. Empty text counts as too
// small.
INSTANTIATE_TEST_SUITE_P(Fans, FanStepFallbackTest,
                         ::testing::Values(TStepCase{13, "", 43, 30, &TDeviceModel::stepLimit},
                                           TStepCase{13, "9", 43, 30, &TDeviceModel::stepLimit},
                                           TStepCase{13, "10", 43, 10, &TDeviceModel::stepLimit},
                                           TStepCase{13, "99", 43, 99, &TDeviceModel::stepLimit},
                                           TStepCase{14, "", 42, 8, &TDeviceModel::stepUp},
                                           TStepCase{14, "0", 42, 8, &TDeviceModel::stepUp},
                                           TStepCase{14, "1", 42, 1, &TDeviceModel::stepUp},
                                           TStepCase{15, "", 44, 1, &TDeviceModel::stepDown},
                                           TStepCase{15, "0", 44, 1, &TDeviceModel::stepDown}));

// Index 0 of the array is channel 1, and true means a ticked box.
struct TMaskCase {
    std::array<bool, ChannelCount> monitored;
    int mask;
};

void PrintTo(const TMaskCase& c, std::ostream* out) {
    *out << "mask " << c.mask;
}

class FanMonitoringMaskTest : public FanSetupFormTest, public ::testing::WithParamInterface<TMaskCase> {};

// All four flags travel in one command argument, in which a set bit means that the channel is not
// monitored.
TEST_P(FanMonitoringMaskTest, UntickedBoxesSetTheirChannelBits) {
    const TMaskCase& c = GetParam();
    form.FormShow();
    for (int ch = 0; ch < ChannelCount; ++ch) {
        Monitor(ch + 1).setChecked(c.monitored[ch]);
    }
    ClickSave();
    EXPECT_EQ(QueuedCommand(33), Pair(33, c.mask));
    for (int ch = 0; ch < ChannelCount; ++ch) {
        // The model keeps the same choice as one flag per channel, again the inverse of the tick.
        EXPECT_EQ(state.Snapshot().channels[ch].isNotMonitoringRPM, !c.monitored[ch]);
    }
}

// Channel n adds 1 << (n - 1). With all boxes unticked that is 1 + 2 + 4 + 8 = 15, and with
// channel 3 alone unticked it is 1 << 2 = 4.
INSTANTIATE_TEST_SUITE_P(Fans, FanMonitoringMaskTest,
                         ::testing::Values(TMaskCase{{true, true, true, true}, 0},
                                           TMaskCase{{false, false, false, false}, 15},
                                           TMaskCase{{true, true, false, true}, 4}));

TEST_F(FanSetupFormTest, SaveWritesNamesThenQueuesFourCommandsInOrder) {
    form.FormShow();
    form.show();
    Description(1).setText("Front intake 16c"); // 16 characters: saved whole
    // The recorder adds one entry per write, holding the queue's length at that moment. The list
    // therefore tells both how many writes there were and what was queued before them.
    RecordQueueAtEachWrite();
    ClickSave();

    EXPECT_EQ(queuedAtWrite, std::vector<int>{0}); // the four keys in one write, before any command
    // Values the user did not touch are sent as well: mask 0 for four ticked boxes, then the limit
    // 20, step up 4 and step down 2 from SetUp.
    EXPECT_EQ(Queued(), (std::vector{Pair(33, 0), Pair(43, 20), Pair(42, 4), Pair(44, 2)}));
    EXPECT_EQ(settings.ReadString("Channels", "Fan description 0", ""), "Front intake 16c");
    // The keys count from 0, so number 3 is the fourth channel. Its unedited name is written along
    // with the changed one.
    EXPECT_EQ(settings.ReadString("Channels", "Fan description 3", ""), "Channel 4");
    EXPECT_EQ(state.Snapshot().channels[0].name, "Front intake 16c");
    EXPECT_FALSE(form.isVisible());
}

TEST_F(FanSetupFormTest, TypingIsLimitedAndStepFieldsKeepDigitsOnly) {
    form.FormShow();
    Description(2).clear();
    // The text has 17 characters and the field takes 16, so the last "s" is dropped.
    QTest::keyClicks(&Description(2), "Seventeen letters");
    EXPECT_EQ(Description(2).text(), "Seventeen letter");

    Edit(14).clear();
    QTest::keyClicks(&Edit(14), "1x");
    EXPECT_EQ(Edit(14).text(), "1");
    // The one beep is for the "x". The letter dropped from the full description above made no
    // sound.
    EXPECT_EQ(beeper.beeps, 1);
    // The field already holds "1", so the "2" fits and the "3" exceeds the two digits.
    QTest::keyClicks(&Edit(14), "23");
    EXPECT_EQ(Edit(14).text(), "12");
}

// A paste longer than the field keeps its first characters, where a refusal would lose it all.
struct TPasteCase {
    // Also becomes the last part of the test's name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    int field;          // 0: a description (16 characters), 1: the step field Edit14 (2 digits)
    const char* before; // the field's text, with '|' for the caret or '[' ']' around a selection
    const char* pasted;
    const char* after;
    friend void PrintTo(const TPasteCase& c, std::ostream* out) { *out << c.name; }
};

class FanPasteTest : public FanSetupFormTest, public ::testing::WithParamInterface<TPasteCase> {};

// Turns the markers in `before` into a caret or selection, pastes from the clipboard and compares
// the whole text.
TEST_P(FanPasteTest, KeepsTheFirstCharactersThatFit) {
    form.FormShow();
    QLineEdit& edit = GetParam().field == 0 ? Description(2) : Edit(14);
    QString before = GetParam().before;
    const int caret = before.indexOf('|');
    const int from = before.indexOf('[');
    // The opening marks go before the closing one is looked up, so that `to` is a position in the
    // clean text. For "P[um]p", `from` is 1 and `to` is 3, which selects the two letters "um".
    before.remove('|').remove('[');
    const int to = before.indexOf(']');
    before.remove(']');
    // Must precede the selection or caret, because setText clears a selection and moves the caret
    // to the end.
    edit.setText(before);
    // indexOf gives -1 when there is no "[", and the case then uses a plain caret.
    if (from >= 0) {
        edit.setSelection(from, to - from);
    } else {
        edit.setCursorPosition(caret);
    }
    QGuiApplication::clipboard()->setText(GetParam().pasted);
    edit.paste();
    EXPECT_EQ(edit.text(), QString(GetParam().after));
}

// What fits is the limit less the text that remains. "Pu|mp" leaves 16 - 4 = 12 places, so the
// paste ends at "L" and "mp" still follows. Over the selection in "P[um]p" two characters remain,
// so 14 fit. A full field has no room and stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Fans, FanPasteTest,
    ::testing::Values(TPasteCase{"AtTheEnd", 0, "Pump|", "123456789012345", "Pump123456789012"},
                      TPasteCase{"InTheMiddle", 0, "Pu|mp", "ABCDEFGHIJKLMNOP", "PuABCDEFGHIJKLmp"},
                      TPasteCase{"OverASelection", 0, "P[um]p", "1234567890123456789", "P12345678901234p"},
                      TPasteCase{"OverEverything", 0, "[Pump]", "Seventeen letters", "Seventeen letter"},
                      TPasteCase{"ThatFits", 0, "Pump|", " 2", "Pump 2"},
                      TPasteCase{"IntoAFullField", 0, "Front intake 16c|", "x", "Front intake 16c"},
                      TPasteCase{"Digits", 1, "|", "1234", "12"},
                      TPasteCase{"DigitsAfterOne", 1, "7|", "89", "78"}),
    [](const ::testing::TestParamInfo<TPasteCase>& info) { return std::string(info.param.name); });

TEST_F(FanSetupFormTest, LiveRefreshAsksForFreshValuesAndShowsLevels) {
    // The levels lie above, inside and at both ends of the bar's range of 0 to 20.
    const std::array<int16_t, ChannelCount> levels{25, 10, 0, 20};
    for (int c = 0; c < ChannelCount; ++c) {
        TDeviceState::TLocked(state)->channels[c].blockageLevel = levels[c];
    }
    form.FormShow();
    form.LiveRefresh();
    // The two requests carry no argument and are queued in this order.
    EXPECT_EQ(Queued(), (std::vector{Pair(62), Pair(51)}));
    EXPECT_EQ(Bar(1).value(), Bar(1).maximum()); // above the step limit of 20: a full bar
    // The number is not cut to the bar's range: it shows 25 while the bar stops at 20.
    // QProgressBar ignores a value outside its range, so the level has to be limited before it is
    // set.
    EXPECT_EQ(Edit(9).text(), "25");
    EXPECT_EQ(Bar(2).value(), 10);
    EXPECT_EQ(Edit(10).text(), "10");
    EXPECT_EQ(Bar(3).value(), 0);
    EXPECT_EQ(Bar(4).value(), 20);
}

TEST_F(FanSetupFormTest, StepLimitBelowOneStillGivesAWorkingBar) {
    {
        TDeviceState::TLocked model(state);
        model->stepLimit = 0;
        // A level above zero must still show as a full bar when the limit itself is zero.
        model->channels[0].blockageLevel = 3;
    }
    form.FormShow();
    form.LiveRefresh();
    EXPECT_LT(Bar(1).minimum(), Bar(1).maximum()); // 0..0 would be a busy indicator
    EXPECT_EQ(Bar(1).value(), Bar(1).maximum());
    EXPECT_EQ(Bar(2).value(), 0);
}

TEST_F(FanSetupFormTest, RefusedWriteIsReportedAndNothingElseHappens) {
    form.FormShow();
    form.show();
    Description(1).setText("Renamed");
    // Changes a flag as well as a name, to show how far the save gets before the refused write
    // stops it.
    Monitor(1).setChecked(false);
    const std::string path = RefuseSettingsWrites();
    ClickSave();

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Error");
    EXPECT_EQ(messages.shown[0].text, QString::fromStdString("Unable to write to " + path));
    EXPECT_TRUE(Queued().empty());
    // The dialog closes after a successful save but stays open after a failed one, with the edits
    // still in its fields.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(state.Snapshot().channels[0].name, "Renamed");       // copied before the write
    EXPECT_FALSE(state.Snapshot().channels[0].isNotMonitoringRPM); // a later step: not reached
}

// Here edits wait for the save button, so closing leaves the model, the file and the queue
// untouched.
TEST_F(FanSetupFormTest, CloseBoxDiscardsEdits) {
    form.FormShow();
    form.show();
    Description(1).setText("Renamed");
    Monitor(2).setChecked(false);
    // 50 is an accepted limit, so it would appear in the model as it stands if closing stored it.
    Edit(13).setText("50");
    form.close();

    EXPECT_TRUE(Queued().empty());
    EXPECT_FALSE(SettingsFileExists());
    const TDeviceModel model = state.Snapshot();
    EXPECT_EQ(model.channels[0].name, "Channel 1");
    EXPECT_FALSE(model.channels[1].isNotMonitoringRPM);
    EXPECT_EQ(model.stepLimit, 20);

    // The same form object is shown again with its old widgets, so FormShow has to overwrite the
    // abandoned edits with the model's values.
    form.FormShow();
    EXPECT_EQ(Description(1).text(), "Channel 1");
    EXPECT_TRUE(Monitor(2).isChecked());
    EXPECT_EQ(Edit(13).text(), "20");
}

} // namespace
} // namespace kovarin::test
