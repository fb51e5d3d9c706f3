// SPDX-License-Identifier: GPL-3.0-or-later
// Every save a window makes puts the same bytes on the wire whether the window runs as the client of
// `kovarin-controller --service` or in the controller's own process. Each case starts the real
// service against one emulator and a controller in this process against another, both from the same
// settings file, drives the same operation through the bus face and through the in-process face
// (the calls the dialogs and the main window make), and compares the commands each emulator
// received for it, and the settings file each side kept.

#include "BusTestSupport.h"
#include "ClientEndToEnd.h"
#include "client/BusFace.h"
#include "client/ServiceLink.h"
#include "core/Controller.h"
#include "core/InProcessFace.h"
#include "device/Protocol.h"
#include "device/SerialLink.h"
#include "tests/support/CountingBeeper.h"
#include "tests/support/DialogSaves.h"
#include "tests/support/ProcessHarness.h"
#include "tests/support/ServiceFakes.h"

#include <QDBusConnection>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace kovarin::e2e {
namespace {

// Generous: a reset and its full refresh on a busy machine take a while; the wait only guards
// against a hang.
constexpr int SettleLimitMs = 60'000;

// Processes events (the bus face's replies, the in-process controller's timers and worker posts)
// until `condition` holds; false when the limit ran out.
bool RunUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > SettleLimitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// One thing the device heard: a command with its argument byte, or a request (and the probe, the
// reset and the alarms) on its own.
struct TWireItem {
    int code = 0;
    int argument = -1;
    bool operator==(const TWireItem&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TWireItem& item) {
    out << item.code;
    if (item.argument >= 0) {
        out << ':' << item.argument;
    }
    return out;
}

bool TakesNoArgument(int code) {
    return IsReadCommand(code) || code == cmdResetHardware ||
           (code >= cmdVisualAlarmOn && code <= cmdAudibleAlarmOff);
}

// The bytes as items, read from the first byte on so that an argument is never taken for a code; a
// command whose argument has not arrived yet is left out.
std::vector<TWireItem> Items(const std::vector<int>& bytes) {
    std::vector<TWireItem> items;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        if (TakesNoArgument(bytes[k])) {
            items.push_back({bytes[k]});
        } else if (k + 1 < bytes.size()) {
            items.push_back({bytes[k], bytes[k + 1]});
            ++k;
        }
    }
    return items;
}

// The periodic refresh asks for these whatever was saved, as often as time allows; the save's own
// traffic is everything else.
bool Periodic(const TWireItem& item) {
    return item.argument < 0 &&
           std::find(PeriodicRefresh.begin(), PeriodicRefresh.end(), item.code) != PeriodicRefresh.end();
}

// The request that closes each periodic group.
const int GroupEnd = PeriodicRefresh.back();

// What the device heard after the first `mark` items, without the periodic requests.
std::vector<TWireItem> TrafficSince(const TEmulator& device, std::size_t mark) {
    const std::vector<TWireItem> items = Items(device.Received());
    std::vector<TWireItem> traffic;
    for (std::size_t k = mark; k < items.size(); ++k) {
        if (!Periodic(items[k])) {
            traffic.push_back(items[k]);
        }
    }
    return traffic;
}

// Whether the device has heard two whole periodic groups since the last item after `mark` that
// was not periodic: whatever the save queued has gone out by then, since the worker sends its queued
// commands before it asks for the next group.
bool QuietSince(const TEmulator& device, std::size_t mark) {
    const std::vector<TWireItem> items = Items(device.Received());
    std::size_t from = std::min(mark, items.size());
    for (std::size_t k = from; k < items.size(); ++k) {
        if (!Periodic(items[k])) {
            from = k + 1;
        }
    }
    return std::count(items.begin() + static_cast<long>(from), items.end(), TWireItem{GroupEnd}) >= 2;
}

// ---- The saves ------------------------------------------------------------------------------------------

struct TSaveCase {
    const char* name;
    // Returns whether the face took it; an operation that returns nothing says true.
    std::function<bool(IControllerFace&)> save;
    bool reachesTheWire = true;
};

std::ostream& operator<<(std::ostream& out, const TSaveCase& row) {
    return out << row.name;
}

// Steered by the device's third probe rather than the host's sensors, which differ from one
// moment to the next; flat across all the probe's slow drift can reach, since each emulator drifts
// on its own and both must come to the same power.
TSoftwareCurve CurveSave() {
    TSoftwareCurve curve;
    curve.inputs = {ProbeInputId(3)};
    curve.points = {{5, 20}, {10, 55}, {110, 55}, {120, 100}};
    curve.hysteresis = 3;
    curve.failsafe = {false, 80};
    return curve;
}

const std::vector<TSaveCase>& Saves() {
    static const std::vector<TSaveCase> saves{
        {"ChannelDialog",
         [](IControllerFace& f) {
             const bool saved = f.SaveChannelSettings(1, test::ChannelSave());
             f.RestoreChannelSetup(); // what the main window does after the dialog's save
             return saved;
         }},
        {"ChannelSoftwareCurve", [](IControllerFace& f) { return f.SaveSoftwareCurve(2, CurveSave()).Ok(); }},
        {"SensorsDialog",
         [](IControllerFace& f) { return f.SaveSensors(test::SensorSave(/*eighthScaleFactor=*/97), {}); }},
        {"FanSetupDialog", [](IControllerFace& f) { return f.SaveFanSetup(test::FanSave(40, 9, 2), {}); }},
        {"GeneralDialog",
         [](IControllerFace& f) {
             return f.SaveGeneralSettings({true, true, 250, true}, {});
         }},
        // The effects are the program's: while no channel runs one, neither the live edits nor the
        // save have anything to tell the device.
        {"EffectsDialog",
         [](IControllerFace& f) {
             f.ChooseEffectKinds({2, -1, 1, 0});
             return f.SetEffectRandomness(2, 40) &&
                    f.SetEffectSetting(&TEffectData::ticksHigh, {9, 8, 7, 6}) && f.SaveEffects({});
         },
         false},
        // As the General dialog resets: the backup profile first, then the reset and its refresh.
        {"ResetHardware",
         [](IControllerFace& f) {
             const TResetBackup backup = f.Profiles()->ResetWithBackup();
             return backup.saved.Ok() && backup.refusal == TChangeRefusal::None;
         }},
        {"ModeChange", [](IControllerFace& f) { return f.SetMode(0, cmManual); }},
        {"PowerMove", [](IControllerFace& f) { return f.SetMode(3, cmManual) && f.MovePowerControl(3, 77); }},
    };
    return saves;
}

// ---- The two sides --------------------------------------------------------------------------------------

// The settings both controllers start from, apart from the port each is given: one channel in
// Manual, so that the start-up sends something of its own before the save.
std::string SharedSettings(const std::string& port) {
    return PortsSection(port) + "[Channels]\n" + ModeLine(1, cmManual);
}

// A settings file without the line of the one port in which the two sides differ.
std::string WithoutPort(const std::string& settings) {
    std::istringstream lines(settings);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("COM1=")) {
            kept += line + '\n';
        }
    }
    return kept;
}

