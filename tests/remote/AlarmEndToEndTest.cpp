// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop alarms of the real program against the emulator, with a fake notification service on
// the test's private bus: a sensor that climbs past the alarm temperature and back, then a fan that
// stalls and turns again. Each gives one notification when it starts and one when it clears, in place.

#include "EndToEndBus.h"
#include "tests/support/ProcessHarness.h"
#include "services/Notifications.h"
#include "settings/NotificationIds.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace kovarin::e2e {
namespace {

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
    EXPECT_TRUE(hot.body.startsWith("Pump &lt;&amp;&gt; loop: Water &amp; &lt;air&gt; reads "))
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
    EXPECT_EQ(test::ProgramProperty<QStringList>(QStringLiteral("Alarms")), QStringList{"stall:1"});
    EXPECT_FALSE(test::ProgramProperty<QList<bool>>(QStringLiteral("Rotating")).value(0, true));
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
    EXPECT_TRUE(WaitUntil([] { return test::ProgramProperty<QStringList>(QStringLiteral("Alarms")).isEmpty(); }));

    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0) << program.Stderr();
    EXPECT_EQ(program.Stderr().find("notification service"), std::string::npos) << program.Stderr();
}

// The client run to its end: its exit status and stderr.
std::pair<std::optional<int>, std::string> RunClient(const TTempDir& dir,
                                                     const std::vector<std::string>& arguments,
                                                     const std::vector<std::string>& environment) {
    std::vector<std::string> args = {(dir / ProgramName).string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    TChild client(args, dir / "client.out", dir / "client.err", environment);
    const std::optional<int> exit = client.WaitForExit();
    return {exit, ReadFile(dir / "client.err")};
}

// The program's own folders in the test's directory: its profiles, and the runtime directory that
// keeps the ids of its notifications (the user's alone, as the login makes it).
TProgramStart OwnFolders(const TTempDir& dir) {
    fs::create_directory(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    TProgramStart start;
    start.environment = {"XDG_CONFIG_HOME=" + (dir / "config").string(),
                         "XDG_RUNTIME_DIR=" + (dir / "runtime").string()};
    return start;
}

// An over-temperature that stops being watched, because a profile sets its alarm temperature to 0,
// is closed: the sensor is as hot as ever, and "Temperature normal again" would be a lie.
TEST(AlarmEndToEnd, AProfileWithoutTheAlarmClosesItWithoutAllClear) {
    TTempDir dir;
    TNotificationService notifications(dir);
    ASSERT_TRUE(notifications.Ready());
    // Channel 2 (sensor 2, alarm at 55 °C) is past its alarm from about 10 s to 35 s.
    TEmulator device(dir, {"--no-pacing", "--heat", "2:2:80"});
    const TProgramStart start = OwnFolders(dir);
    const std::vector<std::string>& environment = start.environment;
    TProgram program(dir, PortsSection(device.Port()), start);
    std::pair<std::optional<int>, std::string> save;
    ASSERT_TRUE(WaitUntil([&] {
        save = RunClient(dir, {"--save-profile", "Base"}, environment);
        return save.first == 0;
    })) << save.second
        << program.Stderr();
    std::string profile = ReadFile(dir / "config/kovarin-controller/profiles/Base.ini");
    const std::size_t alarm = profile.find("Alarm temperature=55\n", profile.find("[Channel 2]"));
    ASSERT_NE(alarm, std::string::npos) << profile;
    profile.replace(alarm, std::string("Alarm temperature=55").size(), "Alarm temperature=0");
    WriteFile(dir / "config/kovarin-controller/profiles/No alarm.ini", profile);

    ASSERT_TRUE(WaitUntil([&] { return !notifications.Calls().empty(); })) << program.Stderr();
    const TCall hot = notifications.Calls().at(0);
    ASSERT_EQ(hot.summary, "Over-temperature: Channel 2");
    EXPECT_TRUE(hot.body.startsWith("Channel 2: Sensor 2 reads ")) << "the sensor named once";
    const auto apply = RunClient(dir, {"--profile", "No alarm"}, environment);
    ASSERT_EQ(apply.first, 0) << apply.second;
    ASSERT_TRUE(WaitUntil([&] { return !notifications.Closes().empty(); }))
        << Describe(notifications.Calls()) << program.Stderr();
    EXPECT_EQ(test::ProgramProperty<QStringList>(QStringLiteral("Alarms")), QStringList{});

    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0) << program.Stderr();
    EXPECT_EQ(notifications.Calls().size(), 1u) << "no all-clear:\n" << Describe(notifications.Calls());
    EXPECT_EQ(notifications.Closes(), std::vector<uint>{hot.id});
}

// A program killed while its alarm shows leaves the notification's id behind; the next start
// closes it before it raises its own, so the two never stack. Ended in order, the program closes
// what it shows and keeps no id.
TEST(AlarmEndToEnd, ARestartAfterACrashNeverStacksAndTheEndClosesAll) {
    TTempDir dir;
    TNotificationService notifications(dir);
    ASSERT_TRUE(notifications.Ready());
    TEmulator device(dir, {"--no-pacing", "--heat", "2:2:80"});
    const TProgramStart start = OwnFolders(dir);
    const fs::path kept = dir / "runtime/kovarin-controller/notifications";
    uint firstId = 0;
    {
        TProgram crashing(dir, PortsSection(device.Port()), start);
        ASSERT_TRUE(WaitUntil([&] { return !notifications.Calls().empty(); })) << crashing.Stderr();
        firstId = notifications.Calls().at(0).id;
        ASSERT_TRUE(WaitUntil([&] {
            return ParseNotificationIds(ReadFile(kept)).ids == std::vector<uint32_t>{firstId};
        })) << ReadFile(kept)
            << crashing.Stderr();
        EXPECT_TRUE(ReadFile(kept).starts_with("service ")) << "the ids belong to the service that gave them";
        crashing.Process().Signal(SIGKILL);
        crashing.Process().WaitForExit();
    }
    EXPECT_TRUE(notifications.Closes().empty());

    TProgram program(dir.Dir(), dir.Dir(), start);
    ASSERT_TRUE(WaitUntil([&] { return notifications.Calls().size() >= 2; }))
        << Describe(notifications.Calls()) << program.Stderr();
    const TCall again = notifications.Calls().at(1);
    EXPECT_EQ(again.summary, "Over-temperature: Channel 2");
    EXPECT_EQ(notifications.Closes(), std::vector<uint>{firstId});
    EXPECT_EQ(notifications.Showing().first, 1u) << "never two at once:\n" << Describe(notifications.Calls());
    EXPECT_TRUE(WaitUntil(
        [&] { return ParseNotificationIds(ReadFile(kept)).ids == std::vector<uint32_t>{again.id}; }));

    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0) << program.Stderr();
    EXPECT_EQ(notifications.Showing().second, std::set<uint>{}) << "nothing stays after the end";
    EXPECT_EQ(ReadFile(kept), "");
}

