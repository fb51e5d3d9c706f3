// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/SensorsForm.h"

#include "DialogTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace kovarin::test {
namespace {

// Drives the sensors dialog, whose eight rows each pair a name with a slider for the scale factor
// and a preview of the scaled temperature. Widget names such as TrackBar3 count from 1, while the
// model's array and the settings keys count from 0, so row 3 is sensors[2]. FormShow fills the
// rows from the model, and moving a slider changes just the preview. A save copies the rows into
// the model, writes the names, then queues the scale factors; a refused write stops it before the
// queueing.
QString Row(const char* column, int sensor) {
    return column + QString::number(sensor);
}

class SensorsFormTest : public TDialogTest {
protected:
    // A factor of 100 leaves the preview equal to the measured 40.0, so a different preview comes
    // from what a test changed. The form already exists here and picks these values up at
    // FormShow.
    void SetUp() override {
        for (int i = 0; i < SensorCount; ++i) {
            TDeviceState::TLocked model(state);
            model->sensors[i].name.Set("Sensor " + std::to_string(i + 1));
            model->sensors[i].rawTemp = 40.0f;
            model->sensors[i].scaleFactor = 100;
        }
    }

    QLineEdit& Edit(const char* column, int sensor) { return Child<QLineEdit>(form, Row(column, sensor)); }
    QSlider& Slider(int sensor) { return Child<QSlider>(form, Row("TrackBar", sensor)); }
    void ClickSave() { Child<QPushButton>(form, "Button1").click(); }

