// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader finds in each window: every control that takes the keyboard's focus has a
// name, no two in a window share one, the names follow the user's names, and the two plots are
// described in words.

#include "history/History.h"
#include "history/HistoryWindow.h"
#include "ui/MainWindow.h"
#include "ui/dialogs/AboutForm.h"
#include "ui/dialogs/ChannelDialog.h"
#include "ui/dialogs/EffectsForm.h"
#include "ui/dialogs/FanSetupForm.h"
#include "ui/dialogs/GeneralForm.h"
#include "ui/dialogs/SensorsForm.h"

#include "WindowHarness.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kovarin::uitest {
namespace {

// One control as the accessibility tree shows it.
struct TAccessibleControl {
    QString name;
    QString description;
    QAccessible::Role role;
    QAccessible::State state;
    QObject* object;
};

void Walk(QAccessibleInterface* node, std::vector<TAccessibleControl>& found) {
    if (node == nullptr || !node->isValid()) {
        return;
    }
    QString name = node->text(QAccessible::Name);
    if (node->role() == QAccessible::ComboBox) {
        // On Linux a list box's own name is its current item; a screen reader names it by its label.
        const auto labels = node->relations(QAccessible::Label);
        name = labels.isEmpty() ? QString() : labels.front().first->text(QAccessible::Name);
    }
    found.push_back(
        {name, node->text(QAccessible::Description), node->role(), node->state(), node->object()});
    // A list box's popup and a spin box's text field are parts of their control, which carries the
    // name; a screen reader reads them as one.
    if (node->role() == QAccessible::ComboBox || node->role() == QAccessible::SpinBox) {
        return;
    }
    for (int i = 0; i < node->childCount(); ++i) {
        Walk(node->child(i), found);
    }
}

std::vector<TAccessibleControl> AccessibleTree(QObject& root) {
    std::vector<TAccessibleControl> found;
    Walk(QAccessible::queryAccessibleInterface(&root), found);
    return found;
}

std::string Describe(const TAccessibleControl& control) {
    return (control.object != nullptr ? control.object->objectName() : QString("?")).toStdString() + " (" +
           (control.object != nullptr ? control.object->metaObject()->className() : "") + ")";
}

struct TWindowCase {
    const char* name;
    QObject& (*window)(TForm1&);
};

void PrintTo(const TWindowCase& row, std::ostream* out) {
    *out << row.name;
}

const TWindowCase WindowCases[] = {
    {"MainWindow", [](TForm1& f) -> QObject& { return f; }},
    {"TrayMenu", [](TForm1& f) -> QObject& { return *f.findChild<QMenu*>("PopupMenu1"); }},
    {"ChannelDialog", [](TForm1& f) -> QObject& { return f.ChannelDialog(); }},
    // The same dialog steering by the computer's sensors: the software curve's page.
    {"ChannelDialogOnSensors",
     [](TForm1& f) -> QObject& {
         TForm3& dialog = f.ChannelDialog();
         dialog.PrepareForChannel(0);
         dialog.findChild<QComboBox*>("SteerBy")->setCurrentIndex(
             static_cast<int>(TForm3::TSteerBy::HostSensors));
         return dialog;
     }},
    {"SensorsForm", [](TForm1& f) -> QObject& { return f.SensorsDialog(); }},
    {"FanSetupForm", [](TForm1& f) -> QObject& { return f.FansDialog(); }},
    {"EffectsForm", [](TForm1& f) -> QObject& { return f.EffectsDialog(); }},
    {"GeneralForm", [](TForm1& f) -> QObject& { return f.GeneralDialog(); }},
    {"AboutForm", [](TForm1& f) -> QObject& { return f.AboutDialog(); }},
    {"HistoryWindow",
     [](TForm1& f) -> QObject& {
         f.History().Open();
         return *f.History().Window();
     }},
};

class AccessibilityTest : public ::testing::Test, protected TWindowHarness {
protected:
    AccessibilityTest() {
        for (int k = 0; k < SensorCount; ++k) {
            TDeviceState::TLocked(state)->sensors[k].name.Set(k == 2 ? "GPU" : "");
        }
        {
            TDeviceState::TLocked model(state);
            model->channels[0].name.Set("CPU");
            model->channels[1].name.Set("CPU"); // the same name twice: the numbers keep them apart
            model->channels[0].sensorIndex = 3;
        }
    }
};

class AccessibleWindowTest : public AccessibilityTest, public ::testing::WithParamInterface<TWindowCase> {};

// Every control the keyboard can reach (and every menu item) has a name of its own in its window.
TEST_P(AccessibleWindowTest, EveryFocusableControlHasItsOwnName) {
    form.ShowNames();
    const std::vector<TAccessibleControl> tree = AccessibleTree(GetParam().window(form));
    std::map<QString, std::vector<std::string>> uses;
    int named = 0;
    for (const TAccessibleControl& control : tree) {
        const bool reachable = control.state.focusable || control.role == QAccessible::MenuItem;
        if (!reachable || control.role == QAccessible::Separator) {
            continue;
        }
        EXPECT_FALSE(control.name.trimmed().isEmpty()) << Describe(control);
        uses[control.name].push_back(Describe(control));
        ++named;
    }
    EXPECT_GT(named, 3);
    for (const auto& [name, controls] : uses) {
        EXPECT_EQ(controls.size(), 1u)
            << '"' << name.toStdString() << "\" for " << controls.front() << " and " << controls.back();
    }
    // A box the user cannot change says so.
    for (const TAccessibleControl& control : tree) {
        if (const auto* box = qobject_cast<QLineEdit*>(control.object); box != nullptr && box->isReadOnly()) {
            EXPECT_TRUE(control.state.readOnly) << Describe(control);
        }
    }
}

// Over AT-SPI a spin box's text field is an object of its own, which the keyboard reaches: it reads
// the spin box's name too.
TEST_P(AccessibleWindowTest, SpinBoxFieldsReadTheirSpinBoxsName) {
    form.ShowNames();
    for (QSpinBox* spinner : GetParam().window(form).findChildren<QSpinBox*>()) {
        const QString name = QAccessible::queryAccessibleInterface(spinner)->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << spinner->objectName().toStdString();
        QLineEdit* field = spinner->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), name)
            << spinner->objectName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, AccessibleWindowTest, ::testing::ValuesIn(WindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

QString NameOf(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

QString DescriptionOf(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
}

// The main window's rows are named after the channels and sensors as the user named them, and
// follow a new name.
TEST_F(AccessibilityTest, MainWindowNamesFollowTheUsersNames) {
    const auto slider = [this](int n) { return form.findChild<QSlider*>(QString("TrackBar%1").arg(n)); };
    const auto box = [this](const char* name) {
        for (QLineEdit* edit : form.findChildren<QLineEdit*>(name)) {
            if (edit->window() == &form) {
                return edit;
            }
        }
        return static_cast<QLineEdit*>(nullptr);
    };
    EXPECT_EQ(NameOf(slider(1)), "Channel 1 output level");
    form.ShowNames();
    EXPECT_EQ(NameOf(slider(1)), "Channel 1 (CPU) output level");
    EXPECT_EQ(NameOf(slider(2)), "Channel 2 (CPU) output level");
    EXPECT_EQ(NameOf(slider(3)), "Channel 3 output level");
    EXPECT_EQ(NameOf(box("Edit3")), "Sensor 3 (GPU) temperature");
    EXPECT_EQ(NameOf(box("Edit4")), "Sensor 4 temperature");
    TDeviceState::TLocked(state)->channels[2].name.Set("Pump");
    form.ShowNames();
    EXPECT_EQ(NameOf(slider(3)), "Channel 3 (Pump) output level");
    EXPECT_EQ(NameOf(box("Edit19")), "Channel 3 (Pump) temperature");
}

// The grey of the reading boxes while the link is down, in words.
TEST_F(AccessibilityTest, GreyedReadingsSayWhy) {
    QLineEdit* reading = nullptr;
    for (QLineEdit* edit : form.findChildren<QLineEdit*>("Edit1")) {
        if (edit->window() == &form) {
            reading = edit;
        }
    }
    ASSERT_NE(reading, nullptr);
    const std::pair<TLinkState, const char*> cases[] = {
        {TLinkState::NotResponding, "not responding"},
        {TLinkState::Lost, "disconnected"},
    };
    for (const auto& [linkState, words] : cases) {
        {
            TDeviceState::TLocked model(state);
            model->linkState = linkState;
        }
        form.ShowLinkState();
        EXPECT_FALSE(reading->isEnabled());
        EXPECT_TRUE(DescriptionOf(reading).contains(words)) << DescriptionOf(reading).toStdString();
    }
    {
        TDeviceState::TLocked model(state);
        model->linkState = TLinkState::Connected;
    }
    form.ShowLinkState();
    EXPECT_FALSE(DescriptionOf(reading).contains("not current"));
}

// The response curve in words: its points, and whether it can be saved.
TEST_F(AccessibilityTest, CurveGraphIsDescribedInWords) {
    {
        TDeviceState::TLocked model(state);
        TChannelData& channel = model->channels[1];
        channel.curveTemp = {0, 20, 30, 40, 50, 60};
        channel.curvePower = {0, 20, 40, 60, 80, 90};
        channel.tempMax = 70;
        channel.tempWarn = 80;
        channel.hysteresis = 5;
    }
    TForm3& dialog = form.ChannelDialog();
    ASSERT_TRUE(dialog.PrepareForChannel(1));
    QWidget* graph = dialog.findChild<QWidget*>("Image1");
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(NameOf(graph), "Response curve");
    const QString described = DescriptionOf(graph);
    EXPECT_TRUE(described.contains("point 4: 40 °C, 60 %")) << described.toStdString();
    EXPECT_TRUE(described.contains("point 7: 70 °C, 100 %")) << described.toStdString();
    EXPECT_FALSE(described.contains("not valid"));

    auto* power = dialog.findChild<QLineEdit*>("Edit5");
    power->setText("85");
    EXPECT_TRUE(DescriptionOf(graph).contains("point 5: 50 °C, 85 %"));
    power->setText("95"); // above point 6's 90: out of order
    EXPECT_TRUE(DescriptionOf(graph).contains("not valid"));

    // The red field says in words why it is red.
    auto* alarm = dialog.findChild<QLineEdit*>("Edit16");
    power->setText("85");
    alarm->setText("200");
    EXPECT_FALSE(DescriptionOf(alarm).isEmpty());
    alarm->setText("80");
    EXPECT_TRUE(DescriptionOf(alarm).isEmpty());
}

// The history plot in words: the range and latest value of each shown line with data, and no word
// of a hidden one.
TEST_F(AccessibilityTest, HistoryPlotIsDescribedInWords) {
    {
        TDeviceState::TLocked model(state);
        model->linkState = TLinkState::Connected;
        model->sensors[2].scaledTemp = 30.5f;
        model->channels[0].outputLevel = 40;
    }
    form.History().Record();
    form.History().Open();
    THistoryWindow& window = *form.History().Window();
    window.Refresh();
    THistoryPlot& plot = window.Plot();
    EXPECT_FALSE(NameOf(&plot).isEmpty());
    EXPECT_TRUE(DescriptionOf(&plot).contains("GPU: 30.5 °C to 30.5 °C, latest 30.5 °C"))
        << DescriptionOf(&plot).toStdString();
    EXPECT_TRUE(DescriptionOf(&plot).contains("CPU: 40 % to 40 %, latest 40 %"));
    plot.SetSeriesShown(2, false);
    EXPECT_FALSE(DescriptionOf(&plot).contains("GPU"));
    window.close();
}

// Over several columns: the lowest and highest of all, and the last column's last value.
TEST(HistoryDescription, RangeAndLatestOverTheColumns) {
    THistoryEnvelope envelope;
    envelope.columns.resize(3);
    envelope.columns[0].present = true;
    envelope.columns[0].min[0] = 31.5f;
    envelope.columns[0].max[0] = 42.0f;
    envelope.columns[0].last[0] = 41.0f;
    // column 1: nothing recorded
    envelope.columns[2].present = true;
    envelope.columns[2].min[0] = 35.0f;
    envelope.columns[2].max[0] = 40.5f;
    envelope.columns[2].last[0] = 40.5f;
    std::array<bool, HistorySeriesCount> shown{};
    shown[0] = true;
    std::array<QString, HistorySeriesCount> names;
    names[0] = "CPU";
    EXPECT_EQ(DescribeHistory(envelope, shown, names), "CPU: 31.5 °C to 42.0 °C, latest 40.5 °C.");
    names[0].clear();
    EXPECT_EQ(DescribeHistory(envelope, shown, names), "Sensor 1: 31.5 °C to 42.0 °C, latest 40.5 °C.");
    shown[0] = false;
    EXPECT_EQ(DescribeHistory(envelope, shown, names), "No data in this range.");
}

} // namespace
} // namespace kovarin::uitest
