// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's live values as figures a user can read: each slider's level in percent, each
// temperature's unit, and the speed of each monitored fan.

#include "ui/LiveFigures.h"
#include "ui/PanelBox.h"
#include "ui/Translations.h"

#include "WindowHarness.h"

#include <QAccessible>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kovarin::uitest {
namespace {

using Pairs = std::vector<TCommandPair>;

class LiveFiguresTest : public ::testing::Test, protected TWindowHarness {
protected:
    // A control of the main window itself; the dialogs reuse some of the names.
    template <class T> T* Find(const QString& name) {
        for (T* candidate : form.findChildren<T*>(name)) {
            if (candidate->window() == &form) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no control " << name.toStdString();
        return nullptr;
    }
    QSlider* Slider(int c) { return Find<QSlider>(QString("TrackBar%1").arg(c + 1)); }
    QLabel* LevelFigure(int c) { return Find<QLabel>(QString("OutputLevel%1").arg(c + 1)); }
    QLabel* FanSpeed(int c) { return Find<QLabel>(QString("FanSpeed%1").arg(c + 1)); }

    void SetChannel(int c, TChannelMode mode, int outputLevel, int manualPower = 0) {
        TDeviceState::TLocked model(state);
        model->channels[c].mode = mode;
        model->channels[c].outputLevel = static_cast<int16_t>(outputLevel);
        model->channels[c].manualPower = static_cast<int16_t>(manualPower);
    }
    int ManualPower(int c) { return TDeviceState::TLocked(state)->channels[c].manualPower; }

    // The figure beside the slider, and what a screen reader hears with the slider.
    void ExpectLevelShown(int c, const char* text) {
        EXPECT_EQ(LevelFigure(c)->text(), text);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(Slider(c))->text(QAccessible::Description), text);
    }
};

// Whatever moves a slider, its figure follows: the tick for an Auto channel (clamped as the slider
// is), the user's drag and keys for a Manual one, the mode list, and the channel set-up after a
// refresh. The model and the queue get what the slider shows.
TEST_F(LiveFiguresTest, LevelFigureFollowsTheSliderHoweverItMoves) {
    for (int c = 0; c < ChannelCount; ++c) {
        ExpectLevelShown(c, "0 %");
    }

    SetChannel(0, cmAuto, 120);
    form.ShowReadings();
    ExpectLevelShown(0, "100 %");

    SetChannel(1, cmManual, 0, 10);
    Slider(1)->setEnabled(true);
    Slider(1)->setSliderDown(true); // a drag: the figure follows each position on the way
    Slider(1)->setSliderPosition(40);
    ExpectLevelShown(1, "40 %");
    Slider(1)->setSliderPosition(63);
    ExpectLevelShown(1, "63 %");
    Slider(1)->setSliderDown(false);
    EXPECT_EQ(queue.Contents(), (Pairs{{18, 63}})) << "the drag replaced its power command";
    EXPECT_EQ(ManualPower(1), 63);
    Slider(1)->setFocus();
    QTest::keyClick(Slider(1), Qt::Key_Right);
    ExpectLevelShown(1, "64 %");
    EXPECT_EQ(ManualPower(1), 64);

    SetChannel(2, cmAuto, 45);
    form.ShowReadings();
    ExpectLevelShown(2, "45 %");
    Find<QComboBox>("ComboBox7")->setCurrentIndex(cmEffect);
    emit Find<QComboBox>("ComboBox7")->activated(cmEffect);
    ExpectLevelShown(2, "0 %");

    // After a refresh the Manual sliders stand at the device's levels, and send them.
    queue.Clear();
    SetChannel(3, cmManual, 55, 5);
    form.ShowChannelSetup();
    ExpectLevelShown(1, "0 %");
    ExpectLevelShown(3, "55 %");
    EXPECT_EQ(queue.Contents(), (Pairs{{18, 0}, {20, 55}}));
}

// Each of the twelve temperature boxes keeps its reading as it was and has its unit just to its
// right, as a label that names the box, so that a screen reader can join the two.
TEST_F(LiveFiguresTest, TemperatureBoxesCarryTheirUnitBesideThem) {
    {
        TDeviceState::TLocked model(state);
        model->sensors[6].scaledTemp = 23.5f;
        model->channels[1].relevantTemp = 41.0f;
    }
    form.ShowReadings();
    std::vector<QLineEdit*> boxes;
    for (int n = 1; n <= 8; ++n) {
        boxes.push_back(Find<QLineEdit>(QString("Edit%1").arg(n)));
    }
    for (int n = 17; n <= 20; ++n) {
        boxes.push_back(Find<QLineEdit>(QString("Edit%1").arg(n)));
    }
    EXPECT_EQ(boxes[6]->text(), "23.5");
    EXPECT_EQ(boxes[9]->text(), "41.0");
    int units = 0;
    for (QLabel* label : form.findChildren<QLabel*>()) {
        auto* box = qobject_cast<QLineEdit*>(label->buddy());
        if (box == nullptr || std::find(boxes.begin(), boxes.end(), box) == boxes.end()) {
            continue;
        }
        SCOPED_TRACE(box->objectName().toStdString());
        ++units;
        EXPECT_EQ(label->text(), "°C");
        EXPECT_EQ(label->parentWidget(), box->parentWidget());
        EXPECT_GT(label->x(), box->geometry().right());
        EXPECT_LT(label->x(), box->geometry().right() + 6) << "just beside its box";
        EXPECT_EQ(label->y(), box->y());
        EXPECT_FALSE(label->text().isEmpty());
        const auto* reader = QAccessible::queryAccessibleInterface(box);
        ASSERT_FALSE(reader->relations(QAccessible::Label).isEmpty());
        EXPECT_EQ(reader->relations(QAccessible::Label).front().first->text(QAccessible::Name), "°C");
    }
    EXPECT_EQ(units, 12);
}

// A monitored fan shows its last speed reading at every tick; a fan whose speed is not monitored
// shows nothing. The figures grey while the device is away, as the temperatures do.
TEST_F(LiveFiguresTest, MonitoredFansShowTheirSpeedAtEveryTick) {
    const auto setFan = [this](int c, bool monitored, int rpm) {
        TDeviceState::TLocked model(state);
        model->channels[c].isNotMonitoringRPM = !monitored;
        model->channels[c].rpm = rpm;
    };
    setFan(0, true, 720);
    setFan(1, false, 900);
    setFan(2, true, 0);
    setFan(3, true, 1704);
    form.Timer1Timer();
    EXPECT_EQ(FanSpeed(0)->text(), "720 RPM");
    EXPECT_EQ(FanSpeed(1)->text(), "");
    EXPECT_EQ(FanSpeed(2)->text(), "0 RPM") << "a standing fan says so";
    EXPECT_EQ(FanSpeed(3)->text(), "1704 RPM");

    setFan(0, false, 720);
    setFan(1, true, 1150);
    form.Timer1Timer();
    EXPECT_EQ(FanSpeed(0)->text(), "");
    EXPECT_EQ(FanSpeed(1)->text(), "1150 RPM");
    EXPECT_TRUE(FanSpeed(1)->isEnabled());

    TDeviceState::TLocked(state)->linkState = TLinkState::Lost;
    form.Timer1Timer();
    EXPECT_FALSE(FanSpeed(1)->isEnabled());
    EXPECT_EQ(FanSpeed(1)->text(), "1150 RPM") << "the last reading stays, greyed";
}

// The new figures fit: no two controls of a panel overlap, each lies inside its panel, and each
// figure's widest text fits its label in the window's font.
TEST_F(LiveFiguresTest, FiguresFitBesideTheirControls) {
    int panels = 0;
    for (TPanelBox* panel : form.findChildren<TPanelBox*>()) {
        ++panels;
        std::vector<QWidget*> controls;
        for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!child->isHidden()) {
                controls.push_back(child);
            }
        }
        for (size_t i = 0; i < controls.size(); ++i) {
            const std::string name = controls[i]->objectName().toStdString();
            EXPECT_TRUE(panel->contentsRect().contains(controls[i]->geometry())) << name;
            for (size_t j = i + 1; j < controls.size(); ++j) {
                EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                    << name << " and " << controls[j]->objectName().toStdString();
            }
        }
    }
    EXPECT_EQ(panels, 3);
    for (const bool german : {false, true}) {
        if (german) {
            ASSERT_EQ(LoadTranslations(*qApp, QLocale(QLocale::German, QLocale::Germany)), "de");
        }
        const QString widestSpeed = FanSpeedText(true, WidestRpm);
        EXPECT_EQ(widestSpeed, german ? "9999 U/min" : "9999 RPM");
        for (int c = 0; c < ChannelCount; ++c) {
            const QFontMetrics metrics(LevelFigure(c)->font());
            EXPECT_LE(metrics.horizontalAdvance(PercentText(WidestPercent)), LevelFigure(c)->width());
            EXPECT_LE(metrics.horizontalAdvance(widestSpeed), FanSpeed(c)->width()) << german;
        }
    }
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        delete translator; // the other tests read English
    }
}

} // namespace
} // namespace kovarin::uitest
