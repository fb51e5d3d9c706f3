// SPDX-License-Identifier: GPL-3.0-or-later
// kovarin-screenshots: the pictures of the README, taken from the real program against the
// emulator. Run it on a display, usually a virtual one, at the scale to show:
//
//   xvfb-run -s "-screen 0 1920x1200x24" env QT_SCALE_FACTOR=2 build/bench/kovarin-screenshots
//       channel docs/channel-dialog-200.png
//
// `main FILE`: the main window; `channel FILE`: the channel dialog of channel 1, open over the
// running program; `curve FILE`: the same dialog on a channel that the probes steer as a software curve;
// `sensors`, `fans`, `effects`, `general`, `about`: the other dialogs. The texts are in the language of the
// environment (LANG=de_DE.UTF-8 for German). `history FILE`: the History window over 24 hours, with a day of
// the emulator's readings that the program records through its own path in a few seconds, and the cursor at
// 02:20, during the night's backup.

#include "bench/EmulatorDay.h"

#include "history/History.h"
#include "history/HistoryWindow.h"
#include "tests/support/Emulator.h"
#include "tests/support/TempDir.h"
#include "ui/MainWindow.h"
#include "ui/Translations.h"
#include "ui/WindowApplication.h"
#include "ui/dialogs/AboutForm.h"
#include "ui/dialogs/ChannelDialog.h"
#include "ui/dialogs/EffectsForm.h"
#include "ui/dialogs/FanSetupForm.h"
#include "ui/dialogs/GeneralForm.h"
#include "ui/dialogs/SensorsForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

