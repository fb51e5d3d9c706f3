// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop alarms of the real program against the emulator, with a fake notification service on
// the test's private bus: a sensor that climbs past the alarm temperature and back, then a fan that
// stalls and turns again. Each gives one notification when it starts and one when it clears, in place.

#include "BusTestSupport.h"
#include "services/Notifications.h"
#include "tests/support/ProcessHarness.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace kovarin::e2e {
namespace {

using test::ProgramProperty;

// One Notify call as the fake service recorded it.
struct TCall {
    uint id = 0;
    uint replacesId = 0;
    int urgency = -1;
    QString appName;
    QString appIcon;
    QString summary;
    QString body;
};

// The fake notification service on the test's bus, its calls in a file.
class TNotificationService {
public:
    // `fault`: "" answers, "error" answers with an error, "silent" never answers.
    explicit TNotificationService(const TTempDir& dir, const std::string& fault = "")
        : logPath(dir / "notify.log"), outPath(dir / "notify.out"),
          child(Arguments(logPath, fault), outPath, dir / "notify.err") {}
    ~TNotificationService() {
        child.Signal(SIGTERM);
        child.WaitForExit();
    }
    bool Ready() const {
        return WaitUntil([&] { return ReadFile(outPath) == "ready\n"; });
    }
    std::vector<TCall> Calls() const {
        std::vector<TCall> calls;
        std::istringstream lines(ReadFile(logPath));
        for (std::string line; std::getline(lines, line);) {
            const QStringList fields = QString::fromStdString(line).split(QLatin1Char('\t'));
            if (fields.size() == 7) {
                calls.push_back({fields[0].toUInt(), fields[1].toUInt(), fields[2].toInt(), fields[3],
                                 fields[4], fields[5], fields[6]});
            }
        }
        return calls;
    }

private:
    static std::vector<std::string> Arguments(const fs::path& log, const std::string& fault) {
        std::vector<std::string> arguments = {KOVARIN_FAKE_NOTIFICATIONS_PATH, log.string()};
        if (!fault.empty()) {
            arguments.push_back(fault);
        }
        return arguments;
    }

    fs::path logPath;
    fs::path outPath;
    TChild child;
};

std::string Describe(const std::vector<TCall>& calls) {
    std::string text;
    for (const TCall& call : calls) {
        text += "  [" + std::to_string(call.id) + " replaces " + std::to_string(call.replacesId) +
                ", urgency " + std::to_string(call.urgency) + "] " + call.summary.toStdString() + " | " +
                call.body.toStdString() + "\n";
    }
    return text;
}

TEST(AlarmEndToEnd, OverTemperatureAndStallReachTheDesktopWithTheirAllClears) {
    TTempDir dir;
    TNotificationService notifications(dir);
    ASSERT_TRUE(notifications.Ready());
    // Sensor 2 steers channel 2, whose factory alarm is at 55 °C with 2 °C of hysteresis: from 35 °C
    // at 5 °C a second to 80 °C and back, it is at or above 55 °C from about 4 s to 14 s.
    TEmulator device(dir, {"--no-pacing", "--heat", "2:5:80"});
    TProgram program(dir, PortsSection(device.Port()) +
                              "[Sensors]\nSensor description 1=Water & <air>\n"
                              "[Channels]\nFan description 0=Rear\nFan description 1=Pump <&> loop\n");
    const auto callsAre = [&](std::size_t count) { return notifications.Calls().size() >= count; };

    ASSERT_TRUE(WaitUntil([&] { return callsAre(2); }))
        << Describe(notifications.Calls()) << program.Stderr();
    std::vector<TCall> calls = notifications.Calls();
    ASSERT_EQ(calls.size(), 2u) << Describe(calls);
    const TCall& hot = calls[0];
    EXPECT_EQ(hot.appName, "Kovarin Controller");
    EXPECT_EQ(hot.appIcon, "kovarin-controller");
    EXPECT_EQ(hot.summary, "Over-temperature: Pump <&> loop");
    EXPECT_TRUE(hot.body.startsWith("Pump &lt;&amp;&gt; loop: sensor Water &amp; &lt;air&gt; reads "))
        << hot.body.toStdString();
    EXPECT_TRUE(hot.body.endsWith("the alarm is set at 55.0 °C.")) << hot.body.toStdString();
    EXPECT_EQ(hot.urgency, 2) << "critical";
    EXPECT_EQ(hot.replacesId, 0u);
    const TCall& cool = calls[1];
    EXPECT_EQ(cool.summary, "Temperature normal again: Pump <&> loop");
    EXPECT_EQ(cool.urgency, 1);
    EXPECT_EQ(cool.replacesId, hot.id) << "the all-clear takes the alarm's place";

    // The fan on channel 1 stops: an alarm after two rotation reports that say so.
    device.Signal(SIGUSR2);
    ASSERT_TRUE(WaitUntil([&] { return callsAre(3); }))
        << Describe(notifications.Calls()) << program.Stderr();
    EXPECT_EQ(ProgramProperty<QStringList>(QStringLiteral("Alarms")), QStringList{"stall:1"});
    EXPECT_FALSE(ProgramProperty<QList<bool>>(QStringLiteral("Rotating")).value(0, true));
    device.Signal(SIGUSR2);
    ASSERT_TRUE(WaitUntil([&] { return callsAre(4); }))
        << Describe(notifications.Calls()) << program.Stderr();
    calls = notifications.Calls();
    ASSERT_EQ(calls.size(), 4u) << Describe(calls);
    EXPECT_EQ(calls[2].summary, "Fan stalled: Rear");
    EXPECT_EQ(calls[2].urgency, 2);
    EXPECT_EQ(calls[2].replacesId, 0u) << "another alarm, another notification";
    EXPECT_EQ(calls[3].summary, "Fan turns again: Rear");
    EXPECT_EQ(calls[3].replacesId, calls[2].id);
    EXPECT_TRUE(WaitUntil([] { return ProgramProperty<QStringList>(QStringLiteral("Alarms")).isEmpty(); }));

    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0) << program.Stderr();
    EXPECT_EQ(program.Stderr().find("notification service"), std::string::npos) << program.Stderr();
}

