// SPDX-License-Identifier: GPL-3.0-or-later
// The software curve's panel, offscreen: it lists the inputs off the user-interface thread, fills
// its fields from a curve, refuses what cannot run with the reason, and saves through the
// operation into the settings file and the queue.

#include "ui/dialogs/SoftwareCurvePanel.h"

#include "device/Protocol.h"
#include "settings/SoftwareCurveSettings.h"
#include "ui/Translations.h"
#include "ui/dialogs/DialogSupport.h"

#include "tests/support/FakeProfileCurves.h"
#include "tests/support/QueueDrain.h"
#include "tests/support/TempDir.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace kovarin {
namespace {

// Open() gets these two directly, so they take rows 0 and 1 of the list. Each entry holds an id, a
// device, a sensor name, an optional value and the reason a value is absent.
std::vector<TCurveInputChoice> Probes() {
    return {{"probe:1", "Kovarin", "Radiator", 31.5, ""}, {"probe:2", "Kovarin", "Case", 28.0, ""}};
}

// The panel's reader returns these, which fill rows 2 and 3. The second has no value, so its row
// shows the reason in place of a temperature.
std::vector<TCurveInputChoice> Host() {
    return {{"hwmon:k10temp/Tctl", "k10temp", "Tctl", 45.0, ""},
            {"hwmon:amdgpu/edge", "amdgpu", "edge", std::nullopt, "suspended"}};
}

// The third input is offered by neither Probes() nor Host(), so it exercises the row for a sensor
// the curve names but nobody lists. The failsafe, the mix and the 2.5 hysteresis let the tests
// tell loaded fields from defaults.
TSoftwareCurve Opened() {
    TSoftwareCurve curve;
    curve.inputs = {"probe:2", "hwmon:k10temp/Tctl", "hwmon:nvme/Composite"};
    curve.mix = TCurveMix::Average;
    curve.points = {{35, 20}, {50, 45}, {75, 100}};
    curve.hysteresis = 2.5;
    curve.failsafe = {false, 85};
    return curve;
}

class SoftwareCurvePanelTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the panel already exists here, but no test has
    // opened it yet.
    SoftwareCurvePanelTest() { TDeviceState::TLocked(state)->refreshStage = TRefreshStage::Done; }