    TSensorsForm form{context, nullptr};
};

struct TPreviewCase {
    float rawTemp;
    int position;
    const char* shown;
};

void PrintTo(const TPreviewCase& c, std::ostream* out) {
    *out << c.rawTemp << " at " << c.position;
}

class SensorPreviewTest : public SensorsFormTest, public ::testing::WithParamInterface<TPreviewCase> {};

// The slider position comes from the model's scale factor, cut toward zero; the preview rounds the
// scaled temperature down to a half degree.
TEST_P(SensorPreviewTest, ShowsScaledTemperatureRoundedDownToHalfDegree) {
    const TPreviewCase& c = GetParam();
    {
        TDeviceState::TLocked model(state);
        model->sensors[2].rawTemp = c.rawTemp;
        // The extra 0.75 tells cutting from rounding: 110.75 must give position 110, not 111. It
        // also shows that the preview follows the slider: 40.5 at 255 % is 103.275, shown as
        // 103.0, whereas 255.75 % would give about 103.58 and show 103.5.
        model->sensors[2].scaleFactor = static_cast<float>(c.position) + 0.75f;
    }
    form.FormShow();
    EXPECT_EQ(Slider(3).value(), c.position);
    EXPECT_EQ(Edit("ScaledTempBox", 3).text(), c.shown);

    // Moving the slider away and back gives the same preview.
    Slider(3).setValue(c.position == 0 ? 1 : 0);
    // A slider set to the value it already has emits no valueChanged, so it had to be moved away
    // first for this call to recompute the preview; position 0 goes to 1 for that reason.
    Slider(3).setValue(c.position);
    EXPECT_EQ(Edit("ScaledTempBox", 3).text(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Sensors, SensorPreviewTest,
                         ::testing::Values(TPreviewCase{40.0f, 100, "40.0"}, TPreviewCase{40.0f, 110, "44.0"},
                                           TPreviewCase{40.0f, 0, "0.0"}, TPreviewCase{40.5f, 110, "44.5"},
                                           TPreviewCase{40.5f, 255, "103.0"}));

TEST_F(SensorsFormTest, FormShowFillsNamesAndMeasuredTemperatures) {
    {
        TDeviceState::TLocked model(state);
        model->sensors[0].name.Set("CPU core sensor!"); // 16 characters, set by the program: kept whole
        model->sensors[0].rawTemp = 23.5f;
        model->sensors[7].rawTemp = 0.0f;
    }
    form.FormShow();
    EXPECT_EQ(Edit("SensorNameBox", 1).text(), "CPU core sensor!");
    EXPECT_EQ(Edit("SensorNameBox", 8).text(), "Sensor 8");
    EXPECT_EQ(Edit("TempBox", 1).text(), "23.5");
    EXPECT_EQ(Edit("TempBox", 8).text(), "0.0");
    EXPECT_EQ(Edit("ScaledTempBox", 1).text(), "23.5");
    EXPECT_TRUE(Edit("TempBox", 1).isReadOnly());
    EXPECT_TRUE(Edit("ScaledTempBox", 1).isReadOnly());
}

TEST_F(SensorsFormTest, MovingOneSliderChangesOnlyItsOwnRowAndNotTheModel) {
    form.FormShow();
    Slider(5).setValue(110);
    for (int sensor = 1; sensor <= SensorCount; ++sensor) {
        EXPECT_EQ(Edit("ScaledTempBox", sensor).text(), sensor == 5 ? "44.0" : "40.0") << "sensor " << sensor;
        EXPECT_EQ(state.Snapshot().sensors[sensor - 1].scaleFactor, 100.0f);
    }
    EXPECT_TRUE(Queued().empty());
}

TEST_F(SensorsFormTest, LiveRefreshShowsNewMeasurementAndAsksForTheNext) {
    form.FormShow();
    // This move is not saved, so the model still holds 100. The refreshed preview must use the
    // slider's 110, or it would show 41.0 instead of 45.0.
    Slider(2).setValue(110);
    TDeviceState::TLocked(state)->sensors[1].rawTemp = 41.0f;
    form.LiveRefresh();
    EXPECT_EQ(Edit("TempBox", 2).text(), "41.0");
    EXPECT_EQ(Edit("ScaledTempBox", 2).text(), "45.0"); // 41.0 × 110 % = 45.1, rounded down
    EXPECT_EQ(Queued(), (std::vector{Pair(56)}));
}

TEST_F(SensorsFormTest, SaveWritesNamesFirstThenQueuesScaleFactorsInOrder) {
    form.FormShow();
    form.show();
    for (int sensor = 1; sensor <= SensorCount; ++sensor) {
        Edit("SensorNameBox", sensor).setText(Row("Probe ", sensor));
        Slider(sensor).setValue(10 * sensor);
    }
    Edit("SensorNameBox", 8).clear(); // an empty name is allowed
    // Has to come before the click, since it records how many commands are queued at the moment of
    // each settings write.
    RecordQueueAtEachWrite();
    ClickSave();

    EXPECT_EQ(queuedAtWrite, std::vector<int>{0}); // the eight keys in one write, before any command
    std::vector<TCommandPair> expected;
    for (int sensor = 1; sensor <= SensorCount; ++sensor) {
        // Sensor 1 goes out as command 34 with 10, sensor 8 as command 41 with 80.
        expected.push_back(Pair(33 + sensor, 10 * sensor));
        EXPECT_EQ(state.Snapshot().sensors[sensor - 1].scaleFactor, 10.0f * sensor);
    }
    EXPECT_EQ(Queued(), expected);
    for (int k = 0; k < SensorCount; ++k) {
        const std::string key = "Sensor description " + std::to_string(k);
        const std::string name = k == 7 ? "" : "Probe " + std::to_string(k + 1);
        // The default "missing" keeps an absent key apart from the empty name of sensor 8, which
        // must really be stored under "Sensor description 7".
        EXPECT_EQ(settings.ReadString("Sensors", key, "missing"), name) << key;
        EXPECT_EQ(state.Snapshot().sensors[k].name, name);
    }
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(SensorsFormTest, RefusedWriteIsReportedAndNothingIsQueued) {
    form.FormShow();
    form.show();
    Edit("SensorNameBox", 1).setText("Renamed");
    Slider(1).setValue(120);
    const std::string path = RefuseSettingsWrites();
    ClickSave();

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Error");
    EXPECT_EQ(messages.shown[0].text, QString::fromStdString("Unable to write to " + path));
    // The names are written before the commands here, so a failed write leaves the queue empty; in
    // the general dialog the commands go first and stay queued.
    EXPECT_TRUE(Queued().empty());
    EXPECT_TRUE(form.isVisible());
    // What was copied into the model before the write stays there.
    EXPECT_EQ(state.Snapshot().sensors[0].name, "Renamed");
    EXPECT_EQ(state.Snapshot().sensors[0].scaleFactor, 120.0f);
}

TEST_F(SensorsFormTest, CloseBoxDiscardsEdits) {
    form.FormShow();
    form.show();
    Edit("SensorNameBox", 1).setText("Renamed");
    Slider(1).setValue(120);
    // Closing copies nothing into the model, so sensor 1 keeps its old name and its factor of 100.
    form.close();

    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(Queued().empty());
    EXPECT_FALSE(SettingsFileExists());
    EXPECT_EQ(state.Snapshot().sensors[0].name, "Sensor 1");
    EXPECT_EQ(state.Snapshot().sensors[0].scaleFactor, 100.0f);

    form.FormShow(); // the next opening shows the model, not the edits
    EXPECT_EQ(Edit("SensorNameBox", 1).text(), "Sensor 1");
    EXPECT_EQ(Slider(1).value(), 100);
}

} // namespace
} // namespace kovarin::test