// ---- The sender on its own, against services that fail ------------------------------------------------

// Runs the event loop until `condition` holds or the wait limit is over.
bool PumpUntil(const std::function<bool()>& condition) {
    return WaitUntil([&] {
        QCoreApplication::processEvents();
        // Outside a running event loop a deleteLater waits for this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return condition();
    });
}

// Captures what the process writes to stderr while it lives.
class TStderrCapture {
public:
    explicit TStderrCapture(const fs::path& path) : path(path) {
        std::fflush(stderr);
        saved = ::dup(2);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        ::close(file);
    }
    ~TStderrCapture() {
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
    }
    std::string Text() const {
        std::fflush(stderr);
        return ReadFile(path);
    }

private:
    fs::path path;
    int saved = -1;
};

TNotification Alarm() {
    return {QStringLiteral("Over-temperature: Pump"), QStringLiteral("Pump &amp; co"), true, 0};
}

TEST(NotificationSender, AnsweredCallGivesTheServicesIdAndItsFields) {
    TTempDir dir;
    TNotificationService service(dir);
    ASSERT_TRUE(service.Ready());
    TDBusNotificationSender sender;
    std::optional<uint32_t> shown;
    sender.Send(Alarm(), [&](uint32_t id) { shown = id; });
    sender.Send({QStringLiteral("Fan turns again: Pump"), QStringLiteral("ok"), false, 1}, {});
    ASSERT_TRUE(PumpUntil([&] { return shown.has_value() && service.Calls().size() == 2; }));
    EXPECT_EQ(*shown, 1u);
    const std::vector<TCall> calls = service.Calls();
    EXPECT_EQ(calls[0].body, "Pump &amp; co") << "sent as given: the desk escapes";
    EXPECT_EQ(calls[0].urgency, 2);
    EXPECT_EQ(calls[1].urgency, 1);
    EXPECT_EQ(calls[1].replacesId, 1u);
}

// No service, one that answers with an error, one that never answers: the sender returns at once,
// the callback never runs, and stderr gets one line however many notifications fail.
TEST(NotificationSender, FailuresBlockNothingAndAreToldOnce) {
    for (const std::string fault : {"none", "error", "silent"}) {
        SCOPED_TRACE(fault);
        TTempDir dir;
        std::optional<TNotificationService> service;
        if (fault != "none") {
            service.emplace(dir, fault);
            ASSERT_TRUE(service->Ready());
        }
        TStderrCapture captured(dir / "stderr");
        TDBusNotificationSender sender;
        int shown = 0;
        for (int k = 0; k < 3; ++k) {
            sender.Send(Alarm(), [&](uint32_t) { ++shown; });
        }
        // Each failure comes back on its own, the silent service's after the reply timeout; the
        // sender's watch of a call goes when the call has ended.
        ASSERT_TRUE(PumpUntil([&] {
            return captured.Text().find("No desktop notification service") != std::string::npos &&
                   sender.findChildren<QObject*>().isEmpty();
        })) << captured.Text();
        EXPECT_EQ(shown, 0);
        const std::string text = captured.Text();
        EXPECT_EQ(text.find("No desktop notification service"), text.rfind("No desktop notification service"))
            << text;
        if (service) {
            EXPECT_EQ(service->Calls().size(), 3u) << "each was tried";
        }
    }
}

} // namespace
} // namespace kovarin::e2e
