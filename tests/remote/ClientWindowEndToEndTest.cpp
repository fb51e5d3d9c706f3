// SPDX-License-Identifier: GPL-3.0-or-later
// The window as the client of `kovarin-controller --service`, which runs against the emulator on the
// test's private bus: the real window program stays up beside the service, and client windows in
// this process (the link, the bus face and the same windows as the program builds) show the
// service's readings, send their changes to the device through it, grey while it is stopped, come
// back when it returns, and see each other's changes. A client window over a stand-in of another
// version goes on showing that service's readings and changes nothing.

#include "BusTestSupport.h"
#include "ClientEndToEnd.h"
#include "client/BusFace.h"
#include "client/ServiceLink.h"
#include "history/History.h"
#include "history/HistoryPlot.h"
#include "history/HistoryRing.h"
#include "history/HistoryWindow.h"
#include "remote/BusNames.h"
#include "tests/client/ServiceSide.h"
#include "tests/support/EventWait.h"
#include "tests/support/ProcessHarness.h"
#include "tests/support/ServiceFakes.h"
#include "ui/WindowApplication.h"

#include <QAction>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace kovarin::e2e {
namespace {

using test::ProgramProperty;

constexpr const char* Caption = "Velmor Kovarin Controller";
constexpr const char* StoppedSuffix = " (service stopped)";
constexpr int SetModesCommand = 22; // its argument: a bit per channel that is not Auto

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
    TBusFace& Face() { return face; }
    // The tray menu's "Profiles" submenu, filled as on opening; a popup is a window of its own,
    // so it is found among all the main window's children.
    QMenu* ProfilesMenu() {
        QMenu* menu = Window().findChild<QMenu*>("ProfilesMenu");
        if (menu != nullptr) {
            emit menu->aboutToShow();
        }
        return menu;
    }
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

// Whether a connection of process `pid` is on the bus.
bool OnTheBus(pid_t pid) {
    QDBusConnectionInterface& daemon = *QDBusConnection::sessionBus().interface();
    for (const QString& name : daemon.registeredServiceNames().value()) {
        if (name.startsWith(QLatin1Char(':')) && daemon.servicePid(name).value() == static_cast<uint>(pid)) {
            return true;
        }
    }
    return false;
}

// The periodic refreshes the device has heard since its first `heard` bytes.
std::size_t RefreshesSince(const TEmulator& device, std::size_t heard) {
    const std::vector<int> since = From(device.Received(), heard);
    std::size_t count = 0;
    for (auto at = since.begin();
         (at = std::search(at, since.end(), PeriodicRefresh.begin(), PeriodicRefresh.end())) != since.end();
         ++at) {
        ++count;
    }
    return count;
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
    const auto windowOnTheBus = [&] { return OnTheBus(window.Pid()); };
    ASSERT_TRUE(test::WaitUntil(windowOnTheBus)) << ReadFile(dir / "window.err");
    // Two periodic refreshes of the service later, the window is still there.
    const std::size_t heard = device.Received().size();
    const auto refreshes = [&] { return RefreshesSince(device, heard); };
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

// ---- The tray's profiles, the history, and what a client leaves alone -----------------------------

constexpr int PowerCommand3 = 19; // channel 3's power, its argument in percent

// The action of the profile `name` in `menu`; none when the menu has no such item.
QAction* ProfileItem(QMenu& menu, const QString& name) {
    const QList<QAction*> items = menu.actions();
    const auto found =
        std::find_if(items.begin(), items.end(), [&](QAction* a) { return a->text() == name; });
    return found == items.end() ? nullptr : *found;
}

TEST_F(ClientWindowEndToEnd, AProfileFromTheClientsTrayReachesTheServicesDevice) {
    ASSERT_TRUE(ready) << service->Stderr();
    TClientWindow client("client");
    ASSERT_TRUE(test::WaitUntil([&] { return client.ShowsTheService(); })) << client.Title().toStdString();
    IProfileFace* profiles = client.Face().Profiles();
    ASSERT_NE(profiles, nullptr);

    // A profile that holds channel 3 in Manual at 80 %, saved by the service; then the channel goes
    // back to Auto, so that applying the profile has something to send.
    ASSERT_TRUE(client.Face().SetMode(2, cmManual));
    ASSERT_TRUE(client.Face().MovePowerControl(2, 80));
    ASSERT_TRUE(profiles->Save("Loud").Ok());
    ASSERT_TRUE(client.Face().SetMode(2, cmAuto));
    ASSERT_TRUE(test::WaitUntil([] { return ProgramProperty<QStringList>("Modes").value(2) == "auto"; }));
    EXPECT_NE(ProgramProperty<QString>("ActiveProfile"), "Loud");

    QMenu* menu = client.ProfilesMenu();
    ASSERT_NE(menu, nullptr);
    QAction* loud = ProfileItem(*menu, "Loud");
    ASSERT_NE(loud, nullptr) << "the menu lists the service's profile";
    EXPECT_FALSE(loud->isChecked());
    const std::size_t before = device.Received().size();
    loud->trigger();

    EXPECT_TRUE(test::WaitUntil([&] {
        const std::vector<int> since = From(device.Received(), before);
        return (LastArgumentOf(since, SetModesCommand) & 0b0100) != 0 &&
               LastArgumentOf(since, PowerCommand3) == 80;
    })) << "channel 3 Manual at 80 % reaches the device";
    EXPECT_TRUE(test::WaitUntil([] { return ProgramProperty<QString>("ActiveProfile") == "Loud"; }));
    EXPECT_TRUE(test::WaitUntil([&] { return ProfileItem(*client.ProfilesMenu(), "Loud")->isChecked(); }))
        << "the tray ticks the profile the device matches";
}

// The service's history as HistorySamples answers it: each sample's time, gap and values.
struct TSamples {
    QList<qlonglong> times;
    QList<bool> gaps;
    QList<double> values;
};

TSamples ServiceHistory() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(bus::ServiceName), QString::fromLatin1(bus::ObjectPath),
        QString::fromLatin1(bus::InterfaceName), QStringLiteral("HistorySamples"));
    call << qlonglong{0} << std::numeric_limits<qlonglong>::max();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 3) {
        ADD_FAILURE() << "HistorySamples: " << reply.errorMessage().toStdString();
        return {};
    }
    return {qdbus_cast<QList<qlonglong>>(reply.arguments()[0]), qdbus_cast<QList<bool>>(reply.arguments()[1]),
            qdbus_cast<QList<double>>(reply.arguments()[2])};
}