namespace kovarin::bench {
namespace {

namespace fs = std::filesystem;

constexpr qint64 WaitLimitMs = 30000;
constexpr int SettleMs = 1500; // long enough for a few of the main window's ticks

void ProcessEventsUntil(const std::function<bool()>& condition, const char* what) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > WaitLimitMs) {
            throw std::runtime_error(std::string("timed out waiting for ") + what);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

void ProcessEventsFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The window as the display shows it; without a real display, as Qt renders it.
QPixmap Capture(QWidget& window) {
    if (QScreen* screen = window.screen(); screen != nullptr) {
        QPixmap shot = screen->grabWindow(window.winId());
        if (!shot.isNull()) {
            return shot;
        }
    }
    return window.grab();
}

void Save(const QPixmap& picture, const QString& path) {
    if (!picture.save(path)) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    std::printf("%s: %d x %d pixels at a device pixel ratio of %.2f\n", qPrintable(path), picture.width(),
                picture.height(), picture.devicePixelRatio());
}

// While a modal dialog runs its own loop, the picture is taken from a timer.
// `prepare` runs once the dialog shows, before the picture is taken.
void ShootDialog(TForm1& window, QDialog& dialog, const char* button, const QString& path,
                 const std::function<void(QDialog&)>& prepare = {}) {
    QString failure;
    QTimer::singleShot(0, &dialog, [&] {
        try {
            ProcessEventsUntil([&] { return dialog.isVisible(); }, "the dialog");
            if (prepare) {
                prepare(dialog);
            }
            ProcessEventsFor(SettleMs);
            Save(Capture(dialog), path);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        dialog.reject();
    });
    window.findChild<QPushButton*>(button)->click();
    if (!failure.isEmpty()) {
        throw std::runtime_error(failure.toStdString());
    }
}

// The names a user would have given the sensors and channels.
void NameThings(TDeviceState& state) {
    static constexpr std::array<const char*, SensorCount> Sensors{
        "CPU", "GPU", "Chipset", "Water in", "Water out", "Case front", "Case rear", "Room"};
    static constexpr std::array<const char*, ChannelCount> Channels{"CPU fan", "Radiator", "Case fans",
                                                                    "Pump"};
    TDeviceState::TLocked model(state);
    for (int s = 0; s < SensorCount; ++s) {
        model->sensors[s].name.Set(Sensors[s]);
    }
    for (int c = 0; c < ChannelCount; ++c) {
        model->channels[c].name.Set(Channels[c]);
    }
}

void ShootHistory(const QString& path) {
    constexpr int64_t Day = 86'400'000;
    TDeviceState state;
    NameThings(state);
    TMessageBoxSink messages;
    auto ownedClock = std::make_unique<TDayClock>();
    TDayClock& clock = *ownedClock;
    clock.wall = QDateTime::currentMSecsSinceEpoch() - Day;
    THistory history(state, messages, nullptr, std::move(ownedClock));
    TEmulatorDay day;
    day.startWallMs = clock.wall;
    day.withOutage = true;
    RecordDay(day, state, clock, history);

    history.Open();
    THistoryWindow& window = *history.Window();
    window.resize(1000, 560);
    window.findChild<QPushButton*>("Range24H")->click();
    ProcessEventsFor(SettleMs);

    // The cursor at the last 02:20 local time.
    THistoryPlot& plot = window.Plot();
    QDateTime at = QDateTime::fromMSecsSinceEpoch(clock.wall).toLocalTime();
    at.setTime(QTime(2, 20));
    if (at.toMSecsSinceEpoch() > clock.wall) {
        at = at.addDays(-1);
    }
    const QRect pane = THistoryPlotLayout::For(plot.size()).upper;
    const double fraction = 1.0 - static_cast<double>(clock.wall - at.toMSecsSinceEpoch()) / Day;
    const QPointF point(pane.left() + fraction * pane.width(), pane.center().y());
    QMouseEvent move(QEvent::MouseMove, point, plot.mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&plot, &move);
    ProcessEventsFor(200);
    Save(Capture(window), path);
}

int Run(const std::string& what, const QString& path) {
    if (what == "history") {
        ShootHistory(path);
        return 0;
    }
    test::TTempDir work("kovarin-screenshots");
    test::TEmulator sim(work, {});
    const fs::path settingsPath = work.Path("kovarin-controller.INI");
    std::ofstream settingsFile(settingsPath);
    settingsFile << "[Ports]\nCOM1=" << sim.Port() << "\n";
    if (what == "curve") {
        // Channel 1 steered by the first two probes, as after a save of the dialog.
        settingsFile
            << "[Channels]\nMode for channel 0=3\n[Software curve 1]\nInput 1=probe:1\nInput 2=probe:2\n"
               "Point 1=20:25\nPoint 2=30:45\nPoint 3=45:100\n";
    }
    settingsFile.close();

    TAppOptions options;
    options.settingsPath = settingsPath.string();
    TApplication application(std::move(options), RealParts());
    if (!application.FormCreate()) {
        return 1;
    }
    TForm1& window = application.MainWindow();
    ProcessEventsUntil([&] { return window.isVisible(); }, "the main window after the first refresh");
    ProcessEventsFor(SettleMs);

    if (what == "main") {
        Save(Capture(window), path);
    } else if (what == "channel") {
        ShootDialog(window, window.ChannelDialog(), "Button8", path);
    } else if (what == "curve") {
        ShootDialog(window, window.ChannelDialog(), "Button8", path, [](QDialog& dialog) {
            const auto* panel = dialog.findChild<TSoftwareCurvePanel*>();
            ProcessEventsUntil([&] { return panel != nullptr && panel->ListingDone(); },
                               "the computer's sensors");
            // The window's tick marks the mixed input once the curve has run a round.
            const auto* state = dialog.findChild<QLabel*>("SoftwareCurveState");
            ProcessEventsUntil([&] { return state->text().contains(QStringLiteral("°C")); },
                               "the curve's input");
        });
    } else if (what == "sensors") {
        ShootDialog(window, window.SensorsDialog(), "Button1", path);
    } else if (what == "fans") {
        ShootDialog(window, window.FansDialog(), "Button3", path);
    } else if (what == "effects") {
        ShootDialog(window, window.EffectsDialog(), "Button2", path);
    } else if (what == "general") {
        ShootDialog(window, window.GeneralDialog(), "Button4", path);
    } else if (what == "about") {
        ShootDialog(window, window.AboutDialog(), "BitBtn1", path);
    }
    window.close();
    return 0;
}

} // namespace
} // namespace kovarin::bench

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kovarin::LoadTranslations(app); // the language of the environment, as the program does
    const QStringList args = QCoreApplication::arguments();
    const QStringList windows{"main",    "channel", "curve", "sensors", "fans",
                              "effects", "general", "about", "history"};
    if (args.size() != 3 || !windows.contains(args[1])) {
        std::fprintf(stderr, "Usage: kovarin-screenshots %s FILE.png\n", qPrintable(windows.join('|')));
        return 2;
    }
    try {
        return kovarin::bench::Run(args[1].toStdString(), args[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kovarin-screenshots: %s\n", error.what());
        return 1;
    }
}
