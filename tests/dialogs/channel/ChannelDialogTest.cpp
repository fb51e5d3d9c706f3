// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/ChannelDialog.h"
#include "core/InProcessFace.h"
#include "settings/IniFile.h"
#include "tests/support/ReadDevice.h"
#include "ui/Translations.h"
#include "ui/dialogs/CurveGraphView.h"

#include "device/Protocol.h"
#include "tests/support/EventWait.h"
#include "tests/support/ServiceFakes.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kovarin {

// Readable command lists in failure messages.
void PrintTo(const TCommandPair& pair, std::ostream* out) {
    *out << "(" << pair.command << ", " << pair.argument << ")";
}

namespace {

// Compared with the Base colour of a field's palette, which is where the dialog marks a field that
// fails its check.
const QColor FieldRed(255, 0, 0);
const QColor FieldWhite(255, 255, 255);
const QColor Yellow(255, 255, 0);

// Handed to the dialog in place of a real opener: a call makes the running test fail but does not
// stop it.
class TNoUrls final : public IUrlOpener {
public:
    void Open(const QString&) override { ADD_FAILURE() << "the channel dialog opens no web address"; }
};

// Like TNoUrls, this turns a message box, which would wait for a user, into a test failure.
class TNoMessages final : public IMessageSink {
public:
    void ShowError(const QString&, const QString&) override {
        ADD_FAILURE() << "the channel dialog shows no message";
    }
};

// The sample channel: T = 70, alarm 80, hysteresis 5, sensor 3.
constexpr std::array<int16_t, 6> SampleTemps{0, 20, 30, 40, 50, 60};
// Six powers for the editable points. The seventh point is not stored here: its power is fixed at
// 100 % and its temperature is the channel's full-power temperature.
constexpr std::array<int16_t, 6> SamplePowers{0, 20, 40, 60, 80, 90};
constexpr int SampleChannel = 1; // "Channel &2"

// Runs the real dialog on a model in memory and a command queue that no device empties. A test
// changes the model, opens the dialog, works on its widgets by their object names, and then
// compares three results: the queued commands, the model and the picture. Because the queue is not
// drained, its contents show exactly what the dialog sent and in which order.
class ChannelDialog : public ::testing::Test {
protected:
    ChannelDialog() {
        {
            // The braces end this lock before FillSampleChannel takes its own on the same model.
            TDeviceState::TLocked model(state);
            // Every sensor gets its own name and temperature, so a reading taken from the wrong
            // sensor is noticed.
            for (int k = 0; k < SensorCount; ++k) {
                model->sensors[k].name.Set("Sensor " + std::to_string(k + 1));
                model->sensors[k].scaledTemp = 20.0f + 3.5f * k; // sensor 3: 27.0, sensor 4: 30.5
            }
        }
        for (int c = 0; c < ChannelCount; ++c) {
            FillSampleChannel(c);
        }
    }

    void FillSampleChannel(int channelIndex) {
        TDeviceState::TLocked model(state);
        TChannelData& channel = model->channels[channelIndex];
        channel.curveTemp = SampleTemps;
        channel.curvePower = SamplePowers;
        channel.tempMax = 70;
        channel.tempWarn = 80;
        channel.hysteresis = 5;
        // Counted from 1, with 0 for no sensor, so it equals the item number in the sensor list;
        // the array entry is sensors[2].
        channel.sensorIndex = 3;
    }

    // A failing ASSERT leaves only this helper. The calling test goes on, with a dialog that was
    // not filled.
    void Open(int channelIndex = SampleChannel) { ASSERT_TRUE(form.PrepareForChannel(channelIndex)); }

    // Finds a child by object name and type. A wrong name throws, which the test framework reports
    // as a failure; the returned reference is therefore never null.
    template <typename T> T& Find(const char* name) {
        T* widget = form.findChild<T*>(name);
        if (widget == nullptr) {
            throw std::runtime_error(std::string("no widget ") + name);
        }
        return *widget;
    }
    QLineEdit& Edit(const char* name) { return Find<QLineEdit>(name); }
    QColor Colour(const char* name) { return Edit(name).palette().color(QPalette::Base); }
    QPushButton& SaveButton() { return Find<QPushButton>("Button1"); }
    QComboBox& SensorList() { return Find<QComboBox>("ComboBox1"); }
    // The text a screen reader gets for the picture, asked for through Qt's accessibility
    // interface.
    QString DescriptionOfGraph() {
        return QAccessible::queryAccessibleInterface(&Find<QLabel>("Image1"))->text(QAccessible::Description);
    }