    // The lookup goes by object name and widget type through the whole panel, so renaming a widget
    // in the panel breaks these tests.
    template <typename T> T& Find(const char* name) {
        T* widget = panel.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    // Opens the panel on `curve` against the real operation, and waits for the list.
    void OpenAndList(const std::optional<TSoftwareCurve>& curve) {
        // The spy has to exist before Open(), because it records only what is emitted after its
        // construction.
        QSignalSpy listedSpy(&panel, &TSoftwareCurvePanel::inputsListed);
        panel.Open(curve, Probes(), [this](const TSoftwareCurve& saved) {
            // Counted before the operation runs, so a save that the operation refuses counts too.
            ++saves;
            // The channel is an index from 0 here, while ReadSoftwareCurve() takes a number from
            // 1: what is saved with 1 is read back with 2.
            return SaveSoftwareCurve(curves, control, settings, 1, saved);
        });
        // The wait only guards against a hang: the list comes once the thread has read it.
        ASSERT_TRUE(listedSpy.wait(30'000));
    }
    QListWidgetItem& Item(int row) { return *Find<QListWidget>("SoftwareCurveInputs").item(row); }
    std::vector<TCommandPair> Drain() { return test::DrainQueue(queue); }

    // The order of these members matters. Each is built after the ones it refers to, and the panel
    // comes last, so it is destroyed first, while everything its callbacks use still exists.
    test::TTempDir dir;
    TDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    TIniFile settings{dir.Path("kovarin-controller.INI")};
    test::TFakeProfileCurves curves{control};
    // Atomic because the reader lambda stores it on the listing thread while the test reads it on
    // its own.
    std::atomic<std::thread::id> listedOn{};
    int saves = 0;
    TSoftwareCurvePanel panel{[this] {
                                  listedOn = std::this_thread::get_id();
                                  return Host();
                              },
                              nullptr};
};

TEST_F(SoftwareCurvePanelTest, ListsEveryInputOffTheUiThreadWithItsValueAndTicksTheCurves) {
    OpenAndList(Opened());
    EXPECT_NE(listedOn.load(), std::this_thread::get_id()) << "the host's files are read off this thread";
    const QListWidget& list = Find<QListWidget>("SoftwareCurveInputs");
    ASSERT_EQ(list.count(), 5);
    // Expected rows in list order: the probes, the host's sensors, then the curve's input that
    // neither source offers. The tooltip carries the id that is saved.
    const struct {
        const char* text;
        const char* id;
        bool checked;
    } rows[] = {
        {"Kovarin / Radiator: 31.5 °C", "probe:1", false},
        {"Kovarin / Case: 28.0 °C", "probe:2", true},
        {"k10temp / Tctl: 45.0 °C", "hwmon:k10temp/Tctl", true},
        {"amdgpu / edge: no value (suspended)", "hwmon:amdgpu/edge", false},
        {"hwmon:nvme/Composite: not found now", "hwmon:nvme/Composite", true},
    };
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(Item(row).text().toStdString(), rows[row].text);
        EXPECT_EQ(Item(row).toolTip().toStdString(), rows[row].id);
        EXPECT_EQ(Item(row).checkState() == Qt::Checked, rows[row].checked) << rows[row].id;
    }
    EXPECT_EQ(Find<QSpinBox>("SoftwareCurvePointCount").value(), 3);
    // isVisibleTo() tells whether the field would show if the panel did, so no window has to be
    // open. Point fields are numbered from 1: with three points, field 3 shows and field 4 is
    // hidden.
    EXPECT_FALSE(Find<QSpinBox>("SoftwareCurveTemp4").isVisibleTo(&panel));
    EXPECT_TRUE(Find<QSpinBox>("SoftwareCurveTemp3").isVisibleTo(&panel));
    EXPECT_EQ(Find<QComboBox>("SoftwareCurveMix").currentIndex(), 1);
    EXPECT_EQ(Find<QDoubleSpinBox>("SoftwareCurveHysteresis").value(), 2.5);
    EXPECT_EQ(Find<QComboBox>("SoftwareCurveFailsafe").currentIndex(), 1);
    EXPECT_EQ(Find<QSpinBox>("SoftwareCurveFailsafePower").value(), 85);
    // The working copy keeps the list's order: the probes, then the host's sensors.
    TSoftwareCurve expected = Opened();
    expected.inputs = {"probe:2", "hwmon:k10temp/Tctl", "hwmon:nvme/Composite"};
    // The sensor that was not found stays in the working curve, so opening and saving a curve does
    // not drop it.
    EXPECT_EQ(panel.WorkingCurve(), expected);
    EXPECT_TRUE(Find<QPushButton>("SoftwareCurveSave").isEnabled());
}

TEST_F(SoftwareCurvePanelTest, WhatCannotRunIsRefusedWithTheReason) {
    struct TCase {
        const char* name;
        std::function<void()> spoil;
        const char* reason;
    };
    // Each case spoils one thing in a valid curve. Temperatures must rise strictly: setting point
    // 2 to 35 only equals point 1 and is already refused. Power may stay level but not fall: 40 at
    // point 3 is below the 45 at point 2. A hysteresis of 2.3 is not a multiple of 0.5.
    const TCase cases[] = {
        {"NoInput",
         [&] {
             // All five rows are cleared, including the sensor that was not found, since a single
             // tick left would still count as an input.
             for (int row = 0; row < 5; ++row) {
                 Item(row).setCheckState(Qt::Unchecked);
             }
         },
         "Choose at least one input."},
        {"PointsOutOfOrder", [&] { Find<QSpinBox>("SoftwareCurveTemp2").setValue(35); },
         "Point 2: the temperature must be above the point before."},
        {"FallingPower", [&] { Find<QSpinBox>("SoftwareCurvePower3").setValue(40); },
         "Point 3: the power must not fall below the point before."},
        {"ANewPointBelowTheLast", [&] { Find<QSpinBox>("SoftwareCurvePointCount").setValue(4); },
         "Point 4: the temperature must be above the point before."},
        {"QuarterDegrees", [&] { Find<QDoubleSpinBox>("SoftwareCurveHysteresis").setValue(2.3); },
         "The hysteresis goes in half degrees."},
    };
    for (const TCase& c : cases) {
        // Opening again refills every field and so undoes the previous case's edit; the same panel
        // serves all cases.
        OpenAndList(Opened());
        c.spoil();
        EXPECT_EQ(panel.Problem().toStdString(), c.reason) << c.name;
        EXPECT_EQ(Find<QLabel>("SoftwareCurveProblem").text().toStdString(), c.reason) << c.name;
        EXPECT_FALSE(Find<QPushButton>("SoftwareCurveSave").isEnabled()) << c.name;
        // A disabled button ignores the click. The counter is not reset between cases, so 0 means
        // that none so far reached the save callback.
        QTest::mouseClick(&Find<QPushButton>("SoftwareCurveSave"), Qt::LeftButton);
        EXPECT_EQ(saves, 0) << c.name;
    }
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(ReadSoftwareCurve(settings.Snapshot(), 2).curve, std::nullopt);
}

TEST_F(SoftwareCurvePanelTest, SaveWritesTheSectionAndSwitchesTheChannelToCurve) {
    OpenAndList(Opened());
    // Inputs are saved in row order, not in the order of ticking, so probe:1 comes first in the
    // expected curve.
    Item(0).setCheckState(Qt::Checked); // probe:1 as well
    Find<QSpinBox>("SoftwareCurvePower1").setValue(25);
    Find<QComboBox>("SoftwareCurveFailsafe").setCurrentIndex(0);
    QSignalSpy savedSpy(&panel, &TSoftwareCurvePanel::saved);
    QTest::mouseClick(&Find<QPushButton>("SoftwareCurveSave"), Qt::LeftButton);
    // Checked without waiting: the click runs the save and emits the signal before it returns.
    EXPECT_EQ(savedSpy.count(), 1);
    TSoftwareCurve expected = Opened();
    expected.inputs = {"probe:1", "probe:2", "hwmon:k10temp/Tctl", "hwmon:nvme/Composite"};
    expected.points[0].percent = 25;
    expected.failsafe = {}; // auto
    EXPECT_EQ(ReadSoftwareCurve(settings.Snapshot(), 2).curve, expected);
    EXPECT_EQ(curves.curves[1], expected);
    // Channel index 1 is bit 1 of the mask, 1 << 1 = 2. It is the only command queued; the curve
    // itself goes to the settings and to the profile curves.
    EXPECT_EQ(Drain(), (std::vector<TCommandPair>{{cmdSetManualMask, 2}}));
    EXPECT_EQ(TDeviceState::TReadLocked(state)->channels[1].mode, cmCurve);
}

TEST_F(SoftwareCurvePanelTest, ARefusedSaveShowsWhyAndChangesNothing) {
    OpenAndList(std::nullopt);
    EXPECT_EQ(panel.WorkingCurve().inputs, std::vector<std::string>{"probe:1"}) << "a new curve's default";
    // The link is lost only after listing. The curve itself is valid, so the click gets through to
    // the operation, and the refusal comes from there and not from the panel's own check.
    TDeviceState::TLocked(state)->linkState = TLinkState::Lost;
    QSignalSpy savedSpy(&panel, &TSoftwareCurvePanel::saved);
    QTest::mouseClick(&Find<QPushButton>("SoftwareCurveSave"), Qt::LeftButton);
    EXPECT_EQ(savedSpy.count(), 0);
    EXPECT_EQ(Find<QLabel>("SoftwareCurveProblem").text(), RefusalText(TChangeRefusal::Disconnected));
    EXPECT_EQ(ReadSoftwareCurve(settings.Snapshot(), 2).curve, std::nullopt);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(SoftwareCurvePanelTest, EveryControlHasAnAccessibleName) {
    OpenAndList(Opened());
    // findChildren() also returns hidden widgets, so the fields of unused points need names as
    // well. Each message prints the other name, to identify the widget that fails.
    for (QWidget* widget : panel.findChildren<QWidget*>()) {
        if (qobject_cast<QSpinBox*>(widget) || qobject_cast<QComboBox*>(widget) ||
            qobject_cast<QListWidget*>(widget) || qobject_cast<QPushButton*>(widget)) {
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
            EXPECT_FALSE(widget->objectName().isEmpty()) << widget->accessibleName().toStdString();
        }
    }
}

TEST_F(SoftwareCurvePanelTest, ReadsInGermanBuiltAfterTheTranslationLoads) {
    ASSERT_EQ(LoadTranslations(*qApp, QLocale(QLocale::German, QLocale::Germany)), "de");
    // The fixture's panel was built before the translation loaded, so this test needs one of its
    // own. It never saves, hence the empty callback below.
    TSoftwareCurvePanel german([] { return Host(); }, nullptr);
    QSignalSpy listedSpy(&german, &TSoftwareCurvePanel::inputsListed);
    german.Open(Opened(), Probes(), {});
    ASSERT_TRUE(listedSpy.wait(30'000));
    const QListWidget& list = *german.findChild<QListWidget*>("SoftwareCurveInputs");
    // The reason in brackets comes from the reader as it is and stays untranslated; only the
    // panel's own words change.
    EXPECT_EQ(list.item(3)->text().toStdString(), "amdgpu / edge: kein Wert (suspended)");
    EXPECT_EQ(list.item(4)->text().toStdString(), "hwmon:nvme/Composite: derzeit nicht gefunden");
    EXPECT_EQ(german.findChild<QPushButton*>("SoftwareCurveSave")->text().toStdString(), "&Kurve speichern");
    german.findChild<QSpinBox*>("SoftwareCurvePower3")->setValue(40);
    EXPECT_EQ(german.Problem().toStdString(),
              "Punkt 3: Die Leistung darf nicht unter die des vorigen Punkts fallen.");
    // The loaded translators are children of the application, and deleting a QTranslator also
    // uninstalls it. The loop runs over a separate list, so deleting inside it does not disturb
    // the iteration.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        delete translator; // the other tests read English
    }
}

} // namespace
} // namespace kovarin
