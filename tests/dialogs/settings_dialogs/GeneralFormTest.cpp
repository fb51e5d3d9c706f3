// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/GeneralForm.h"
#include "ui/dialogs/FanSetupForm.h"
#include "ui/dialogs/SensorsForm.h"

#include "DialogTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <initializer_list>
#include <mutex>

namespace kovarin::test {
namespace {

// Drives the general settings dialog and checks which command pairs a click queues, what reaches
// the model and the settings file, and whether the dialog stays open. The form is a member, so it
// is built before SetUp seeds the model; a test that needs those values on screen calls FormShow
// first. FormShow copies the model into the widgets, and a save carries the widgets back. Check
// boxes 1, 2 and 3 stand for the visual alarm, the audible alarm and hiding on load.
class GeneralFormTest : public TDialogTest {
protected:
    // The two alarms start with opposite values, so a form that swapped boxes 1 and 2 would fail.
    // 120 lies inside the range the spin box accepts.
    void SetUp() override {
        {
            TDeviceState::TLocked model(state);
            model->pwmFrequency = 120;
            model->visualAlarm = true;
            model->audibleAlarm = false;
        }
    }

    QCheckBox& Box(int number) { return Child<QCheckBox>(form, "CheckBox" + QString::number(number)); }
    QSpinBox& Frequency() { return Child<QSpinBox>(form, "UpDown1"); }
    void ClickSave() { Child<QPushButton>(form, "BitBtn1").click(); }
    void ClickReset() { Child<QPushButton>(form, "Button1").click(); }

