// SPDX-License-Identifier: GPL-3.0-or-later
// The channel dialog's "Steer by", offscreen, over the real in-process face, the curve driver (with
// a fake sensor reader) and a settings file of its own: which choice a channel opens on, that the
// device's curve keeps the dialog as it was, and that the computer's sensors save through the face,
// refuse with the reason and mark the mixed input on the graph as it moves.

#include "core/CurveDriver.h"
#include "core/InProcessFace.h"
#include "device/Protocol.h"
#include "settings/SoftwareCurveSettings.h"
#include "ui/dialogs/ChannelDialog.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/SoftwareCurveGraph.h"

#include "tests/support/EventWait.h"
#include "tests/support/FakeCurveSensors.h"
#include "tests/support/ReadDevice.h"
#include "tests/support/ServiceFakes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kovarin {
namespace {

constexpr const char* Cpu = "hwmon:k10temp/Tctl";
const QColor Yellow(255, 255, 0);
const QColor Blue(0, 0, 255);

TSoftwareCurve CpuCurve() {
    TSoftwareCurve curve;
    curve.inputs = {Cpu};
    curve.points = {{40, 20}, {60, 50}, {80, 100}};
    return curve;
}

// The host's sensors as the picker lists them, without reading /sys.
std::vector<TCurveInputChoice> HostInputs() {
    return {{Cpu, "k10temp", "Tctl", 47.5, ""}};
}

class ChannelSteerBy : public ::testing::Test {
protected:
    ChannelSteerBy() {
        TDeviceState::TLocked model(state);
        for (int k = 0; k < SensorCount; ++k) {
            model->sensors[k].name.Set("Sensor " + std::to_string(k + 1));
            model->sensors[k].scaledTemp = 20.0f + k;
        }
        // A device curve that the dialog can save as it stands.
        for (TChannelData& channel : model->channels) {
            channel.curveTemp = {0, 20, 30, 40, 50, 60};
            channel.curvePower = {0, 20, 40, 60, 80, 90};
            channel.tempMax = 70;
            channel.tempWarn = 80;
            channel.hysteresis = 5;
            channel.sensorIndex = 3;
        }
    }

    // The channel steered by the CPU's curve, as after a save of it; what that queued is dropped.
    void SteerByCpu(int channelIndex) {
        ASSERT_TRUE(curves.SetCurve(channelIndex, CpuCurve()));
        ASSERT_TRUE(control.SetMode(channelIndex, cmCurve));
        curves.OnBeat(control.TakeSnapshot());
        ASSERT_NE(sensors, nullptr) << "a Curve channel starts the reader";
        queue.Clear();
    }
    // One round of the reader and the evaluation after it, then the main window's tick.
    void Round(double celsius) {
        sensors->NextRound(Cpu, ReadingOfCelsius(celsius));
        curves.Evaluate();
        form.LiveRefresh();
    }
    void Open(int channelIndex) { ASSERT_TRUE(form.PrepareForChannel(channelIndex)); }
    void Choose(TForm3::TSteerBy choice) {
        Find<QComboBox>("SteerBy").setCurrentIndex(static_cast<int>(choice));
    }
    TSoftwareCurvePanel& Panel() { return Find<TSoftwareCurvePanel>("SoftwareCurvePanel"); }
    void WaitForTheInputs() {
        ASSERT_TRUE(test::WaitUntil([&] { return Panel().ListingDone(); })) << "the inputs were never listed";
    }
    void ClickSaveCurve() { QTest::mouseClick(&Find<QPushButton>("SoftwareCurveSave"), Qt::LeftButton); }

    template <typename T> T& Find(const char* name) {
        T* widget = form.findChild<T*>(name);
        if (widget == nullptr) {
            throw std::runtime_error(std::string("no widget ") + name);
        }
        return *widget;
    }
    // Whether the yellow line stands at `celsius` on the graph's picture, over the 80 % row, which
    // the test's curves never cross there.
    bool MarkedAt(double celsius) {
        const QImage& image = form.SoftwareCurveImage();
        return image.pixelColor(SoftwareGraphX(celsius), SoftwareGraphY(80)) == Yellow;
    }