class ClientSaveParity : public ::testing::TestWithParam<TSaveCase> {
protected:
    ClientSaveParity() {
        fs::create_directories(windowHome);
        WriteFile(windowHome / SettingsName, SharedSettings(windowDevice.Port()));
        StartService();
        StartController();
    }
    ~ClientSaveParity() override {
        face.reset();
        link.reset();
        QDBusConnection::disconnectFromBus(ClientName);
        if (service) {
            service->Process().Signal(SIGTERM);
            EXPECT_EQ(service->Process().WaitForExit(), 0) << service->Stderr();
        }
    }

    void StartService() {
        service.emplace(dir, SharedSettings(serviceDevice.Port()), ServiceStart(dir));
        serviceUp = ServiceReady();
        link.emplace(QDBusConnection::connectToBus(QDBusConnection::SessionBus, ClientName));
        face.emplace(*link);
        link->Probe();
    }

    void StartController() {
        TControllerOptions options;
        options.settingsPath = (windowHome / SettingsName).string();
        TControllerParts parts;
        parts.port = std::make_unique<TSerialLink>();
        parts.clock = std::make_unique<TSteadyClock>();
        parts.beeper = std::make_unique<test::TCountingBeeper>();
        parts.messages = std::make_unique<test::TFakeMessageSink>();
        controller = std::make_unique<TController>(std::move(options), std::move(parts));
        controllerUp = controller->Start();
        inProcess = std::make_unique<TInProcessFace>(*controller);
    }

    // Both faces see a device read in full, and neither device hears anything but the periodic
    // refresh any more.
    bool BothSettled() {
        return RunUntil([&] {
            return face->Reach() == TFaceReach::Present && face->RefreshDone() && inProcess->RefreshDone() &&
                   QuietSince(serviceDevice, 0) && QuietSince(windowDevice, 0);
        });
    }

    // Runs `save` through `through` and returns what `device` heard for it.
    std::vector<TWireItem> Run(IControllerFace& through, const TEmulator& device, bool& taken) {
        const std::size_t mark = Items(device.Received()).size();
        taken = GetParam().save(through);
        EXPECT_TRUE(RunUntil([&] { return QuietSince(device, mark); })) << "the device never went quiet";
        return TrafficSince(device, mark);
    }

    const QString ClientName = QStringLiteral("parity-client");
    TTempDir dir;
    const fs::path windowHome = dir / "window";
    TEmulator serviceDevice{dir, {"--no-pacing"}, "service-sim"};
    TEmulator windowDevice{dir, {"--no-pacing"}, "window-sim"};
    std::optional<TProgram> service;
    std::optional<TServiceLink> link;
    std::optional<TBusFace> face;
    std::unique_ptr<TController> controller;
    std::unique_ptr<TInProcessFace> inProcess;
    bool serviceUp = false;
    bool controllerUp = false;
};

TEST_P(ClientSaveParity, PutsTheBytesOfTheSameSaveInOneProcess) {
    ASSERT_TRUE(serviceUp) << service->Stderr();
    ASSERT_TRUE(controllerUp);
    ASSERT_TRUE(BothSettled()) << "service: " << testing::PrintToString(TrafficSince(serviceDevice, 0))
                               << "\nin one process: "
                               << testing::PrintToString(TrafficSince(windowDevice, 0));

    bool takenOverTheBus = false;
    bool takenInOneProcess = false;
    const std::vector<TWireItem> overTheBus = Run(*face, serviceDevice, takenOverTheBus);
    const std::vector<TWireItem> inOneProcess = Run(*inProcess, windowDevice, takenInOneProcess);

    EXPECT_TRUE(takenInOneProcess) << "the save itself is refused";
    EXPECT_EQ(takenOverTheBus, takenInOneProcess);
    EXPECT_EQ(overTheBus, inOneProcess);
    EXPECT_EQ(!inOneProcess.empty(), GetParam().reachesTheWire) << testing::PrintToString(inOneProcess);
    EXPECT_EQ(WithoutPort(service->Settings()), WithoutPort(ReadFile(windowHome / SettingsName)))
        << "the settings file keeps the same";
}

INSTANTIATE_TEST_SUITE_P(Table, ClientSaveParity, ::testing::ValuesIn(Saves()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kovarin::e2e