    TGeneralForm form{context, nullptr};
};

// A save the device could not keep is refused: the button is greyed with the reason beside it,
// and comes back once the device takes changes. The same for the sensor and fan dialogs.
TEST_F(GeneralFormTest, SavesAreRefusedWhileTheDeviceCannotKeepThem) {
    TSensorsForm sensors(context, nullptr);
    TFanSetupForm fans(context, nullptr);
    struct TCase {
        TRefreshStage stage;
        TLinkState link;
        QString reason;
    };
    // In the first case the refresh stage alone causes the refusal, in the next two the link
    // alone. The accepting case comes last, so the same three dialogs must also clear an earlier
    // refusal.
    const TCase cases[] = {
        {TRefreshStage::Reading, TLinkState::Connected, "The device is not ready yet."},
        {TRefreshStage::Done, TLinkState::NotResponding, "The device is not responding."},
        {TRefreshStage::Done, TLinkState::Lost, "The device is disconnected."},
        {TRefreshStage::Done, TLinkState::Connected, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        {
            TDeviceState::TLocked model(state);
            model->refreshStage = c.stage;
            model->linkState = c.link;
        }
        form.ShowDeviceReadiness();
        sensors.ShowDeviceReadiness();
        fans.ShowDeviceReadiness();
        const bool takes = c.reason.isEmpty();
        // The list type is spelled out because the three addresses have different types, from
        // which no common one can be deduced.
        for (QDialog* dialog : std::initializer_list<QDialog*>{&form, &sensors, &fans}) {
            SCOPED_TRACE(dialog->objectName().toStdString());
            EXPECT_EQ(Child<QLabel>(*dialog, "SaveRefusal").text(), c.reason);
            // Button1 is the reset button on the general form but the save button on the other
            // two.
            const char* save = dialog == &form ? "BitBtn1" : "Button1";
            EXPECT_EQ(Child<QPushButton>(*dialog, save).isEnabled(), takes);
        }
        EXPECT_EQ(Child<QPushButton>(form, "Button1").isEnabled(), takes) << "Reset hardware";
        if (!takes) {
            // A click that raced the greying still saves nothing.
            form.findChild<QPushButton*>("BitBtn1")->setEnabled(true);
            // With the button forced on, the click does reach the form, so an empty queue shows
            // that saving checks the readiness itself.
            ClickSave();
            EXPECT_TRUE(Queued().empty());
        }
    }
}

TEST_F(GeneralFormTest, FormShowFillsFromTheModel) {
    // The temporary TLocked lasts until the end of this statement, so it is gone before FormShow
    // runs.
    TDeviceState::TLocked(state)->loadHidden = true;
    form.FormShow();
    EXPECT_TRUE(Box(1).isChecked());
    EXPECT_FALSE(Box(2).isChecked());
    EXPECT_TRUE(Box(3).isChecked());
    EXPECT_EQ(Frequency().value(), 120);
    EXPECT_EQ(Child<QLineEdit>(Frequency(), "Edit1").text(), "120");
}

// A reported value and what the spin box shows for it: 99 is raised to 100, 300 is lowered to 250,
// and 250 itself stays.
struct TFrequencyShownCase {
    int32_t reported;
    int shown;
};

void PrintTo(const TFrequencyShownCase& c, std::ostream* out) {
    *out << "reported " << c.reported;
}

class GeneralFrequencyShownTest : public GeneralFormTest,
                                  public ::testing::WithParamInterface<TFrequencyShownCase> {};

TEST_P(GeneralFrequencyShownTest, ReportedFrequencyOutsideTheRangeShowsAtTheNearerEnd) {
    TDeviceState::TLocked(state)->pwmFrequency = GetParam().reported;
    form.FormShow();
    EXPECT_EQ(Frequency().value(), GetParam().shown);
    EXPECT_EQ(state.Snapshot().pwmFrequency, GetParam().reported); // showing does not change the model
}

INSTANTIATE_TEST_SUITE_P(General, GeneralFrequencyShownTest,
                         ::testing::Values(TFrequencyShownCase{0, 100}, TFrequencyShownCase{99, 100},
                                           TFrequencyShownCase{250, 250}, TFrequencyShownCase{300, 250}));

// The queued pairs are in the expected order: 1 or 2 for the visual alarm on or off, 3 or 4 for
// the audible one, then 21 with the frequency.
struct TSaveCase {
    bool visual;
    bool audible;
    int frequency;
    std::vector<TCommandPair> queued;
};

void PrintTo(const TSaveCase& c, std::ostream* out) {
    *out << (c.visual ? "visual" : "silent") << "/" << (c.audible ? "audible" : "quiet") << "/"
         << c.frequency;
}

class GeneralSaveTest : public GeneralFormTest, public ::testing::WithParamInterface<TSaveCase> {};

TEST_P(GeneralSaveTest, SaveQueuesAlarmsAndFrequency) {
    const TSaveCase& c = GetParam();
    form.FormShow();
    // Shown first, so that the visibility check at the end proves the save closed it; a form that
    // was never shown would pass that check too.
    form.show();
    Box(1).setChecked(c.visual);
    Box(2).setChecked(c.audible);
    Frequency().setValue(c.frequency);
    ClickSave();

    EXPECT_EQ(Queued(), c.queued);
    const TDeviceModel model = state.Snapshot();
    EXPECT_EQ(model.visualAlarm, c.visual);
    EXPECT_EQ(model.audibleAlarm, c.audible);
    EXPECT_EQ(model.pwmFrequency, c.frequency);
    EXPECT_FALSE(form.isVisible());
}

INSTANTIATE_TEST_SUITE_P(General, GeneralSaveTest,
                         ::testing::Values(TSaveCase{true, true, 150, {Pair(1), Pair(3), Pair(21, 150)}},
                                           TSaveCase{false, false, 250, {Pair(2), Pair(4), Pair(21, 250)}}));

TEST_F(GeneralFormTest, TypedFrequencyIsSavedWithinTheRange) {
    form.FormShow();
    QLineEdit& edit = Child<QLineEdit>(form, "Edit1");
    // Selecting the old 120 makes the typed digits replace it. The text passes through 1 and 18,
    // both below 100, and no Enter is pressed before the save, so the form must still take the
    // finished 180.
    edit.selectAll();
    QTest::keyClicks(&edit, "180");
    ClickSave();
    EXPECT_EQ(Queued().back(), Pair(21, 180));
}

TEST_F(GeneralFormTest, HideOnLoadIsWrittenAndShownAgain) {
    form.FormShow();
    Box(3).setChecked(true);
    ClickSave();
    EXPECT_TRUE(state.Snapshot().loadHidden);
    EXPECT_EQ(settings.ReadString("General", "Load hidden", ""), "1");

    form.FormShow();
    EXPECT_TRUE(Box(3).isChecked());
}

TEST_F(GeneralFormTest, ResetQueuesTheResetEachTimeAndStaysOpen) {
    form.FormShow();
    form.show();
    // This unsaved tick has to survive both resets: it stays in the box and does not reach the
    // model, whose audible alarm is still off at the end.
    Box(2).setChecked(true);
    ClickReset();
    TDeviceState::TLocked(state)->resetting = false; // the worker has read the device again
    ClickReset();
    EXPECT_EQ(Queued(), (std::vector{Pair(53), Pair(53)}));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(Box(2).isChecked());
    EXPECT_FALSE(state.Snapshot().audibleAlarm);
}

TEST_F(GeneralFormTest, RefusedWriteComesAfterTheCommandsAndKeepsTheDialogOpen) {
    form.FormShow();
    form.show();
    Box(3).setChecked(true);
    const std::string path = RefuseSettingsWrites();
    ClickSave();

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Error");
    EXPECT_EQ(messages.shown[0].text, QString::fromStdString("Unable to write to " + path));
    // These are the seeded alarms and frequency. They are queued although the write failed, and
    // the model keeps the new loadHidden, so a failed write undoes neither.
    EXPECT_EQ(Queued(), (std::vector{Pair(1), Pair(4), Pair(21, 120)}));
    EXPECT_TRUE(state.Snapshot().loadHidden);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(GeneralFormTest, CloseBoxDiscardsEdits) {
    form.FormShow();
    form.show();
    Box(1).setChecked(false);
    Box(3).setChecked(true);
    Frequency().setValue(200);
    // Closing the window skips the save, so the three edits are lost and not even a settings file
    // appears.
    form.close();

    EXPECT_TRUE(Queued().empty());
    EXPECT_FALSE(SettingsFileExists());
    const TDeviceModel model = state.Snapshot();
    EXPECT_TRUE(model.visualAlarm);
    EXPECT_FALSE(model.loadHidden);
    EXPECT_EQ(model.pwmFrequency, 120);
}

} // namespace
} // namespace kovarin::test