    test::TReadDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    test::TTempDir dir;
    TIniFile settings{dir.Path("kovarin-controller.INI")};
    test::TFakeCurveSensors* sensors = nullptr;
    int sensorsAlive = 0;
    TCurveDriver curves{control, test::FakeCurveSensorsFactory(sensors, sensorsAlive)};
    TInProcessFace face{
        TInProcessParts{state, control, settings, nullptr, nullptr, nullptr, nullptr, &curves}};
    test::TCountingBeeper beeper;
    test::TFakeUrlOpener urls;
    test::TFakeMessageSink messages;
    TUiContext context{face, beeper, urls, messages};
    TForm3 form{context, nullptr, [] { return HostInputs(); }};
};

// Each opening chooses anew: a channel the computer's sensors steer, or one with a curve for them,
// opens on the second choice with its curve in the panel; any other on the device's curve.
TEST_F(ChannelSteerBy, OpensOnTheChoiceThatSteersTheChannel) {
    ASSERT_TRUE(control.SetMode(1, cmManual));
    SteerByCpu(2);
    ASSERT_TRUE(curves.SetCurve(3, CpuCurve())); // a curve, the channel left in Auto
    const struct {
        int channelIndex;
        TForm3::TSteerBy choice;
    } cases[] = {
        {0, TForm3::TSteerBy::DeviceCurve}, {2, TForm3::TSteerBy::HostSensors},
        {1, TForm3::TSteerBy::DeviceCurve}, {3, TForm3::TSteerBy::HostSensors},
        {0, TForm3::TSteerBy::DeviceCurve},
    };
    for (const auto& c : cases) {
        Open(c.channelIndex);
        const bool host = c.choice == TForm3::TSteerBy::HostSensors;
        EXPECT_EQ(form.SteeredBy(), c.choice) << "channel " << c.channelIndex + 1;
        EXPECT_EQ(Find<QWidget>("GroupBox1").isVisibleTo(&form), !host) << "channel " << c.channelIndex + 1;
        EXPECT_EQ(Find<QWidget>("Panel1").isVisibleTo(&form), !host) << "channel " << c.channelIndex + 1;
        if (host) {
            EXPECT_TRUE(Find<QWidget>("SoftwareCurvePage").isVisibleTo(&form));
            EXPECT_EQ(Panel().WorkingCurve().points, CpuCurve().points) << "channel " << c.channelIndex + 1;
        } else {
            EXPECT_EQ(form.size(), QSize(372, 462)) << "channel " << c.channelIndex + 1;
        }
    }
    EXPECT_TRUE(queue.Contents().empty()) << "opening sends nothing";
}

// The device's curve is the dialog as it was: until the other choice is made, its page does not
// exist; once it has shown, going back leaves every control where it stood.
TEST_F(ChannelSteerBy, TheDeviceCurveKeepsTheDialogAsItWas) {
    Open(0);
    EXPECT_EQ(form.findChild<QWidget*>("SoftwareCurvePage"), nullptr);
    std::map<QString, QRect> before;
    for (const QWidget* widget : form.findChildren<QWidget*>()) {
        if (!widget->objectName().isEmpty()) {
            before[widget->objectName()] = widget->geometry();
        }
    }
    Choose(TForm3::TSteerBy::HostSensors);
    EXPECT_FALSE(Find<QWidget>("GroupBox1").isVisibleTo(&form));
    EXPECT_GT(form.height(), 462) << "the panel and its graph need more room";
    EXPECT_EQ(Find<QComboBox>("SteerBy").geometry(), before.at("SteerBy")) << "the choice stays put";

    Choose(TForm3::TSteerBy::DeviceCurve);
    EXPECT_EQ(form.size(), QSize(372, 462));
    EXPECT_FALSE(Find<QWidget>("SoftwareCurvePage").isVisibleTo(&form));
    for (const auto& [name, geometry] : before) {
        EXPECT_EQ(Find<QWidget>(name.toUtf8().constData()).geometry(), geometry) << name.toStdString();
    }
    EXPECT_TRUE(Find<QWidget>("GroupBox1").isVisibleTo(&form));
    EXPECT_TRUE(Find<QWidget>("Panel1").isVisibleTo(&form));
}

TEST_F(ChannelSteerBy, SavingThePanelSwitchesTheChannelToCurve) {
    int setupsShown = 0;
    form.SetShowChannelSetup([&] {
        ++setupsShown;
        EXPECT_EQ(face.Overview().readings.modes[1], cmCurve) << "the main window shows the channel in Curve";
    });
    Open(1);
    Choose(TForm3::TSteerBy::HostSensors);
    WaitForTheInputs();
    QListWidget& inputs = Find<QListWidget>("SoftwareCurveInputs");
    // The device's probes first, by name and scaled temperature, then the host's sensors.
    ASSERT_EQ(inputs.count(), SensorCount + 1);
    EXPECT_EQ(inputs.item(2)->text().toStdString(), "Kovarin / Sensor 3: 22.0 °C");
    EXPECT_EQ(inputs.item(SensorCount)->text().toStdString(), "k10temp / Tctl: 47.5 °C");
    inputs.item(SensorCount)->setCheckState(Qt::Checked);
    inputs.item(0)->setCheckState(Qt::Unchecked); // a new curve's probe 1

    ClickSaveCurve();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(setupsShown, 1);
    EXPECT_EQ(queue.Contents(), (std::vector<TCommandPair>{{cmdSetManualMask, 2}}));
    EXPECT_EQ(control.Overview().readings.modes[1], cmCurve);
    const std::optional<TSoftwareCurve> saved = face.SoftwareCurve(1);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->inputs, std::vector<std::string>{Cpu});
    EXPECT_EQ(ReadSoftwareCurve(settings.Snapshot(), 2).curve, saved);
}

