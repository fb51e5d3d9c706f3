#pragma once

#include "device/Beeper.h"
#include "device/DeviceState.h"
#include "device/SerialPort.h"
#include "tests/shared/ServiceFakes.h"
#include "ui/UiServices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

namespace kovarin::uitest {

using test::TFakeBeeper;
using test::TFakeMessageSink;
using test::TFakeUrlOpener;
using test::WaitLimitMs;
using test::WaitUntil;

// Runs `action` inside the next modal dialog's event loop, then closes that dialog. Call it right
// before the click that opens the dialog.
inline void WhenModalShown(std::function<void(QWidget* modal)> action) {
    auto* poller = new QTimer(qApp);
    poller->setInterval(5);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(poller, &QTimer::timeout, poller, [poller, clock, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr && clock.elapsed() < WaitLimitMs) {
            return;
        }
        poller->stop();
        poller->deleteLater();
        if (modal == nullptr) {
            return;
        }
        action(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
    });
    poller->start();
}

// A serial port for the application tests. Only `devicePath` opens; it answers the probe like the
// device, answers request 61 with block 28 (every channel in Auto) unless told to keep the modes
// to itself, and stays silent otherwise (each read waits out its time-out unless the port closes).
// Every byte sent and the close are logged in order, from whichever thread.
class TFakeDevicePort final : public ISerialPort {
public:
    static constexpr int CloseMark = -1;

    explicit TFakeDevicePort(std::string devicePath) : devicePath(std::move(devicePath)) {}

    TOpenResult Open(const std::string& path) override {
        std::scoped_lock guard(lock);
        if (path != devicePath) {
            return TOpenResult::Absent;
        }
        open = true;
        return TOpenResult::Opened;
    }

    void SendByte(uint8_t value) override {
        std::scoped_lock guard(lock);
        if (!open) {
            bytesAfterClose.push_back(value); // the real link drops these
            return;
        }
        log.push_back(value);
        probeAnswerDue = value == 50;
        modesAnswerDue = value == 61 && answerModes;
    }

    int Read(uint8_t* buffer, int maxBytes, int timeoutMs) override {
        std::unique_lock guard(lock);
        if (open && probeAnswerDue && maxBytes >= 10) {
            probeAnswerDue = false;
            const uint8_t answer[10] = {18, 16, 0, 0, 0, 16, 0, 0, 0, 0};
            std::copy(std::begin(answer), std::end(answer), buffer);
            return 10;
        }
        if (open && modesAnswerDue && maxBytes >= 10) {
            modesAnswerDue = false;
            const uint8_t answer[10] = {28, 0, 0, 0, 0, cmAuto, cmAuto, cmAuto, cmAuto, 0};
            std::copy(std::begin(answer), std::end(answer), buffer);
            return 10;
        }
        closed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return !open; });
        return 0;
    }

    void RestoreAndClose() override {
        {
            std::scoped_lock guard(lock);
            if (open) {
                log.push_back(CloseMark);
            }
            open = false;
            ++closeCalls;
        }
        closed.notify_all();
    }

    // A device that never tells its modes (request 61 goes unanswered).
    void KeepModesToItself() {
        std::scoped_lock guard(lock);
        answerModes = false;
    }

    bool IsOpen() const override {
        std::scoped_lock guard(lock);
        return open;
    }

    std::vector<int> Log() const {
        std::scoped_lock guard(lock);
        return log;
    }
    std::vector<int> BytesAfterClose() const {
        std::scoped_lock guard(lock);
        return bytesAfterClose;
    }
    int CloseCalls() const {
        std::scoped_lock guard(lock);
        return closeCalls;
    }

private:
    const std::string devicePath;
    mutable std::mutex lock;
    std::condition_variable closed;
    bool open = false;
    bool probeAnswerDue = false;
    bool modesAnswerDue = false;
    bool answerModes = true;
    std::vector<int> log;
    std::vector<int> bytesAfterClose;
    int closeCalls = 0;
};

// A fresh directory for one test, removed with everything in it afterwards.
class TTempDir {
public:
    TTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kovarin-ui-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir = pattern;
    }
    ~TTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    std::string Path(const std::string& name) const { return (dir / name).string(); }

private:
    std::filesystem::path dir;
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace kovarin::uitest