// The mirror's samples up to and including `untilMs`, in the same form.
TSamples MirrorHistory(const THistoryRing& ring, qlonglong untilMs) {
    TSamples samples;
    for (std::size_t i = 0; i < ring.Size() && ring.TimeAt(i) <= untilMs; ++i) {
        samples.times.append(ring.TimeAt(i));
        samples.gaps.append(ring.GapAt(i));
        for (int series = 0; series < HistorySeriesCount; ++series) {
            samples.values.append(ring.GapAt(i) ? 0.0 : static_cast<double>(ring.ValueAt(i, series)));
        }
    }
    return samples;
}

qsizetype ValuedSamples(const TSamples& samples) {
    return std::count(samples.gaps.begin(), samples.gaps.end(), false);
}

TEST_F(ClientWindowEndToEnd, TheHistoryWindowHoldsTheServicesSamples) {
    ASSERT_TRUE(ready) << service->Stderr();
    TClientWindow client("client");
    ASSERT_TRUE(test::WaitUntil([&] { return client.ShowsTheService(); })) << client.Title().toStdString();
    ASSERT_TRUE(test::WaitUntil([] { return ServiceHistory().times.size() >= 3; })) << "a few heartbeats";

    client.Window().History().Open();
    THistoryWindow* window = client.Window().History().Window();
    ASSERT_NE(window, nullptr);
    const THistoryRing& mirror = *client.Face().HistoryRing();

    // What the service held when asked, the window holds once it has caught up with it.
    const TSamples service = ServiceHistory();
    ASSERT_FALSE(service.times.isEmpty());
    EXPECT_TRUE(test::WaitUntil([&] { return mirror.NewestTime() >= service.times.back(); }));
    const TSamples mirrored = MirrorHistory(mirror, service.times.back());
    EXPECT_EQ(mirrored.times, service.times);
    EXPECT_EQ(mirrored.gaps, service.gaps);
    EXPECT_EQ(mirrored.values, service.values);
    EXPECT_GT(ValuedSamples(service), 0);

    // A beat later the window draws one more sample, the service's newest.
    const auto drawn = [&] { return static_cast<qsizetype>(window->Plot().Envelope().samples); };
    ASSERT_TRUE(test::WaitUntil(
        [&] { return drawn() == ValuedSamples(MirrorHistory(mirror, *mirror.NewestTime())); }));
    const qsizetype before = drawn();
    const int64_t newestBefore = *mirror.NewestTime();
    ASSERT_TRUE(test::WaitUntil([&] { return drawn() > before; }));
    EXPECT_EQ(drawn(), before + 1);
    const int64_t newest = *mirror.NewestTime();
    EXPECT_GT(newest, newestBefore);
    const TSamples now = ServiceHistory();
    const TSamples mirroredNow = MirrorHistory(mirror, newest);
    ASSERT_TRUE(now.times.contains(newest)) << "the window's newest sample is the service's";
    const auto upTo = [&](const TSamples& samples) {
        const qsizetype n = samples.times.indexOf(newest) + 1;
        return TSamples{samples.times.first(n), samples.gaps.first(n),
                        samples.values.first(n * HistorySeriesCount)};
    };
    EXPECT_EQ(mirroredNow.times, upTo(now).times);
    EXPECT_EQ(mirroredNow.values, upTo(now).values);
}