TEST_F(ChannelSteerBy, ARefusedSaveShowsWhyAndChangesNothing) {
    int setupsShown = 0;
    form.SetShowChannelSetup([&] { ++setupsShown; });
    Open(1);
    Choose(TForm3::TSteerBy::HostSensors);
    WaitForTheInputs();
    TDeviceState::TLocked(state)->linkState = TLinkState::Lost;
    ClickSaveCurve();
    EXPECT_EQ(Find<QLabel>("SoftwareCurveProblem").text(), RefusalText(TChangeRefusal::Disconnected));
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(setupsShown, 0);
    EXPECT_TRUE(queue.Contents().empty());
    EXPECT_EQ(control.Overview().readings.modes[1], cmAuto);
    EXPECT_EQ(face.SoftwareCurve(1), std::nullopt);
    EXPECT_EQ(ReadSoftwareCurve(settings.Snapshot(), 2).curve, std::nullopt);
}

// On the sensors' page Tab comes to "Steer by", then walks the page as it reads: the inputs, the
// number of points, the temperatures' row, the powers' row, the mix, the hysteresis, the failsafe and
// the save (the failsafe's power is greyed with "auto"), and round again.
TEST_F(ChannelSteerBy, TabWalksTheSensorsPageAsItReads) {
    Open(1);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(test::WaitUntil([&] { return QApplication::activeWindow() == &form; }));
    Choose(TForm3::TSteerBy::HostSensors);
    WaitForTheInputs();
    Find<QComboBox>("SteerBy").setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::WaitUntil([&] { return Find<QComboBox>("SteerBy").hasFocus(); }));
    const std::vector<std::string> expected = {"SoftwareCurveInputs",
                                               "SoftwareCurvePointCount",
                                               "SoftwareCurveTemp1",
                                               "SoftwareCurveTemp2",
                                               "SoftwareCurvePower1",
                                               "SoftwareCurvePower2",
                                               "SoftwareCurveMix",
                                               "SoftwareCurveHysteresis",
                                               "SoftwareCurveFailsafe",
                                               "SoftwareCurveSave",
                                               "SteerBy"};
    std::vector<std::string> walked;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // A spin box's text field takes the focus for its box.
        while (focused != nullptr && focused->objectName().isEmpty()) {
            focused = focused->parentWidget();
        }
        walked.push_back(focused != nullptr ? focused->objectName().toStdString() : "nothing");
    }
    EXPECT_EQ(walked, expected);
}

// As the device curve's "Save settings": while the device takes no change, "Save curve" is greyed
// and the line says why; it comes back by itself.
TEST_F(ChannelSteerBy, SaveCurveFollowsTheDevice) {
    Open(1);
    Choose(TForm3::TSteerBy::HostSensors);
    WaitForTheInputs();
    QPushButton& save = Find<QPushButton>("SoftwareCurveSave");
    ASSERT_TRUE(save.isEnabled());
    const struct {
        TLinkState link;
        bool enabled;
        QString line;
    } steps[] = {
        {TLinkState::Lost, false, RefusalText(TChangeRefusal::Disconnected)},
        {TLinkState::Connected, true, QString()},
    };
    for (const auto& step : steps) {
        TDeviceState::TLocked(state)->linkState = step.link;
        form.ShowDeviceReadiness(); // as the main window does when the link changes
        EXPECT_EQ(save.isEnabled(), step.enabled);
        EXPECT_EQ(Find<QLabel>("SoftwareCurveProblem").text(), step.line);
    }
    // A problem of the fields comes first: it is what the user can put right.
    TDeviceState::TLocked(state)->linkState = TLinkState::Lost;
    form.ShowDeviceReadiness();
    Find<QListWidget>("SoftwareCurveInputs").item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(Find<QLabel>("SoftwareCurveProblem").text().toStdString(), "Choose at least one input.");
    EXPECT_TRUE(queue.Contents().empty());
}

