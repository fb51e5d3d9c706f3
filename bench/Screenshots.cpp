// kovarin-screenshots: the pictures of the README, taken from the real program against the
// emulator. Run it on a display, usually a virtual one, at the scale to show:
//
//   xvfb-run -s "-screen 0 1920x1200x24" env QT_SCALE_FACTOR=2 build/bench/kovarin-screenshots
//       channel docs/channel-dialog-200.png
//
// `channel FILE`: the channel dialog of channel 1, open over the running program.

#include "bench/SimProcess.h"

#include "ui/Application.h"
#include "ui/MainWindow.h"
#include "ui/dialogs/Form3.h"

#include <QApplication>
#include <QElapsedTimer>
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
#include <stdexcept>
#include <string>

namespace kovarin::bench {
namespace {

namespace fs = std::filesystem;

constexpr qint64 WaitLimitMs = 30000;
constexpr int SettleMs = 1500; // long enough for a few of the main window's ticks

// A directory for the settings file, removed afterwards.
class TWorkDir {
public:
    TWorkDir() {
        std::string pattern = (fs::temp_directory_path() / "kovarin-screenshots-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary directory");
        }
        dir = pattern;
    }
    ~TWorkDir() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path Path(const char* name) const { return dir / name; }

private:
    fs::path dir;
};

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

// While the modal channel dialog runs its own loop, the picture is taken from a timer.
void ShootChannelDialog(TForm1& window, const QString& path) {
    TForm3& dialog = window.ChannelDialog();
    QString failure;
    QTimer::singleShot(0, &dialog, [&] {
        try {
            ProcessEventsUntil([&] { return dialog.isVisible(); }, "the channel dialog");
            ProcessEventsFor(SettleMs);
            Save(Capture(dialog), path);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        dialog.reject();
    });
    window.findChild<QPushButton*>("Button8")->click();
    if (!failure.isEmpty()) {
        throw std::runtime_error(failure.toStdString());
    }
}

int Run(const std::string& what, const QString& path) {
    TSimProcess sim(KOVARIN_SIM_PATH, {});
    TWorkDir work;
    const fs::path settingsPath = work.Path("kovarin-controller.INI");
    std::ofstream(settingsPath) << "[Ports]\nCOM1=" << sim.TerminalPath() << "\n";

    TAppOptions options;
    options.settingsPath = settingsPath.string();
    TApplication application(std::move(options), RealParts());
    if (!application.FormCreate()) {
        return 1;
    }
    TForm1& window = application.MainWindow();
    ProcessEventsUntil([&] { return window.isVisible(); }, "the main window after the first refresh");
    ProcessEventsFor(SettleMs);

    if (what == "channel") {
        ShootChannelDialog(window, path);
    }
    window.close();
    return 0;
}

} // namespace
} // namespace kovarin::bench

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 || args[1] != "channel") {
        std::fprintf(stderr, "Usage: kovarin-screenshots channel FILE.png\n");
        return 2;
    }
    try {
        return kovarin::bench::Run(args[1].toStdString(), args[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kovarin-screenshots: %s\n", error.what());
        return 1;
    }
}