// The file descriptors of process `pid` that lead to a terminal: a serial port or a pseudo-terminal.
std::vector<std::string> TerminalsOpenIn(pid_t pid, std::size_t& descriptors) {
    std::vector<std::string> terminals;
    descriptors = 0;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code gone;
        const std::string target = fs::read_symlink(fd.path(), gone).string();
        if (gone) {
            continue; // closed while we looked
        }
        ++descriptors;
        if (target.starts_with("/dev/pts/") || target.starts_with("/dev/tty") || target == "/dev/ptmx") {
            terminals.push_back(fd.path().filename().string() + " -> " + target);
        }
    }
    return terminals;
}

// Every file below `folder` with its content, to tell whether anything was written there.
std::string FolderPicture(const fs::path& folder) {
    std::string picture;
    if (!fs::exists(folder)) {
        return "(none)";
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        picture += entry.path().string() + "\n";
        if (entry.is_regular_file()) {
            picture += ReadFile(entry.path()) + "\n";
        }
    }
    return picture;
}

TEST_F(ClientWindowEndToEnd, TheClientProgramOpensNoPortAndWritesNoFile) {
    ASSERT_TRUE(ready) << service->Stderr();
    // The window's program in a folder of its own, without a settings file beside it, and with a
    // configuration folder of its own: a client that kept anything would make one of them.
    const fs::path home = dir / "client";
    const fs::path config = dir / "client-config";
    const fs::path runtime = dir / "runtime";
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    CopyProgram(home);
    const std::string settingsBefore = service->Settings();
    const std::string profilesBefore = FolderPicture(dir / "profiles");
    const std::string serviceConfigBefore = FolderPicture(dir / "config");

    TChild window({(home / ProgramName).string()}, dir / "window.out", dir / "window.err",
                  {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.string(),
                   "XDG_CONFIG_HOME=" + config.string()});
    const auto windowOnTheBus = [&] { return OnTheBus(window.Pid()); };
    ASSERT_TRUE(test::WaitUntil(windowOnTheBus)) << ReadFile(dir / "window.err");

    // A change while the window shows the service: the modes the service's file holds are no longer
    // the device's, which a window in one process would save at its end.
    TClientWindow other("other");
    ASSERT_TRUE(test::WaitUntil([&] { return other.ShowsTheService(); }));
    other.UserPicks(3, cmManual);
    ASSERT_TRUE(test::WaitUntil([] { return ProgramProperty<QStringList>("Modes").value(3) == "manual"; }));
    // A few beats of the service while the window follows them.
    const std::size_t heard = device.Received().size();
    ASSERT_TRUE(test::WaitUntil([&] { return RefreshesSince(device, heard) >= 2 || window.HasExited(); }));
    ASSERT_FALSE(window.HasExited()) << ReadFile(dir / "window.err");

    std::size_t descriptors = 0;
    EXPECT_EQ(TerminalsOpenIn(window.Pid(), descriptors), std::vector<std::string>{});
    EXPECT_GE(descriptors, 3u) << "the window's descriptors were read";
    // The same look finds the device's terminal where it is open.
    EXPECT_FALSE(TerminalsOpenIn(service->Process().Pid(), descriptors).empty());

    window.Signal(SIGTERM);
    EXPECT_EQ(window.WaitForExit(), 0) << ReadFile(dir / "window.err");
    EXPECT_FALSE(fs::exists(home / SettingsName)) << "the client made a settings file beside itself";
    EXPECT_EQ(FolderPicture(config), "(none)") << "the client wrote below its configuration folder";
    EXPECT_EQ(service->Settings(), settingsBefore) << "only the service writes its settings file";
    EXPECT_EQ(FolderPicture(dir / "profiles"), profilesBefore);
    EXPECT_EQ(FolderPicture(dir / "config"), serviceConfigBefore);
    EXPECT_EQ(ProgramProperty<QStringList>("Modes").value(3), "manual") << "the service runs on";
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