    // The order of these members matters: the control is built from state and queue, the face from
    // the control, the context from the face, and the form from the context. As the last member,
    // the form is destroyed first, while the others still exist.
    test::TReadDeviceState state;
    TCommandQueue queue;
    TIniFile settings{"/nonexistent/kovarin-channel-dialog-test.ini"};
    test::TCountingBeeper beeper;
    TNoUrls urls;
    TNoMessages messages;
    TDeviceControl control{state, queue};
    TInProcessFace face{TInProcessParts{state, control, settings}};
    TUiContext context{face, beeper, urls, messages};
    TForm3 form{context, nullptr};
};

// ---- Layout and the state at creation -------------------------------------------------------

TEST_F(ChannelDialog, LayoutFollowsTheDesign) {
    EXPECT_EQ(form.size(), QSize(372, 462));
    EXPECT_EQ(Find<QGroupBox>("GroupBox1").geometry(), QRect(8, 8, 353, 305));
    EXPECT_EQ(Find<QGroupBox>("GroupBox1").title(), "Response curve:");
    EXPECT_EQ(Find<QLabel>("Image1").geometry(), QRect(8, 16, 337, 225));
    EXPECT_EQ(Find<QWidget>("Panel1").geometry(), QRect(8, 320, 353, 137));
    const QRect save = SaveButton().geometry();
    EXPECT_EQ(save.size(), QSize(75, 25));
    // QRect::right() is the last pixel inside, one less than left plus width. A gap of 8 pixels in
    // a panel 353 wide therefore puts it at 344; bottom() works the same way.
    EXPECT_EQ(save.right(), 353 - 8 - 1);
    EXPECT_EQ(save.bottom(), 137 - 8 - 1);
    EXPECT_EQ(SaveButton().text(), "&Save settings");

    // The columns are 40 pixels apart, except the last, which follows after 32. Powers are Edit1
    // to Edit7 and temperatures Edit9 to Edit15, so a point's two fields are 8 numbers apart;
    // Edit8 is the hysteresis and not part of the rows.
    const int columns[] = {88, 128, 168, 208, 248, 288, 320};
    for (int point = 0; point < 7; ++point) {
        const std::string power = "Edit" + std::to_string(point + 1);
        const std::string temp = "Edit" + std::to_string(point + 9);
        EXPECT_EQ(Edit(power.c_str()).geometry(), QRect(columns[point], 244, 25, 21)) << power;
        EXPECT_EQ(Edit(temp.c_str()).geometry(), QRect(columns[point], 268, 25, 21)) << temp;
    }
}

struct TInitialField {
    const char* name;
    const char* text;
    bool enabled;
    bool readOnly;
};

TEST_F(ChannelDialog, FieldsStartAsDesigned) {
    // The two fixed ends of the curve, Edit7 at 100 % and Edit9 at 0 °C, are disabled as well as
    // read-only. Edit18 shows the current temperature: it stays enabled, but cannot be typed into
    // or take the focus.
    const TInitialField fields[] = {
        {"Edit1", "0", true, false},  {"Edit6", "0", true, false},  {"Edit7", "100", false, true},
        {"Edit9", "0", false, true},  {"Edit10", "0", true, false}, {"Edit15", "0", true, false},
        {"Edit16", "0", true, false}, {"Edit8", "0", true, false},  {"Edit18", "-", true, true},
    };
    for (const TInitialField& field : fields) {
        EXPECT_EQ(Edit(field.name).text(), field.text) << field.name;
        EXPECT_EQ(Edit(field.name).isEnabled(), field.enabled) << field.name;
        EXPECT_EQ(Edit(field.name).isReadOnly(), field.readOnly) << field.name;
    }
    EXPECT_EQ(Edit("Edit18").focusPolicy(), Qt::NoFocus);
    // No channel has been loaded yet, so the zeros of a new dialog must not be saveable.
    EXPECT_FALSE(form.CurveValid());
    EXPECT_FALSE(SaveButton().isEnabled());
}

struct TTypingCase {
    const char* name;
    const char* typed;
    const char* expected;
};

class ChannelDialogTyping : public ChannelDialog, public ::testing::WithParamInterface<TTypingCase> {};

TEST_P(ChannelDialogTyping, TypingStopsAtTheFieldLength) {
    Open();
    QLineEdit& edit = Edit(GetParam().name);
    // The limit counts the text already there: with the sample's "20" left in Edit2, only one more
    // digit would fit.
    edit.clear();
    QTest::keyClicks(&edit, GetParam().typed);
    EXPECT_EQ(edit.text(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Fields, ChannelDialogTyping,
                         ::testing::Values(TTypingCase{"Edit2", "1234", "123"},
                                           TTypingCase{"Edit15", "1234", "123"},
                                           TTypingCase{"Edit16", "1234", "123"},
                                           TTypingCase{"Edit8", "12", "1"}));

// ---- Opening --------------------------------------------------------------------------------

TEST_F(ChannelDialog, OpeningFillsTheDialogFromTheModel) {
    Open();
    EXPECT_EQ(form.windowTitle(), "Adjusting channel 2");
    const std::vector<std::pair<const char*, const char*>> texts = {
        {"Edit1", "0"},   {"Edit2", "20"},  {"Edit3", "40"},  {"Edit4", "60"},  {"Edit5", "80"},
        {"Edit6", "90"},  {"Edit7", "100"}, {"Edit9", "0"},   {"Edit10", "20"}, {"Edit11", "30"},
        {"Edit12", "40"}, {"Edit13", "50"}, {"Edit14", "60"}, {"Edit15", "70"}, {"Edit16", "80"},
        {"Edit8", "5"},   {"Edit18", "-"},
    };
    for (const auto& [name, text] : texts) {
        EXPECT_EQ(Edit(name).text(), text) << name;
    }
    // Eight sensors and the entry for none in front of them, which is why item numbers and sensor
    // numbers agree.
    ASSERT_EQ(SensorList().count(), 9);
    EXPECT_EQ(SensorList().itemText(0), "<No sensor>");
    EXPECT_EQ(SensorList().itemText(8), "Sensor 8");
    EXPECT_EQ(SensorList().currentIndex(), 3);
    EXPECT_TRUE(form.CurveValid());
    EXPECT_TRUE(SaveButton().isEnabled());
    // Filling the fields runs no foreign characters through the digit filter, so opening is
    // silent. It also sends nothing.
    EXPECT_EQ(beeper.beeps, 0);
    EXPECT_TRUE(queue.Contents().empty());
    EXPECT_EQ(Find<QLabel>("Image1").pixmap().size(), QSize(337, 225));
}

// Channel indices run from 0 to 3. The title stays empty because a refused index changes nothing
// in the dialog.
TEST_F(ChannelDialog, OpeningRejectsAChannelIndexOutsideTheFour) {
    EXPECT_FALSE(form.PrepareForChannel(4));
    EXPECT_FALSE(form.PrepareForChannel(-1));
    EXPECT_EQ(form.windowTitle(), "");
}

TEST_F(ChannelDialog, CurveStartingAboveZeroShowsAndSavesZero) {
    // The temporary holds the model's lock only until the end of this statement, so Open can read
    // the model on the next line.
    TDeviceState::TLocked(state)->channels[SampleChannel].curveTemp[0] = 10;
    Open();
    EXPECT_EQ(Edit("Edit9").text(), "0");
    SaveButton().click();
    const auto sent = queue.Contents();
    ASSERT_EQ(sent.size(), 16u);
    // Four commands for alarm, full power, hysteresis and sensor come first, so entry 4 is the
    // temperature of point 1. The dialog keeps that point at 0 °C and the save replaces the
    // model's 10 as well.
    EXPECT_EQ(sent[4], (TCommandPair{96, 0}));
    EXPECT_EQ(state.Snapshot().channels[SampleChannel].curveTemp[0], 0);
}

// Half degrees cannot be typed into these fields; they are shown cut toward zero, without a beep,
// like the full-power temperature.
TEST_F(ChannelDialog, HalfDegreesShowCutToWholeDegrees) {
    {
        TDeviceState::TLocked model(state);
        TChannelData& channel = model->channels[SampleChannel];
        channel.tempMax = 70.5f;
        channel.tempWarn = 80.5f;
        channel.hysteresis = 4.5f;
    }
    Open();
    EXPECT_EQ(Edit("Edit15").text(), "70");
    EXPECT_EQ(Edit("Edit16").text(), "80");
    EXPECT_EQ(Edit("Edit8").text(), "4");
    EXPECT_EQ(beeper.beeps, 0);
    ASSERT_TRUE(form.CurveValid());
    SaveButton().click();
    const auto sent = queue.Contents();
    ASSERT_EQ(sent.size(), 16u);
    // The commands count in half degrees but are made from what the fields show: 80 gives 160, not
    // the 161 of the model's 80.5. In the same way 4.5 is shown as 4 and sent as 8.
    EXPECT_EQ(sent[0], (TCommandPair{177, 160}));
    EXPECT_EQ(sent[1], (TCommandPair{145, 140}));
    EXPECT_EQ(sent[2], (TCommandPair{161, 8}));
}

// Program-set text is not cut to the typing limit: a hysteresis of 10 stays 10 in the one-place field.
TEST_F(ChannelDialog, ValuesLongerThanTheTypingLimitStayWhole) {
    TDeviceState::TLocked(state)->channels[SampleChannel].hysteresis = 10;
    Open();
    EXPECT_EQ(Edit("Edit8").text(), "10");
    SaveButton().click();
    ASSERT_EQ(queue.Contents().size(), 16u);
    EXPECT_EQ(queue.Contents()[2], (TCommandPair{161, 20}));
}

// ---- ValidateCurve --------------------------------------------------------------------------

enum class TShade { White, Red };

struct TValidationCase {
    const char* name;
    // Each entry is one setText and is checked as it is made, so an earlier edit can leave a
    // colour that a later one does not touch.
    std::vector<std::pair<const char*, const char*>> edits; // applied in order
    bool valid;
    TShade fullPower;  // Edit15
    TShade alarm;      // Edit16
    TShade hysteresis; // Edit8
};

class ChannelDialogValidation : public ChannelDialog,
                                public ::testing::WithParamInterface<TValidationCase> {};

QColor ColourOf(TShade shade) {
    return shade == TShade::Red ? FieldRed : FieldWhite;
}

// Only the three threshold fields are compared for colour here. The colours of the curve's own
// fields are the matter of ChannelDialogProblem.
TEST_P(ChannelDialogValidation, MarksTheFirstFailingFieldAndGatesSaving) {
    const TValidationCase& c = GetParam();
    Open();
    ASSERT_TRUE(form.CurveValid());
    for (const auto& [name, text] : c.edits) {
        // Text set by program is not held to the typing length, so numbers far too long for a user
        // to type reach the check.
        Edit(name).setText(text);
    }
    EXPECT_EQ(form.CurveValid(), c.valid);
    EXPECT_EQ(SaveButton().isEnabled(), c.valid);
    EXPECT_EQ(Colour("Edit15"), ColourOf(c.fullPower));
    EXPECT_EQ(Colour("Edit16"), ColourOf(c.alarm));
    EXPECT_EQ(Colour("Edit8"), ColourOf(c.hysteresis));
    // A number out of range is marked without a sound; the beep belongs to characters that the
    // digit filter removes.
    EXPECT_EQ(beeper.beeps, 0);
}

using enum TShade;

// Point numbers in these rows count from 0, so point 5 is Edit6 and Edit14. The thresholds are
// checked in the order full power, alarm, hysteresis, against the sample's 70, 80 and 5. A full
// power of 127 passes alone, but then the alarm of 80 is not above it and turns red instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelDialogValidation,
    ::testing::Values(
        // Full-power temperature: 127 passes its own check, but then no alarm can be above it.
        TValidationCase{"FullPower127", {{"Edit15", "127"}}, false, White, Red, White},
        TValidationCase{"FullPower128", {{"Edit15", "128"}}, false, Red, White, White},
        TValidationCase{
            "FullPowerHugeDigitString", {{"Edit15", "99999999999999999999"}}, false, Red, White, White},
        TValidationCase{"HighestSaveable", {{"Edit15", "126"}, {"Edit16", "127"}}, true, White, White, White},
        // An empty full-power field counts as 65: point 5 may be 65 but not 66.
        TValidationCase{"EmptyFullPowerIs65", {{"Edit15", ""}, {"Edit14", "65"}}, true, White, White, White},
        TValidationCase{
            "EmptyFullPowerIsNot66", {{"Edit15", ""}, {"Edit14", "66"}}, false, White, White, White},
        // Alarm: strictly above the full-power temperature, at most 127.
        TValidationCase{"AlarmEqualToFullPower", {{"Edit16", "70"}}, false, White, Red, White},
        TValidationCase{"AlarmOneAbove", {{"Edit16", "71"}}, true, White, White, White},
        TValidationCase{"Alarm128", {{"Edit16", "128"}}, false, White, Red, White},
        TValidationCase{"AlarmHugeDigitString", {{"Edit16", "4294967297"}}, false, White, Red, White},
        TValidationCase{"EmptyAlarmIsZero", {{"Edit16", ""}}, false, White, Red, White},
        // Hysteresis: at most the alarm; empty counts as 99.
        TValidationCase{"HysteresisEqualToAlarm", {{"Edit8", "80"}}, true, White, White, White},
        TValidationCase{"HysteresisAboveAlarm", {{"Edit8", "81"}}, false, White, White, Red},
        TValidationCase{"EmptyHysteresisIs99", {{"Edit8", ""}}, false, White, White, Red},
        TValidationCase{
            "EmptyHysteresisWithAlarm99", {{"Edit16", "99"}, {"Edit8", ""}}, true, White, White, White},
        // The check stops at the first failure: a red alarm stays red behind a red full-power field.
        TValidationCase{
            "LaterFieldKeepsItsColour", {{"Edit16", ""}, {"Edit15", "128"}}, false, Red, Red, White},
        TValidationCase{
            "RedClearsOncePassed", {{"Edit15", "128"}, {"Edit15", "70"}}, true, White, White, White},
        // Curve order: nothing turns red, only saving is refused.
        TValidationCase{"Power101AtPoint5", {{"Edit6", "101"}}, false, White, White, White},
        TValidationCase{"FallingTemperature", {{"Edit12", "25"}}, false, White, White, White},
        TValidationCase{"EqualPowers", {{"Edit3", "20"}}, true, White, White, White},
        TValidationCase{"EqualTemperatures", {{"Edit11", "20"}}, true, White, White, White}),
    [](const auto& info) { return std::string(info.param.name); });

// A failing alarm or hysteresis leaves the last picture; a failing curve edit blanks it.
TEST_F(ChannelDialog, GraphFollowsOnlyCurveEditsWhenInvalid) {
    Open();
    const QImage drawn = form.CurveImage();
    // The second picture is the blank one. If the sample already gave it, the comparison at the
    // end of the test would prove nothing.
    ASSERT_NE(drawn, DrawCurve({}, {}, false, 0));

    Edit("Edit16").setText("0");
    EXPECT_FALSE(form.CurveValid());
    EXPECT_EQ(form.CurveImage(), drawn);

    // The alarm is still 0 at this point, so two things are wrong; the curve's own fault is what
    // blanks the picture.
    Edit("Edit6").setText("101");
    EXPECT_EQ(form.CurveImage(), DrawCurve({}, {}, false, 0));
}

// ---- The digit filter -----------------------------------------------------------------------

struct TFilterCase {
    const char* name;
    const char* start;
    int caret;
};

class ChannelDialogDigitFilter : public ChannelDialog, public ::testing::WithParamInterface<TFilterCase> {};

// The filter must take out the letter and leave text, caret and validity as they were, whether the
// caret stands at the start, in the middle, at the end or in an empty field.
TEST_P(ChannelDialogDigitFilter, LetterIsRemovedWithOneBeep) {
    const TFilterCase& c = GetParam();
    Open();
    QLineEdit& edit = Edit(c.name);
    edit.setText(c.start);
    // Read after the start text is set, because that text may itself be invalid: an empty
    // hysteresis counts as 99 and lies above the alarm of 80.
    const bool validBefore = form.CurveValid();
    // Drops whatever the preparation counted, so the 1 below comes from the key press alone.
    beeper.beeps = 0;
    edit.setCursorPosition(c.caret);
    QTest::keyClick(&edit, Qt::Key_X);
    EXPECT_EQ(edit.text(), c.start);
    // Setting a QLineEdit's text moves the caret to the end, so a filter that rewrites the text
    // has to put the caret back.
    EXPECT_EQ(edit.cursorPosition(), c.caret);
    EXPECT_EQ(beeper.beeps, 1);
    EXPECT_EQ(form.CurveValid(), validBefore);
}

INSTANTIATE_TEST_SUITE_P(Fields, ChannelDialogDigitFilter,
                         ::testing::Values(TFilterCase{"Edit3", "40", 1}, TFilterCase{"Edit12", "40", 1},
                                           TFilterCase{"Edit15", "70", 2}, TFilterCase{"Edit16", "80", 0},
                                           TFilterCase{"Edit8", "", 0}));

// A pasted text with several foreign characters beeps once for each and keeps the digits.
TEST_F(ChannelDialog, EveryRemovedCharacterBeeps) {
    Open();
    beeper.beeps = 0;
    // The minus and the dot go, one beep each, and 90 remains, which is a valid alarm above 70.
    Edit("Edit16").setText("9-0.");
    EXPECT_EQ(Edit("Edit16").text(), "90");
    EXPECT_EQ(beeper.beeps, 2);
    EXPECT_TRUE(form.CurveValid());
}

// ---- Sensor list and live refresh -----------------------------------------------------------

struct TLiveCase {
    // Item 0 is no sensor and -1 is no selection at all; both show 0.0 and must not be used as an
    // index into the sensors.
    int item;
    const char* expected;
};

class ChannelDialogLive : public ChannelDialog, public ::testing::WithParamInterface<TLiveCase> {};

TEST_P(ChannelDialogLive, CurrentTemperatureFollowsTheSelectedSensor) {
    // The last sensor, list item 8, gets a value with a half degree to show that one decimal is
    // kept.
    TDeviceState::TLocked(state)->sensors[7].scaledTemp = 127.5f;
    Open();
    SensorList().setCurrentIndex(GetParam().item);
    // Opening leaves a dash in Edit18; this refresh is what replaces it with the temperature of
    // the selected item.
    form.LiveRefresh();
    EXPECT_EQ(Edit("Edit18").text(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Items, ChannelDialogLive,
                         ::testing::Values(TLiveCase{0, "0.0"}, TLiveCase{-1, "0.0"}, TLiveCase{3, "27.0"},
                                           TLiveCase{4, "30.5"}, TLiveCase{8, "127.5"}));

TEST_F(ChannelDialog, PickingASensorRedrawsButSelectingByProgramDoesNot) {
    Open(); // sensor 3 at 27.0 °C: 47 + 27 / 70 × 270 = 151.1
    const int sensor3X = 151;
    const int sensor4X = 164; // 30.5 °C: 164.6
    EXPECT_EQ(form.CurveImage().pixelColor(sensor3X, 100), Yellow);

    // The list now shows sensor 5, but the yellow line stays at sensor 3. QComboBox sends its
    // activated signal for a user's choice and not for setCurrentIndex.
    SensorList().setCurrentIndex(5);
    EXPECT_EQ(form.CurveImage().pixelColor(sensor3X, 100), Yellow);

    // Back to item 3, so that one press of the arrow key ends on item 4.
    SensorList().setCurrentIndex(3);
    QTest::keyClick(&SensorList(), Qt::Key_Down); // the user steps to sensor 4
    ASSERT_EQ(SensorList().currentIndex(), 4);
    EXPECT_EQ(form.CurveImage().pixelColor(sensor4X, 100), Yellow);
    EXPECT_NE(form.CurveImage().pixelColor(sensor3X, 100), Yellow);
}

// ---- Saving and closing ---------------------------------------------------------------------

struct TSaveCase {
    // Counted from 0, while the window title and the command functions count channels from 1.
    int channelIndex;
    int sensorItem;
    // One bit per sensor: item 3 gives 4, item 8 gives 128, and no sensor gives 0.
    int mask;
    int alarmCommand;
    int fullPowerCommand;
    int hysteresisCommand;
    int sensorCommand;
    // The first of six consecutive commands, one per point. The powers follow directly: for
    // channel 2 the temperatures are 96 to 101 and the powers 102 to 107.
    int firstTempCommand;
    int firstPowerCommand;
};

class ChannelDialogSave : public ChannelDialog, public ::testing::WithParamInterface<TSaveCase> {};

TEST_P(ChannelDialogSave, QueuesSixteenCommandsInOrderAndUpdatesTheModel) {
    const TSaveCase& c = GetParam();
    TDeviceState::TLocked(state)->channels[c.channelIndex].sensorIndex =
        5; // the saved choice is the list's, not this
    Open(c.channelIndex);
    EXPECT_EQ(form.windowTitle(), QString("Adjusting channel %1").arg(c.channelIndex + 1));
    SensorList().setCurrentIndex(c.sensorItem);
    SaveButton().click();

    // Alarm, full power and hysteresis are sent in half degrees: 80, 70 and 5 become 160, 140 and
    // 10.
    std::vector<TCommandPair> expected = {
        {int16_t(c.alarmCommand), 160},
        {int16_t(c.fullPowerCommand), 140},
        {int16_t(c.hysteresisCommand), 10},
        {int16_t(c.sensorCommand), int16_t(c.mask)},
    };
    // Temperatures are doubled into half degrees, and all six go out before the first power;
    // powers are sent as plain percents.
    for (int j = 0; j < 6; ++j) {
        expected.push_back({int16_t(c.firstTempCommand + j), int16_t(SampleTemps[j] * 2)});
    }
    for (int j = 0; j < 6; ++j) {
        expected.push_back({int16_t(c.firstPowerCommand + j), SamplePowers[j]});
    }
    EXPECT_EQ(queue.Contents(), expected);

    // No device answers in this test, so the new values in the model can only come from the save
    // itself. The sensor has to be the list's choice, not the 5 written before opening.
    const TChannelData channel = state.Snapshot().channels[c.channelIndex];
    EXPECT_EQ(channel.sensorIndex, c.sensorItem);
    EXPECT_EQ(channel.tempWarn, 80);
    EXPECT_EQ(channel.tempMax, 70);
    EXPECT_EQ(channel.hysteresis, 5);
    EXPECT_EQ(channel.curveTemp, SampleTemps);
    EXPECT_EQ(channel.curvePower, SamplePowers);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// The rows cover all four channels. Channel 2 appears twice, so the item number is needed to keep
// the test names apart.
INSTANTIATE_TEST_SUITE_P(Channels, ChannelDialogSave,
                         ::testing::Values(TSaveCase{1, 3, 4, 177, 145, 161, 193, 96, 102},
                                           TSaveCase{1, 0, 0, 177, 145, 161, 193, 96, 102},
                                           TSaveCase{0, 8, 128, 176, 144, 160, 192, 80, 86},
                                           TSaveCase{2, 2, 2, 178, 146, 162, 194, 112, 118},
                                           TSaveCase{3, 1, 1, 179, 147, 163, 195, 128, 134}),
                         [](const auto& info) {
                             return "Channel" + std::to_string(info.param.channelIndex + 1) + "Item" +
                                    std::to_string(info.param.sensorItem);
                         });

TEST_F(ChannelDialog, SavesTheEditedValues) {
    Open();
    Edit("Edit12").setText("45"); // point 3 of channel 2: command 99
    Edit("Edit5").setText("85");  // point 4's power: command 106
    Edit("Edit16").setText("90");
    Edit("Edit8").setText("7");
    Edit("Edit15").setText("75");
    SaveButton().click();
    const auto sent = queue.Contents();
    ASSERT_EQ(sent.size(), 16u);
    EXPECT_EQ(sent[0], (TCommandPair{177, 180}));
    EXPECT_EQ(sent[1], (TCommandPair{145, 150}));
    EXPECT_EQ(sent[2], (TCommandPair{161, 14}));
    // The entry is found by its place in the save: 4 leading commands, then 6 temperatures from
    // entry 4 and 6 powers from entry 10. Index 3 of the temperatures is entry 7, index 4 of the
    // powers is entry 14.
    EXPECT_EQ(sent[7], (TCommandPair{99, 90}));
    EXPECT_EQ(sent[14], (TCommandPair{106, 85}));
    EXPECT_EQ(state.Snapshot().channels[SampleChannel].curveTemp[3], 45);
    EXPECT_EQ(state.Snapshot().channels[SampleChannel].tempMax, 75);
}

// The main window's ShowChannelSetup runs after the model has the new values and its lock is free.
TEST_F(ChannelDialog, SaveCallsShowChannelSetupWithTheModelUpdated) {
    int calls = 0;
    form.SetShowChannelSetup([&] {
        ++calls;
        // A callback that reads the model needs the lock itself; called while the save still held
        // it, it would wait for its own caller.
        ASSERT_TRUE(state.LockIsFree());
        EXPECT_EQ(state.Snapshot().channels[SampleChannel].sensorIndex, 6);
        // The commands are queued before the callback runs, so it sees the complete save.
        EXPECT_EQ(queue.Count(), 16);
    });
    Open();
    SensorList().setCurrentIndex(6);
    SaveButton().click();
    EXPECT_EQ(calls, 1);
}

TEST_F(ChannelDialog, InvalidSetCannotBeSaved) {
    int calls = 0;
    form.SetShowChannelSetup([&] { ++calls; });
    Open();
    Edit("Edit6").setText("101");
    // The button is disabled by then, and Qt ignores click() on a disabled button, so neither the
    // queue nor the callback is reached.
    SaveButton().click();
    EXPECT_TRUE(queue.Contents().empty());
    EXPECT_EQ(state.Snapshot().channels[SampleChannel].curvePower[5], 90);
    EXPECT_EQ(calls, 0);
}

// Closing with the title-bar button: nothing reaches the model or the queue, and the next opening
// starts from the model again.
TEST_F(ChannelDialog, ClosingWithoutSavingChangesNothing) {
    int calls = 0;
    form.SetShowChannelSetup([&] { ++calls; });
    // OpenForChannel returns only after the dialog has closed, so the edits have to be scheduled
    // beforehand. The timer fires once the dialog's event loop runs, and its close() lets the call
    // below come back.
    QTimer::singleShot(0, &form, [&] {
        Edit("Edit12").setText("45");
        Edit("Edit16").setText("99");
        SensorList().setCurrentIndex(0);
        form.close();
    });
    form.OpenForChannel(SampleChannel);

    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_TRUE(queue.Contents().empty());
    EXPECT_EQ(calls, 0);
    const TDeviceModel model = state.Snapshot();
    EXPECT_EQ(model.channels[SampleChannel].curveTemp[3], 40);
    EXPECT_EQ(model.channels[SampleChannel].tempWarn, 80);
    EXPECT_EQ(model.channels[SampleChannel].sensorIndex, 3);

    // The same form object still held the discarded 45 and 99; opening it must overwrite them from
    // the model.
    Open();
    EXPECT_EQ(Edit("Edit12").text(), "40");
    EXPECT_EQ(Edit("Edit16").text(), "80");
    EXPECT_EQ(SensorList().currentIndex(), 3);
}

// ---- Keyboard only ------------------------------------------------------------------------------

// One key, or a text typed into the focused control.
struct TKey {
    // Used only when typed is null; a step is either a key or a text, not both.
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    const char* typed = nullptr;
};
constexpr TKey Tab{Qt::Key_Tab};
// Qt reports Shift+Tab as its own key, Key_Backtab, with Shift held.
constexpr TKey BackTab{Qt::Key_Backtab, Qt::ShiftModifier};
constexpr TKey Down{Qt::Key_Down};
constexpr TKey Enter{Qt::Key_Return};
constexpr TKey Space{Qt::Key_Space};
constexpr TKey AltS{Qt::Key_S, Qt::AltModifier};
constexpr TKey Type(const char* text) {
    return {0, Qt::NoModifier, text};
}

// The casts allow plain int arguments; braces alone would refuse to narrow them to the 16-bit
// fields.
TCommandPair Pair(int command, int argument) {
    return {static_cast<int16_t>(command), static_cast<int16_t>(argument)};
}

// Channel 2 of the sample: what a save of the unchanged sample queues.
std::vector<TCommandPair> SampleSave() {
    // The command functions count channels from 1, the model and the dialog from 0: index 1
    // becomes channel 2, whose alarm command is 177.
    constexpr int channel = SampleChannel + 1;
    std::vector<TCommandPair> commands{
        Pair(TempWarnCommand(channel), HalfDegrees(80)), Pair(TempMaxCommand(channel), HalfDegrees(70)),
        Pair(HysteresisCommand(channel), HalfDegrees(5)), Pair(SensorCommand(channel), SensorMask(3))};
    for (int j = 0; j < CurvePointCount; ++j) {
        commands.push_back(Pair(CurveTempCommand(channel, j), HalfDegrees(SampleTemps[j])));
    }
    for (int j = 0; j < CurvePointCount; ++j) {
        commands.push_back(Pair(CurvePowerCommand(channel, j), SamplePowers[j]));
    }
    return commands;
}

// The sample's save with some commands' arguments changed; an empty list: nothing queued.
struct TKeyboardCase {
    const char* name;
    std::vector<TKey> keys;
    std::vector<std::pair<int, int>> changed; // (command, argument) replacing the sample's
    // When false, the queue must stay empty and the dialog must stay open.
    bool saves = true;
};

void PrintTo(const TKeyboardCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr int Ch = SampleChannel + 1;

// The dialog opens with the focus on point 1's power. Tab goes along the power row, then the
// temperature row (the fixed Edit7 and Edit9 are skipped), the sensor list, the alarm, the
// hysteresis and the button.
const TKeyboardCase KeyboardCases[] = {
    {"UnchangedSetSavedWithAltS", {AltS}, {}},
    {"PowerTypedAfterFourTabs", {Tab, Tab, Tab, Tab, Type("85"), AltS}, {{CurvePowerCommand(Ch, 4), 85}}},
    {"TemperatureRowAfterThePowerRow",
     {Tab, Tab, Tab, Tab, Tab, Tab, Tab, Tab, Type("45"), AltS},
     {{CurveTempCommand(Ch, 3), HalfDegrees(45)}}},
    {"SensorPickedWithTheArrowKey",
     {BackTab, BackTab, BackTab, BackTab, Down, AltS},
     {{SensorCommand(Ch), SensorMask(4)}}},
    {"AlarmAndHysteresisThenSpaceOnTheButton",
     {BackTab, BackTab, BackTab, Type("90"), Tab, Type("7"), Tab, Space},
     {{TempWarnCommand(Ch), HalfDegrees(90)}, {HysteresisCommand(Ch), HalfDegrees(7)}}},
    {"EnterInAFieldDoesNotSave", {Tab, Type("30"), Enter}, {}, false},
    {"InvalidPowerIsNotSaved", {Tab, Type("101"), AltS}, {}, false},
};

class ChannelDialogKeyboard : public ChannelDialog, public ::testing::WithParamInterface<TKeyboardCase> {};

// The key lists rely on the tab order. From Edit1, five Tabs lead to Edit6, the sixth skips the
// fixed fields to Edit10, and the eighth lands on Edit12, the temperature with index 3. Backwards
// come the button, the hysteresis, the alarm and, fourth, the sensor list.
TEST_P(ChannelDialogKeyboard, KeysQueueTheirCommands) {
    Open();
    form.show();
    form.activateWindow();
    // Focus and shortcuts work only in the active window, and activation arrives later as an
    // event, so the test has to wait for it.
    ASSERT_TRUE(test::WaitUntil([&] { return QApplication::activeWindow() == &form; }));
    ASSERT_EQ(QApplication::focusWidget(), &Edit("Edit1"));
    for (const TKey& key : GetParam().keys) {
        // Asked for again at each step, since the key before may have moved the focus.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        if (key.typed != nullptr) {
            // A field reached with Tab has its text selected: typing replaces it.
            QTest::keyClicks(focused, key.typed);
        } else {
            // Through the window, as the display delivers keys: shortcuts and mnemonics included.
            QTest::keyClick(form.windowHandle(), static_cast<Qt::Key>(key.key), key.modifiers);
        }
    }

    // A button's Alt key clicks it the way a mouse would, a moment later.
    if (GetParam().saves) {
        EXPECT_TRUE(test::WaitUntil([&] { return !form.isVisible(); }));
    } else {
        // There is no event to wait for when nothing should happen. The pause gives a delayed
        // button click time to arrive and be noticed.
        QTest::qWait(300);
    }

    std::vector<TCommandPair> expected;
    if (GetParam().saves) {
        expected = SampleSave();
        for (const auto& [changedCommand, argument] : GetParam().changed) {
            const auto command = changedCommand; // Clang 14 cannot capture a structured binding
            const auto at = std::find_if(expected.begin(), expected.end(),
                                         [command](const TCommandPair& p) { return p.command == command; });
            // A command that the sample's save does not contain is a mistake in the table;
            // stopping here avoids writing through the end iterator.
            ASSERT_NE(at, expected.end());
            at->argument = static_cast<int16_t>(argument);
        }
    }
    EXPECT_EQ(queue.Contents(), expected);
    EXPECT_EQ(form.isVisible(), !GetParam().saves);
    form.hide();
}

INSTANTIATE_TEST_SUITE_P(Keys, ChannelDialogKeyboard, ::testing::ValuesIn(KeyboardCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Editing on the graph -----------------------------------------------------------------------

// The sample's point 4 (index 3) at 40 °C, 60 %: x = 47 + 40 / 70 × 270 = 201, y = 207 - 120 = 87.
constexpr QPoint SamplePoint4{201, 87};

class ChannelDialogGraph : public ChannelDialog {
protected:
    // Hides the window even when a failed ASSERT ended the test early. It runs before the base
    // fixture destroys the form.
    ~ChannelDialogGraph() override { form.hide(); }

    void ShowDialog() {
        Open();
        form.show();
        form.activateWindow();
        ASSERT_TRUE(test::WaitUntil([&] { return QApplication::activeWindow() == &form; }));
    }
    void FocusGraph() {
        // Giving focus by program selects no particular point; the tests that use this choose one
        // with a number key afterwards.
        Graph().setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::WaitUntil([&] { return Graph().hasFocus(); }));
    }
    TCurveGraphView& Graph() { return Find<TCurveGraphView>("Image1"); }
    QString Description() {
        return QAccessible::queryAccessibleInterface(&Graph())->text(QAccessible::Description);
    }
    void Press(QPoint at) { QTest::mousePress(&Graph(), Qt::LeftButton, Qt::NoModifier, at); }
    void MoveTo(QPoint at) {
        // No button caused this event, but the left one is held, which is what makes the movement
        // a drag between Press and Release.
        QMouseEvent move(QEvent::MouseMove, at, Graph().mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&Graph(), &move);
    }
    void Release(QPoint at) { QTest::mouseRelease(&Graph(), Qt::LeftButton, Qt::NoModifier, at); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form.windowHandle(), key, modifiers);
    }
    // The picture as the pure drawing makes it from the fields' values now.
    QImage PictureOfTheFields(int markedPoint) {
        TCurvePoints temps{};
        TCurvePoints powers{};
        // A point's power is in the field numbered point + 1 and its temperature in point + 9, so
        // the seventh point reads Edit7 and Edit15. Taking the values from the fields means a
        // picture that lags behind them does not match.
        for (int point = 0; point < CurveEditPoints; ++point) {
            powers[point] = Edit(("Edit" + std::to_string(point + 1)).c_str()).text().toInt();
            temps[point] = Edit(("Edit" + std::to_string(point + 9)).c_str()).text().toInt();
        }
        return DrawCurve(temps, powers, true, 27.0f, 1, {markedPoint, true}); // sensor 3 reads 27.0
    }
};

// A drag moves the point's temperature and power together; the fields, the picture and the
// description follow, and the save sends the moved point.
TEST_F(ChannelDialogGraph, DraggingAPointMovesItsFieldsAndTheSaveSendsThem) {
    ShowDialog();
    Press(SamplePoint4);
    MoveTo({210, 80});
    // The height counts 2 pixels per percent up from y = 207, so (207 - 67) / 2 = 70 %. The width
    // gives (220 - 47) / 270 × 70 = 44.85, rounded to 45 °C.
    MoveTo({220, 67}); // 45 °C (44.85), 70 %
    Release({220, 67});
    EXPECT_EQ(Edit("Edit12").text(), "45");
    EXPECT_EQ(Edit("Edit4").text(), "70");
    EXPECT_TRUE(form.CurveValid());
    EXPECT_TRUE(Graph().hasFocus()) << "a press takes the focus";
    // The view counts points from 0, while its description counts from 1 for the reader.
    EXPECT_EQ(Graph().SelectedPoint(), 3);
    EXPECT_EQ(form.CurveImage(), PictureOfTheFields(3));
    EXPECT_TRUE(Description().contains("point 4: 45 °C, 70 %")) << Description().toStdString();
    EXPECT_TRUE(Description().contains("Point 4 is selected: 45 °C, 70 %.")) << Description().toStdString();
    EXPECT_TRUE(queue.Contents().empty()) << "nothing goes out before the save";

    SaveButton().click();
    const auto sent = queue.Contents();
    ASSERT_EQ(sent.size(), 16u);
    EXPECT_EQ(sent[4 + 3], Pair(CurveTempCommand(Ch, 3), HalfDegrees(45)));
    EXPECT_EQ(sent[10 + 3], Pair(CurvePowerCommand(Ch, 3), 70));
    const TChannelData channel = state.Snapshot().channels[SampleChannel];
    EXPECT_EQ(channel.curveTemp[3], 45);
    EXPECT_EQ(channel.curvePower[3], 70);
}

// Dragged past its neighbours a point stops at their temperature and power: the curve cannot fall.
// A press away from every point grabs nothing.
TEST_F(ChannelDialogGraph, DragStopsAtTheNeighboursSoTheCurveCannotFall) {
    ShowDialog();
    Press(SamplePoint4);
    // This position stands for about 75 °C and more than 100 %. The point stops at its right
    // neighbour's 50 °C and 80 %, so the set stays valid during the drag.
    MoveTo({336, 0});
    Release({336, 0});
    EXPECT_EQ(Edit("Edit12").text(), "50");
    EXPECT_EQ(Edit("Edit4").text(), "80");
    EXPECT_TRUE(form.CurveValid());

    // The point has to be grabbed where it now is. The 70 is the full-power temperature, which
    // sets the scale of the temperature axis.
    const QPoint moved(CurveX(50, 70), CurveY(80));
    Press(moved);
    // Far below and to the left of the curve; the left neighbour's 30 °C and 40 % are the lower
    // limits.
    MoveTo({0, 224});
    Release({0, 224});
    EXPECT_EQ(Edit("Edit12").text(), "30");
    EXPECT_EQ(Edit("Edit4").text(), "40");
    EXPECT_TRUE(form.CurveValid());

    Press({120, 40}); // nowhere near a point
    MoveTo({300, 200});
    Release({300, 200});
    // Still the values of the second drag: a movement without a grabbed point changes nothing.
    EXPECT_EQ(Edit("Edit12").text(), "30");
    EXPECT_EQ(Edit("Edit4").text(), "40");
}

// The number keys choose a point and the arrows move it by 1 °C or 1 %, within its neighbours;
// point 1 keeps 0 °C and point 7 keeps 100 %.
TEST_F(ChannelDialogGraph, KeysChooseAndMoveThePoints) {
    ShowDialog();
    FocusGraph();
    Key(Qt::Key_3);
    EXPECT_EQ(Graph().SelectedPoint(), 2);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    Key(Qt::Key_Up);
    EXPECT_EQ(Edit("Edit11").text(), "32");
    EXPECT_EQ(Edit("Edit3").text(), "41");
    EXPECT_TRUE(Description().contains("Point 3 is selected: 32 °C, 41 %.")) << Description().toStdString();
    EXPECT_EQ(form.CurveImage(), PictureOfTheFields(2));

    // Point 7's temperature is the full-power field, so Right moves Edit15 from 70 to 71, while Up
    // finds the power fixed at 100.
    Key(Qt::Key_7);
    Key(Qt::Key_Right);
    Key(Qt::Key_Up);
    EXPECT_EQ(Edit("Edit15").text(), "71");
    EXPECT_EQ(Edit("Edit7").text(), "100");
    EXPECT_TRUE(form.CurveValid()) << "the alarm at 80 is still above 71";

    // Point 1 is the opposite case: its power rises from 0 to 1, but Left cannot move it from 0
    // °C.
    Key(Qt::Key_1);
    Key(Qt::Key_Up);
    Key(Qt::Key_Left);
    EXPECT_EQ(Edit("Edit1").text(), "1");
    EXPECT_EQ(Edit("Edit9").text(), "0");

    Key(Qt::Key_6); // point 6 (index 5) at 60 °C, 90 %: up to point 7's 100 % and no further
    // Fifteen steps from 90 would reach 105; the field has to stop at 100.
    for (int k = 0; k < 15; ++k) {
        Key(Qt::Key_Up);
    }
    EXPECT_EQ(Edit("Edit6").text(), "100");
    EXPECT_TRUE(form.CurveValid());
    EXPECT_TRUE(queue.Contents().empty());
    EXPECT_EQ(beeper.beeps, 0);
}

// Tab walks the seven points and then leaves for the sensor list; Shift+Tab comes back in at the last
// point. The selected point is ringed only while the graph has the focus.
TEST_F(ChannelDialogGraph, TabWalksThePointsThenLeaves) {
    ShowDialog();
    // The full-power field is the stop just before the graph in the tab order, so the next Tab
    // enters at the first point.
    Edit("Edit15").setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::WaitUntil([&] { return Edit("Edit15").hasFocus(); }));
    Key(Qt::Key_Tab);
    ASSERT_TRUE(Graph().hasFocus());
    EXPECT_EQ(Graph().SelectedPoint(), 0);
    for (int point = 1; point < CurveEditPoints; ++point) {
        Key(Qt::Key_Tab);
        ASSERT_TRUE(Graph().hasFocus()) << point;
        EXPECT_EQ(Graph().SelectedPoint(), point);
    }
    EXPECT_EQ(form.CurveImage(), PictureOfTheFields(6));
    Key(Qt::Key_Tab);
    EXPECT_TRUE(SensorList().hasFocus());
    // No point is marked now: the ring goes with the focus, although the view still remembers its
    // selection.
    EXPECT_EQ(form.CurveImage(), PictureOfTheFields(-1));

    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(Graph().hasFocus());
    EXPECT_EQ(Graph().SelectedPoint(), 6);
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Graph().SelectedPoint(), 5);
}

struct TProblemCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> edits;
    const char* reason;
    // A limit blames one field, and a wrong order within the curve blames both neighbours, since
    // either could be the one to correct.
    std::vector<std::string> red;
};

void PrintTo(const TProblemCase& c, std::ostream* out) {
    *out << c.name;
}

class ChannelDialogProblem : public ChannelDialog, public ::testing::WithParamInterface<TProblemCase> {};

// A set that cannot be saved says why on the line under the graph and in the graph's description,
// and the fields to blame turn red, the curve's own ones too; once it is put right, the line is empty
// and every field white again.
TEST_P(ChannelDialogProblem, LineSaysWhyAndTheFieldsToBlameTurnRed) {
    const TProblemCase& c = GetParam();
    Open();
    // The fields that a user can edit. Edit7 and Edit9 are missing because they are fixed, Edit18
    // because it only displays.
    const std::vector<std::string> fields = {"Edit1",  "Edit2",  "Edit3",  "Edit4",  "Edit5",
                                             "Edit6",  "Edit10", "Edit11", "Edit12", "Edit13",
                                             "Edit14", "Edit15", "Edit16", "Edit8"};
    std::vector<std::pair<std::string, QString>> before;
    for (const auto& [name, text] : c.edits) {
        // The old text is kept before it is overwritten, so the same fields can be put right at
        // the end of the test.
        before.emplace_back(name, Edit(name).text());
        Edit(name).setText(text);
    }
    EXPECT_FALSE(form.CurveValid());
    EXPECT_FALSE(SaveButton().isEnabled());
    EXPECT_EQ(Find<QLabel>("CurveProblem").text(), c.reason);
    EXPECT_TRUE(DescriptionOfGraph().contains(c.reason)) << DescriptionOfGraph().toStdString();
    for (const std::string& name : fields) {
        const bool red = std::find(c.red.begin(), c.red.end(), name) != c.red.end();
        EXPECT_EQ(Colour(name.c_str()), red ? FieldRed : FieldWhite) << name;
        // The reason is also attached to each blamed field for screen readers, and fields that are
        // not to blame must have no description.
        const QString said =
            QAccessible::queryAccessibleInterface(&Edit(name.c_str()))->text(QAccessible::Description);
        EXPECT_EQ(said, red ? QString(c.reason) : QString()) << name;
    }
    // The line holds the reason whole, in English and in German.
    QLabel& line = Find<QLabel>("CurveProblem");
    // The text must fit the label's width in pixels, or its end would be cut off.
    EXPECT_LE(line.fontMetrics().horizontalAdvance(line.text()), line.width());
    ASSERT_EQ(LoadTranslations(*qApp, QLocale(QLocale::German, QLocale::Germany)), "de");
    // Checking again writes the line anew, this time through the German translator.
    form.ValidateCurve();
    // Proves that the translation took effect; otherwise the width below would be measured on the
    // English text again.
    EXPECT_NE(line.text(), c.reason);
    EXPECT_LE(line.fontMetrics().horizontalAdvance(line.text()), line.width()) << line.text().toStdString();
    // The application object outlives this test, and a translator stays installed until it is
    // deleted. findChildren returns its own list, so deleting children inside the loop does not
    // disturb it.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        delete translator; // the other tests read English
    }
    form.ValidateCurve();

    // Undone in reverse order, so a field that was edited twice would end with its first text.
    for (auto at = before.rbegin(); at != before.rend(); ++at) {
        Edit(at->first.c_str()).setText(at->second);
    }
    // Back at the sample's values, the line, the validity and the colours must recover without the
    // dialog being opened again.
    EXPECT_TRUE(form.CurveValid());
    EXPECT_EQ(Find<QLabel>("CurveProblem").text(), "");
    for (const std::string& name : fields) {
        EXPECT_EQ(Colour(name.c_str()), FieldWhite) << name;
    }
}

// Points count from 1 here, as in the texts. Each row breaks one rule of the sample: 95 % at point
// 5 leaves point 6's 90 below it, 25 °C at point 4 lies below point 3's 30, and 75 °C at point 6
// is above the full power at 70. The emptied hysteresis counts as 99, above the alarm of 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelDialogProblem,
    ::testing::Values(
        TProblemCase{"PowerAbove100", {{"Edit6", "200"}}, "Point 6's power is above 100 %.", {"Edit6"}},
        TProblemCase{"PowerBelowTheOneBefore",
                     {{"Edit5", "95"}},
                     "Point 6's power is below point 5's.",
                     {"Edit5", "Edit6"}},
        TProblemCase{"TemperatureBelowTheOneBefore",
                     {{"Edit12", "25"}},
                     "Point 4's temperature is below point 3's.",
                     {"Edit11", "Edit12"}},
        TProblemCase{"TemperatureAboveFullPower",
                     {{"Edit14", "75"}},
                     "Point 6's temperature is above the full-power temperature.",
                     {"Edit14"}},
        TProblemCase{"FullPowerAbove127",
                     {{"Edit15", "130"}},
                     "The full-power temperature is above 127 °C.",
                     {"Edit15"}},
        TProblemCase{"AlarmNotAboveFullPower",
                     {{"Edit16", "70"}},
                     "The alarm is not above the full-power temperature.",
                     {"Edit16"}},
        TProblemCase{"AlarmAbove127", {{"Edit16", "200"}}, "The alarm is above 127 °C.", {"Edit16"}},
        TProblemCase{"HysteresisAboveTheAlarm",
                     {{"Edit8", ""}},
                     "The hysteresis is above the alarm temperature.",
                     {"Edit8"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kovarin