// The yellow line follows the curve's mixed input at each tick; the line under the graph says what
// the curve does.
TEST_F(ChannelSteerBy, TheMarkFollowsTheMixedInput) {
    SteerByCpu(2);
    Open(2);
    form.LiveRefresh();
    EXPECT_FALSE(MarkedAt(40)) << "no reading yet, no mark";
    EXPECT_EQ(Find<QLabel>("SoftwareCurveState").text(), "The curve steers the channel.")
        << "before its first round";

    Round(40);
    EXPECT_TRUE(MarkedAt(40));
    EXPECT_EQ(Find<QLabel>("SoftwareCurveState").text(),
              "The curve steers the channel; its inputs read 40.0 °C.");
    Round(63.5);
    EXPECT_TRUE(MarkedAt(63.5));
    EXPECT_FALSE(MarkedAt(40));
    EXPECT_NE(Find<QLabel>("SoftwareCurveGraph").accessibleDescription().indexOf("63.5 °C"), -1);

    for (int i = 0; i < FailAfterInvalid; ++i) {
        sensors->NextRound(Cpu, InvalidReading("read error: EIO"));
        curves.Evaluate();
    }
    form.LiveRefresh();
    EXPECT_EQ(Find<QLabel>("SoftwareCurveState").text(),
              "An input has failed: the channel runs its failsafe.");
}

// Saved under the device's curve, a channel that the computer's sensors steered follows the
// device again; its software curve stays for a later switch back.
TEST_F(ChannelSteerBy, TheDeviceCurvesSaveTakesACurveChannelBackToAuto) {
    SteerByCpu(2);
    Open(2);
    Choose(TForm3::TSteerBy::DeviceCurve);
    ASSERT_TRUE(form.CurveValid());
    QTest::mouseClick(&Find<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(control.Overview().readings.modes[2], cmAuto);
    EXPECT_EQ(face.SoftwareCurve(2), CpuCurve());
    const std::vector<TCommandPair> queued = queue.Contents();
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued.front(), (TCommandPair{static_cast<int16_t>(TempWarnCommand(3)), HalfDegrees(80)}));
}

// ---- The picture ---------------------------------------------------------------------------------

TEST(SoftwareCurveGraph, ShowsTheValidCurvesPointsAndTheMixedInput) {
    const std::vector<TCurvePoint> points = {{40, 20}, {80, 100}};
    const struct {
        const char* name;
        bool valid;
        std::optional<double> mixed;
    } cases[] = {
        {"ValidWithInput", true, 55.0}, {"ValidWithout", true, std::nullopt}, {"Invalid", false, 55.0}};
    for (const auto& c : cases) {
        const QImage image = DrawSoftwareCurve(points, c.valid, c.mixed);
        EXPECT_EQ(image.size(), QSize(SoftwareGraphWidth, SoftwareGraphHeight)) << c.name;
        for (const TCurvePoint& point : points) {
            EXPECT_EQ(image.pixelColor(SoftwareGraphX(point.celsius), SoftwareGraphY(point.percent)) == Blue,
                      c.valid)
                << c.name << " at " << point.celsius << " °C";
        }
        EXPECT_EQ(image.pixelColor(SoftwareGraphX(55), SoftwareGraphY(90)) == Yellow, c.mixed.has_value())
            << c.name;
        EXPECT_EQ(image, DrawSoftwareCurve(points, c.valid, c.mixed))
            << c.name << ": the same input, the same pixels";
    }
    // Beyond the scale the line stands at its edge rather than off the picture.
    EXPECT_EQ(SoftwareGraphX(140), SoftwareGraphX(SoftwareGraphHighestCelsius));
    EXPECT_EQ(SoftwareGraphX(-5), SoftwareGraphX(0));
}

} // namespace
} // namespace kovarin
