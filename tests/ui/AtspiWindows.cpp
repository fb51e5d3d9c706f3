// SPDX-License-Identifier: GPL-3.0-or-later
// atspi_windows: shows the program's windows one after the other for the AT-SPI walk
// (tests/ui/atspi_walk.py), each opened the way the user opens it: the main window, the tray menu
// (without a tray host, shown as a popup of its own), the six dialogs through the main window's
// buttons, the channel dialog once more on its software curve's page, and the History window. The window's
// context menu is left out: it shares its items with the tray menu, and over AT-SPI Qt reports the focus of a
// shared item in the tray menu.
//
// On standard output it writes "shown NAME<TAB>TITLE" once a window is up, and waits for a line on
// standard input before it closes that window and opens the next; "done" after the last one. The
// model is one that has been read, with user names for a channel and a sensor, against fakes for
// the desktop and a settings file in a temporary folder.

#include "WindowHarness.h"

#include "history/History.h"
#include "history/HistoryWindow.h"
#include "settings/Autostart.h"
#include "ui/dialogs/ChannelDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace kovarin::uitest {
namespace {

struct TStep {
    const char* name;
    std::function<void()> open;
    std::function<QWidget*()> window; // the window that is up once `open` has done its work
    std::function<void()> close;
};

QPushButton& Button(TForm1& form, const char* name) {
    auto* button = form.findChild<QPushButton*>(name);
    if (button == nullptr) {
        std::fprintf(stderr, "atspi_windows: no button %s\n", name);
        std::exit(2);
    }
    return *button;
}

// A dialog opened by its button in the main window runs modally: the click comes from the event
// loop, and the dialog's own loop runs until `close` rejects it.
TStep DialogStep(TForm1& form, const char* name, const char* button) {
    return {name, [&form, button] { QTimer::singleShot(0, &Button(form, button), &QPushButton::click); },
            [] { return QApplication::activeModalWidget(); },
            [] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    dialog->reject();
                }
            }};
}

// The channel dialog steering by the computer's sensors: its software curve's page, which the dialog
// builds when that choice is first made. The choice is made inside the dialog's own loop.
TStep SensorsPageStep(TForm1& form) {
    TStep step = DialogStep(form, "ChannelDialogOnSensors", "Button8");
    step.open = [openDialog = step.open] {
        openDialog();
        QTimer::singleShot(0, [] {
            QWidget* dialog = QApplication::activeModalWidget();
            auto* steerBy = dialog != nullptr ? dialog->findChild<QComboBox*>("SteerBy") : nullptr;
            if (steerBy == nullptr) {
                std::fprintf(stderr, "atspi_windows: no channel dialog with a \"Steer by\" list\n");
                std::exit(2);
            }
            steerBy->setCurrentIndex(static_cast<int>(TForm3::TSteerBy::HostSensors));
        });
    };
    return step;
}

// A menu opened as from the keyboard, with its first item active: the focus brings a screen reader
// (and the walk) to a popup, which is no child of the application over AT-SPI.
TStep MenuStep(TForm1& form, const char* name, const char* menuName) {
    QMenu* menu = form.findChild<QMenu*>(menuName);
    if (menu == nullptr || menu->actions().isEmpty()) {
        std::fprintf(stderr, "atspi_windows: no menu %s with items\n", menuName);
        std::exit(2);
    }
    return {name,
            [menu, &form] {
                menu->popup(form.geometry().center());
                menu->setActiveAction(menu->actions().front());
            },
            [menu] { return menu; }, [menu] { menu->hide(); }};
}

std::vector<TStep> Steps(TForm1& form) {
    return {
        {"MainWindow", [&form] { form.show(); }, [&form] { return &form; }, [] {}},
        MenuStep(form, "TrayMenu", "PopupMenu1"),
        DialogStep(form, "ChannelDialog", "Button8"),
        SensorsPageStep(form),
        DialogStep(form, "SensorsForm", "Button1"),
        DialogStep(form, "FanSetupForm", "Button3"),
        DialogStep(form, "EffectsForm", "Button2"),
        DialogStep(form, "GeneralForm", "Button4"),
        DialogStep(form, "AboutForm", "BitBtn1"),
        {"HistoryWindow", [&form] { form.History().Open(); },
         [&form] { return static_cast<QWidget*>(form.History().Window()); },
         [&form] { form.History().Window()->close(); }},
    };
}

class TWalkDriver {
public:
    explicit TWalkDriver(TForm1& form) : steps(Steps(form)), input(STDIN_FILENO, QSocketNotifier::Read) {
        QObject::connect(&input, &QSocketNotifier::activated, [this] { NextLine(); });
        poller.setInterval(20);
        QObject::connect(&poller, &QTimer::timeout, [this] { AnnounceWhenShown(); });
    }

    void Start() { Open(0); }

private:
    void Open(size_t index) {
        current = index;
        if (current == steps.size()) {
            Say("done");
            QApplication::quit();
            return;
        }
        steps[current].open();
        poller.start();
    }

    // Told only once the window is on the screen and is the one the step opened.
    void AnnounceWhenShown() {
        QWidget* window = steps[current].window();
        if (window == nullptr || !window->isVisible()) {
            return;
        }
        poller.stop();
        Say(std::string("shown ") + steps[current].name + "\t" + window->windowTitle().toStdString());
    }

    void NextLine() {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QApplication::exit(3); // the walk went away
            return;
        }
        if (poller.isActive()) {
            return; // a line before the window was announced: nothing to close yet
        }
        steps[current].close();
        // The dialog's own loop ends first; the next window opens from the main loop.
        QTimer::singleShot(0, [this] { Open(current + 1); });
    }

    static void Say(const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    std::vector<TStep> steps;
    QSocketNotifier input;
    QTimer poller;
    size_t current = 0;
};

int Run(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("atspi_windows");
    TWindowHarness harness;
    {
        TDeviceState::TLocked model(harness.state);
        model->channels[0].name.Set("CPU");
        model->sensors[2].name.Set("GPU");
        model->channels[0].sensorIndex = 3;
        model->linkState = TLinkState::Connected;
    }
    // As the program starts: the autostart entry known (in the temporary folder), so that
    // "Start on login" is enabled in both menus.
    TAutostart autostart{harness.dir.Path("autostart/org.kovarin.Controller.desktop"),
                         "/usr/bin/kovarin-controller"};
    harness.face.UseAutostart(autostart);
    harness.form.UseAutostart();
    harness.form.ShowNames();
    harness.form.OnRefreshComplete(); // the buttons take clicks
    TWalkDriver driver(harness.form);
    QTimer::singleShot(0, [&driver] { driver.Start(); });
    return QApplication::exec();
}

} // namespace
} // namespace kovarin::uitest

int main(int argc, char** argv) {
    return kovarin::uitest::Run(argc, argv);
}
