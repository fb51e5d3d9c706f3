// SPDX-License-Identifier: GPL-3.0-or-later
// The window as the client of `kovarin-controller --service`, which runs against the emulator on the
// test's private bus: the real window program stays up beside the service, and client windows in
// this process (the link, the bus face and the same windows as the program builds) show the
// service's readings, send their changes to the device through it, grey while it is stopped, come
// back when it returns, and see each other's changes. A client window over a stand-in of another
// version goes on showing that service's readings and changes nothing.

#include "BusTestSupport.h"
#include "client/BusFace.h"
#include "client/ServiceLink.h"
#include "remote/BusNames.h"
#include "tests/client/ServiceSide.h"
#include "tests/support/EventWait.h"
#include "tests/support/ProcessHarness.h"
#include "tests/support/ServiceFakes.h"
#include "ui/WindowApplication.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace kovarin::e2e {
namespace {

using test::ProgramProperty;

constexpr const char* Caption = "Velmor Kovarin Controller";
constexpr const char* StoppedSuffix = " (service stopped)";
constexpr int SetModesCommand = 22; // its argument: a bit per channel that is not Auto

TProgramStart ServiceStart(const TTempDir& dir) {
    TProgramStart start;
    start.arguments = {"--service"};
    start.environment = {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_CONFIG_HOME=" + (dir / "config").string()};
    return start;
}

// The service holds its name and has read the device.
bool ServiceReady() {
    return test::WaitUntil([] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(bus::ServiceName) &&
               ProgramProperty<QString>("Link") == QLatin1String("connected") &&
               ProgramProperty<QStringList>("Modes").size() == ChannelCount;
    });
}

// A client window in this process, on a bus connection of its own as a second program would have.
class TClientWindow {
public:
    explicit TClientWindow(const QString& name) : bus(name), link(bus.connection), face(link) {
        TClientParts parts;
        parts.beeper = std::make_unique<test::TCountingBeeper>();
        parts.urls = std::make_unique<test::TFakeUrlOpener>();
        parts.messages = std::make_unique<test::TFakeMessageSink>();
        client = std::make_unique<TClientApplication>(face, TTrayPresence::Available, std::move(parts));
        link.Probe();
    }

    TForm1& Window() { return client->MainWindow(); }
    QString Title() { return Window().windowTitle(); }
    QComboBox* ModeList(int c) { return Find<QComboBox>(QString("ComboBox%1").arg(5 + c)); }
    QLineEdit* SensorTempBox(int s) { return Find<QLineEdit>(QString("Edit%1").arg(1 + s)); }
    QLineEdit* SensorNameBox(int s) {
        return Find<QLineEdit>(QString("Edit%1").arg(s < 4 ? 9 + s : 21 + s - 4));
    }
    QLineEdit* ChannelNameBox(int c) { return Find<QLineEdit>(QString("Edit%1").arg(13 + c)); }
    QLineEdit* ChannelTempBox(int c) { return Find<QLineEdit>(QString("Edit%1").arg(17 + c)); }
    // What QComboBox does when the user picks an item.
    void UserPicks(int c, TChannelMode mode) {
        ModeList(c)->setCurrentIndex(mode);
        emit ModeList(c)->activated(mode);
    }
    // The window is up and shows a service that has read the device.
    bool ShowsTheService() { return Title() == Caption && ModeList(0)->isEnabled(); }

private:
    template <class T> T* Find(const QString& name) {
        for (T* candidate : Window().findChildren<T*>(name)) {
            if (candidate->window() == &Window()) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no control " << name.toStdString();
        return nullptr;
    }

    // Connected first and closed last, around everything that uses it.
    struct TBus {
        explicit TBus(const QString& name)
            : name(name), connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)) {}
        ~TBus() { QDBusConnection::disconnectFromBus(name); }
        QString name;
        QDBusConnection connection;
    } bus;
    TServiceLink link;
    TBusFace face;
    std::unique_ptr<TClientApplication> client;
};

// The sensors' temperatures as the service publishes them, in the window's format.
QStringList ServiceTemperatures() {
    QStringList shown;
    for (const double degrees : ProgramProperty<QList<double>>("Temperatures")) {
        shown.append(QString::asprintf("%0.1f", degrees));
    }
    return shown;
}

bool ShowsServiceTemperatures(TClientWindow& client) {
    const QStringList service = ServiceTemperatures();
    if (service.size() != SensorCount) {
        return false;
    }
    for (int s = 0; s < SensorCount; ++s) {
        if (client.SensorTempBox(s)->text() != service[s]) {
            return false;
        }
    }
    return true;
}