// The end of a timed profile is a desktop notification of normal urgency. The return comes from a
// pending return whose moment has passed when the program starts, so the test need not wait out a
// profile's minutes: the setup from before is the device's own, saved by the first run.
TEST(AlarmEndToEnd, TheEndOfATimedProfileIsANotification) {
    TTempDir dir;
    TNotificationService notifications(dir);
    ASSERT_TRUE(notifications.Ready());
    TEmulator device(dir, {"--no-pacing"});
    TProgramStart start;
    start.environment = {"XDG_CONFIG_HOME=" + (dir / "config").string()};
    const fs::path profiles = dir / "config" / "kovarin-controller" / "profiles";
    {
        TProgram first(dir, PortsSection(device.Port()), start);
        ASSERT_TRUE(WaitUntil([&] {
            TChild save({(dir / ProgramName).string(), "--save-profile", "Factory"}, dir / "save.out",
                        dir / "save.err");
            return save.WaitForExit() == 0;
        })) << ReadFile(dir / "save.err");
        first.Process().Signal(SIGTERM);
        ASSERT_EQ(first.Process().WaitForExit(), 0) << first.Stderr();
    }
    WriteFile(profiles / ".pending-return.ini",
              ReadFile(profiles / "Factory.ini") + "\n[Return]\nProfile=Full speed\nDue=1\n");

    TProgram program(dir.Dir(), dir.Dir(), start);
    ASSERT_TRUE(WaitUntil([&] { return !notifications.Calls().empty(); }))
        << Describe(notifications.Calls()) << program.Stderr();
    const std::vector<TCall> calls = notifications.Calls();
    ASSERT_EQ(calls.size(), 1u) << Describe(calls);
    EXPECT_EQ(calls[0].summary, "Timed profile ended");
    EXPECT_EQ(calls[0].body, "Full speed has ended: the setup from before it is back.");
    EXPECT_EQ(calls[0].urgency, 1) << "normal";
    EXPECT_FALSE(fs::exists(profiles / ".pending-return.ini"));
    program.Process().Signal(SIGTERM);
    EXPECT_EQ(program.Process().WaitForExit(), 0) << program.Stderr();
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

    // A close leaves without waiting; once Flush returns, the service has it.
    sender.Close(1);
    sender.Flush();
    EXPECT_EQ(service.Closes(), std::vector<uint>{1});
    const std::string identity = sender.ServiceIdentity();
    const QString owner = QDBusConnection::sessionBus().interface()->serviceOwner(
        QStringLiteral("org.freedesktop.Notifications"));
    EXPECT_TRUE(QString::fromStdString(identity).endsWith(QLatin1Char(' ') + owner)) << identity;
    EXPECT_GT(identity.size(), owner.size() + 1) << "the bus's id comes first";
}

TEST(NotificationSender, WithoutAServiceThereIsNoIdentity) {
    TDBusNotificationSender sender;
    EXPECT_EQ(sender.ServiceIdentity(), "");
    sender.Close(3); // goes nowhere, harmlessly
    sender.Flush();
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
