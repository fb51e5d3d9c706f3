// SPDX-License-Identifier: GPL-3.0-or-later
// The six dialogs' window titles and fixed texts, as the program's documentation words them.

#include "ui/MainWindow.h"
#include "ui/dialogs/AboutForm.h"
#include "ui/dialogs/ChannelDialog.h"
#include "ui/dialogs/EffectsForm.h"
#include "ui/dialogs/FanSetupForm.h"
#include "ui/dialogs/GeneralForm.h"
#include "ui/dialogs/SensorsForm.h"

#include "WindowHarness.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kovarin::uitest {
namespace {

// The text is compared as a whole, so its spacing counts, down to the space before the line break
// after "and". The adjacent literals are joined at compile time: a line ends in the memo just
// where a \n stands, and the break between two literals adds nothing.
const QString EffectsHelp =
    "Flicker : an attached lightsource will flicker randomly.The randomness is adjustable.\n"
    "Blink: an attached lightsource will blink regularly.The ON and OFF durations are adjustable.\n"
    "UpDown: an attached lightsource will light up and dimmer.The output power increments and decrements, "
    "and \n"
    "number of ticks between changes are adjustable.\n"
    "Note: Each \"clock tick\" is app. 20 mSec.";

// Every fixed text a dialog shows: labels, frame titles, buttons, boxes, items and read-only text.
std::vector<QString> TextsOf(const QWidget& dialog) {
    // findChildren searches the whole tree below the dialog, so texts inside its frames are found
    // too. The result is grouped by widget class, not by place on the screen; the test counts
    // texts and does not depend on their order.
    std::vector<QString> texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        texts.push_back(label->text());
    }
    for (const QGroupBox* group : dialog.findChildren<QGroupBox*>()) {
        texts.push_back(group->title());
    }
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        texts.push_back(button->text());
    }
    for (const QPlainTextEdit* memo : dialog.findChildren<QPlainTextEdit*>()) {
        texts.push_back(memo->toPlainText());
    }
    return texts;
}

// Repeats a per-channel or per-fan group of texts. Times(4, {"monitor RPM"}) yields four equal
// entries, which makes the test expect that text four times.
std::vector<QString> Times(int count, std::vector<QString> texts) {
    std::vector<QString> all;
    for (int i = 0; i < count; ++i) {
        all.insert(all.end(), texts.begin(), texts.end());
    }
    return all;
}

std::vector<QString> Join(std::initializer_list<std::vector<QString>> parts) {
    std::vector<QString> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

struct TDialogTextCase {
    const char* name;
    // A plain function pointer, which the captureless lambdas of the table convert to. The table
    // is built before a window exists, so a row can say which dialog it wants but must leave
    // fetching it to the running test.
    QDialog& (*dialog)(TForm1&);
    QString title;
    std::vector<QString> texts; // each as often as the dialog shows it
};

// GoogleTest finds this overload through the row's namespace and prints the name in its messages
// in place of the struct's contents.
void PrintTo(const TDialogTextCase& row, std::ostream* out) {
    *out << row.name;
}

// EffectsHelp is copied into a row here, so it has to stay defined above this table: constants of
// one source file are initialised from top to bottom.
const TDialogTextCase DialogTextCases[] = {
    {"ChannelDialog",
     [](TForm1& f) -> QDialog& {
         // The argument counts from 0 and the title from 1, so 2 gives "Adjusting channel 3".
         f.ChannelDialog().PrepareForChannel(2); // the title is set on opening
         return f.ChannelDialog();
     },
     "Adjusting channel 3",
     {"Response curve:", "Power:", "Temp.:", "Sensor for this channel:", "Current temperature:",
      "Activate alarm at:", "Hysteresis:", "&Save settings"}},
    {"SensorsForm",
     [](TForm1& f) -> QDialog& { return f.SensorsDialog(); },
     "Setup sensors",
     {"Description:", "Measured ", "temperature:", "Scaling factor:", "Resulting", "temperature:", "&Save"}},
    {"FanSetupForm", [](TForm1& f) -> QDialog& { return f.FansDialog(); }, "Setup fans",
     Join({{"Fan descriptions:", "Current feedback level:", "Max. RPM ",
            "Step limit:", "Stepup at feedback signal:", "Stepdown at missing signal:", "&Save"},
           Times(4, {"monitor RPM"})})},
    {"EffectsForm", [](TForm1& f) -> QDialog& { return f.EffectsDialog(); }, "Effects",
     Join({{"Channel 1 effect:", "Channel 2 effect:", "Channel 3 effect:", "Channel 4 effect:", "&Save",
            EffectsHelp},
           Times(4, {"Flicker", "Blink", "Up/Down", "Randomness:", "ON", "OFF", "Increment:", "every",
                     "ticks.", "Decrement:", "every", "ticks."})})},
    {"GeneralForm",
     [](TForm1& f) -> QDialog& { return f.GeneralDialog(); },
     "General settings",
     {"Visual alarm", "Audible alarm", "PWM Frequency", "Hide on load", "&Reset hardware", "&Save"}},
    {"AboutForm",
     [](TForm1& f) -> QDialog& { return f.AboutDialog(); },
     "About...",
     {"Unofficial Controller program for ", "Velmor", " Kovarins", "Made by ", "Kelwarrow", "and "}},
};

class DialogTextTest : public ::testing::TestWithParam<TDialogTextCase>, protected TWindowHarness {};

TEST_P(DialogTextTest, TitleAndFixedTexts) {
    const QDialog& dialog = GetParam().dialog(form);
    EXPECT_EQ(dialog.windowTitle(), GetParam().title);
    const std::vector<QString> shown = TextsOf(dialog);
    std::vector<QString> expected = GetParam().texts;
    // Sorting puts equal texts side by side, so one upper_bound finds the end of a run. "every"
    // stands twice in a group that the effects row repeats four times: its run is 8 long and the
    // dialog must show it 8 times. A text the dialog shows but the row does not list is not
    // reported.
    std::sort(expected.begin(), expected.end());
    for (auto text = expected.begin(); text != expected.end();) {
        const auto next = std::upper_bound(text, expected.end(), *text);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), *text), next - text)
            << '"' << text->toStdString() << '"';
        text = next;
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogTextTest, ::testing::ValuesIn(DialogTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kovarin::uitest