// The service against the emulator, started and ready.
class ClientWindowEndToEnd : public ::testing::Test {
protected:
    ClientWindowEndToEnd() { StartService(false); }
    ~ClientWindowEndToEnd() override { StopService(); }

    void StartService(bool again) {
        if (again) {
            service.emplace(dir.Dir(), dir.Dir(), ServiceStart(dir)); // the same program and settings
        } else {
            service.emplace(dir, PortsSection(device.Port()), ServiceStart(dir));
        }
        ready = ServiceReady();
    }
    void StopService() {
        if (service) {
            service->Process().Signal(SIGTERM);
            EXPECT_EQ(service->Process().WaitForExit(), 0) << service->Stderr();
            service.reset();
        }
    }

    TTempDir dir;
    TEmulator device{dir, {"--no-pacing"}};
    std::optional<TProgram> service;
    bool ready = false;
};

TEST_F(ClientWindowEndToEnd, TheWindowProgramStaysUpAsAClientOfTheService) {
    ASSERT_TRUE(ready) << service->Stderr();
    const fs::path runtime = dir / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    TChild window({(dir / ProgramName).string()}, dir / "window.out", dir / "window.err",
                  {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.string(),
                   "XDG_CONFIG_HOME=" + (dir / "config").string()});

    // The window's connection appears on the bus; then the service beats a few times while it runs.
    QDBusConnectionInterface& daemon = *QDBusConnection::sessionBus().interface();
    const auto windowOnTheBus = [&] {
        for (const QString& name : daemon.registeredServiceNames().value()) {
            if (name.startsWith(QLatin1Char(':')) &&
                daemon.servicePid(name).value() == static_cast<uint>(window.Pid())) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(test::WaitUntil(windowOnTheBus)) << ReadFile(dir / "window.err");
    // Two periodic refreshes of the service later, the window is still there.
    const std::size_t heard = device.Received().size();
    const auto refreshes = [&] {
        const std::vector<int> since = From(device.Received(), heard);
        std::size_t count = 0;
        for (auto at = since.begin(); (at = std::search(at, since.end(), PeriodicRefresh.begin(),
                                                        PeriodicRefresh.end())) != since.end();
             ++at) {
            ++count;
        }
        return count;
    };
    ASSERT_TRUE(test::WaitUntil([&] { return refreshes() >= 2 || window.HasExited(); }));
    EXPECT_FALSE(window.HasExited()) << "the window left the service alone: " << ReadFile(dir / "window.err");
    EXPECT_TRUE(windowOnTheBus());

    window.Signal(SIGTERM);
    EXPECT_EQ(window.WaitForExit(), 0);
    const std::string said = ReadFile(dir / "window.err");
    EXPECT_EQ(said.find(bus::ServiceRunsMessage), std::string::npos) << said;
    EXPECT_EQ(ProgramProperty<QString>("RunsAs"), "service") << "the service runs on";
}

TEST_F(ClientWindowEndToEnd, AClientShowsTheServiceSendsItsChangesAndFollowsItsStopAndReturn) {
    ASSERT_TRUE(ready) << service->Stderr();
    TClientWindow client("client");
    ASSERT_TRUE(test::WaitUntil([&] { return client.ShowsTheService(); })) << client.Title().toStdString();
    ASSERT_TRUE(test::WaitUntil([&] { return ShowsServiceTemperatures(client); }));
    EXPECT_NE(ServiceTemperatures(), QStringList(SensorCount, "0.0"))
        << "readings a fresh window would not show";

    const std::size_t before = device.Received().size();
    client.UserPicks(1, cmManual);
    EXPECT_TRUE(WaitUntil([&] {
        return (LastArgumentOf(From(device.Received(), before), SetModesCommand) & 0b0010) != 0;
    })) << "channel 2 Manual reaches the device";
    EXPECT_TRUE(test::WaitUntil([] { return ProgramProperty<QStringList>("Modes").value(1) == "manual"; }));

    StopService();
    EXPECT_TRUE(test::WaitUntil([&] { return client.Title().endsWith(StoppedSuffix); }))
        << client.Title().toStdString();
    EXPECT_FALSE(client.ModeList(0)->isEnabled());

    StartService(true);
    ASSERT_TRUE(ready) << service->Stderr();
    EXPECT_TRUE(test::WaitUntil([&] { return client.ShowsTheService(); })) << client.Title().toStdString();
    EXPECT_TRUE(test::WaitUntil([&] { return ShowsServiceTemperatures(client); }));
    EXPECT_EQ(client.ModeList(1)->currentIndex(), cmManual)
        << "the mode the new service read from the device";
}

TEST_F(ClientWindowEndToEnd, AChangeInOneClientShowsInTheOther) {
    ASSERT_TRUE(ready) << service->Stderr();
    TClientWindow first("first");
    TClientWindow second("second");
    ASSERT_TRUE(test::WaitUntil([&] { return first.ShowsTheService() && second.ShowsTheService(); }));
    ASSERT_EQ(second.ModeList(2)->currentIndex(), cmAuto);

    first.UserPicks(2, cmManual);
    EXPECT_TRUE(test::WaitUntil([&] { return second.ModeList(2)->currentIndex() == cmManual; }));
    first.UserPicks(2, cmAuto);
    EXPECT_TRUE(test::WaitUntil([&] { return second.ModeList(2)->currentIndex() == cmAuto; }));
}

// A service of another version of the interface: the window shows what the first version's
// properties say and follows their announcements, every control that changes something stays grey,
// and the service hears nothing but property reads of the first version.
TEST(ClientWindowOfAnotherVersion, ShowsItsReadingsAndFollowsThem) {
    test::TServiceThread thread;
    const QVariantMap properties{
        {"SensorNames",
         QStringList{"Probe A", "Probe B", "Probe C", "Probe D", "Probe E", "Probe F", "Probe G", "Probe H"}},
        {"ChannelNames", QStringList{"Pump", "Front", "Rear", "Top"}},
        {"Temperatures", QVariant::fromValue(QList<double>{30.5, 31.5, 32.5, 33.5, 34.5, 35.5, 36.5, 37.5})},
        {"ActiveTemperatures", QVariant::fromValue(QList<double>{40.5, 41.5, 42.5, 43.5})},
        {"Levels", QVariant::fromValue(QList<int>{20, 45, 70, 100})},
        {"Modes", QStringList{"auto", "manual", "effect", "auto"}},
        {"Link", QStringLiteral("connected")},
        {"Port", QStringLiteral("/dev/ttyACM3")}};
    test::TStandIn standIn(thread, test::TRecordingService::TAnswer::Version, 4, properties);
    ASSERT_TRUE(standIn.Registered());
    TClientWindow client("client");
    ASSERT_TRUE(test::WaitUntil([&] { return client.SensorTempBox(0)->text() == "30.5"; }));
    EXPECT_EQ(client.SensorTempBox(7)->text(), "37.5");
    EXPECT_EQ(client.ChannelTempBox(3)->text(), "43.5");
    EXPECT_EQ(client.SensorNameBox(7)->text(), "Probe H");
    EXPECT_EQ(client.ChannelNameBox(1)->text(), "Front");
    EXPECT_EQ(client.ModeList(1)->currentIndex(), cmManual);
    EXPECT_EQ(client.ModeList(2)->currentIndex(), cmEffect);
    EXPECT_EQ(client.Title(), Caption) << "the service runs";
    for (int c = 0; c < ChannelCount; ++c) {
        EXPECT_FALSE(client.ModeList(c)->isEnabled()) << c;
    }

    standIn.Announce(QVariantMap{
        {"Temperatures", QVariant::fromValue(QList<double>{50.0, 51.0, 52.0, 53.0, 54.0, 55.0, 56.0, 57.0})},
        {"Modes", QStringList{"manual", "auto", "effect", "auto"}},
        {"Link", QStringLiteral("disconnected")}});
    EXPECT_TRUE(test::WaitUntil([&] { return client.SensorTempBox(0)->text() == "50.0"; }));
    EXPECT_EQ(client.ModeList(0)->currentIndex(), cmManual);
    EXPECT_EQ(client.Title(), QString(Caption) + " (disconnected)");
    EXPECT_FALSE(client.ModeList(0)->isEnabled());

    client.UserPicks(3, cmManual); // a pick that reaches a greyed list
    const QStringList firstVersionReads{"org.freedesktop.DBus.Properties.GetAll",
                                        "org.freedesktop.DBus.Properties.Get(Profiles)",
                                        "org.freedesktop.DBus.Properties.Get(ActiveProfile)"};
    for (const QString& call : standIn.Service().Calls()) {
        EXPECT_TRUE(firstVersionReads.contains(call)) << call.toStdString();
    }
}

} // namespace
} // namespace kovarin::e2e
