// SPDX-License-Identifier: GPL-3.0-or-later
// The windows as the client of a service: what they show while the service is stopped, while it
// speaks another version of the interface, and when it comes back; and what a client's "Start on
// login" and close box do. The face is the test's own model behind a face whose reach the test sets.

#include "core/InProcessFace.h"
#include "device/CommandQueue.h"
#include "device/DeviceControl.h"
#include "settings/Autostart.h"
#include "settings/IniFile.h"
#include "ui/WindowApplication.h"

#include "ReachFace.h"
#include "UiFakes.h"
#include "tests/support/ReadDevice.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace kovarin::uitest {
namespace {

constexpr const char* Caption = "Velmor Kovarin Controller";
constexpr const char* StoppedSuffix = " (service stopped)";
constexpr const char* VersionReason =
    "The service speaks version 3 of its interface, and this window version 2.";

// A client window over a service that has read the device: channel 1 Manual at 40 %, the others
// Auto, sensor 1 at 30.5 °C.
class ClientWindowTest : public ::testing::Test {
protected:
    ClientWindowTest() {
        {
            TDeviceState::TLocked model(state);
            model->linkState = TLinkState::Connected;
            model->portPath = "/dev/ttyUSB0";
            TChannelData& channel = model->channels[0];
            channel.mode = cmManual;
            channel.manualPower = 40;
            // A curve the channel dialog takes, so that its save is open while the service is.
            channel.curveTemp = {0, 20, 30, 40, 50, 55};
            channel.curvePower = {0, 10, 20, 40, 60, 80};
            channel.tempMax = 60;
            channel.tempWarn = 70;
            channel.hysteresis = 5;
            model->sensors[0].scaledTemp = 30.5f;
            model->sensors[0].name.Set("Water");
        }
        MakeClient();
    }

    void MakeClient() {
        client.reset();
        TClientParts parts;
        parts.beeper = std::make_unique<TCountingBeeper>();
        auto sink = std::make_unique<TFakeMessageSink>();
        messages = sink.get();
        parts.messages = std::move(sink);
        parts.urls = std::make_unique<TFakeUrlOpener>();
        client = std::make_unique<TClientApplication>(face, TTrayPresence::Available, std::move(parts));
        // What the service has told the window once it joined: started, and the refresh done.
        emit inner.Signals().started();
        emit inner.Signals().refreshCompleted(inner.CompleteRefresh(), false);
        Beat();
        queue.Clear();
    }

    TForm1& Window() { return client->MainWindow(); }
    template <class T> T* Find(const QString& name) {
        for (T* candidate : Window().findChildren<T*>(name)) {
            if (candidate->window() == &Window()) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no control " << name.toStdString();
        return nullptr;
    }
    QComboBox* ModeList(int c) { return Find<QComboBox>(QString("ComboBox%1").arg(5 + c)); }
    QSlider* Slider(int c) { return Find<QSlider>(QString("TrackBar%1").arg(1 + c)); }
    QLineEdit* SensorTempBox(int s) { return Find<QLineEdit>(QString("Edit%1").arg(1 + s)); }
    QLineEdit* SensorNameBox(int s) { return Find<QLineEdit>(QString("Edit%1").arg(9 + s)); }
    QSystemTrayIcon* Tray() { return Window().findChild<QSystemTrayIcon*>("TrayIcon1"); }
    QAction* TrayItem(const char* name) { return Window().findChild<QAction*>(name); }

    // The controls that change something: the four mode lists, the Manual channel's slider and the
    // buttons of the seven settings dialogs. All of them enabled, or all of them disabled.
    std::vector<QWidget*> Changers() {
        std::vector<QWidget*> changers;
        for (int c = 0; c < ChannelCount; ++c) {
            changers.push_back(ModeList(c));
        }
        changers.push_back(Slider(0));
        for (const char* button :
             {"Button8", "Button13", "Button14", "Button15", "Button1", "Button3", "Button2", "Button4"}) {
            changers.push_back(Find<QPushButton>(button));
        }
        return changers;
    }
    void ExpectChangers(bool enabled) {
        for (QWidget* changer : Changers()) {
            EXPECT_EQ(changer->isEnabled(), enabled) << changer->objectName().toStdString();
        }
    }

    // A beat of the service: the model as it stands, as the face hands it to the window.
    void Beat() { emit inner.Signals().heartbeat(inner.TakeSnapshot(), false); }

    TTempDir dir;
    test::TReadDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    TIniFile settings{dir.Path("kovarin-controller.INI")};
    TInProcessFace inner{TInProcessParts{state, control, settings}};
    TReachFace face{inner};
    TFakeMessageSink* messages = nullptr;
    std::unique_ptr<TClientApplication> client;
};

TEST_F(ClientWindowTest, AStoppedServiceGreysTheWindowAndItsReturnShowsWhatItHoldsNow) {
    ASSERT_EQ(Window().windowTitle(), Caption);
    ExpectChangers(true);
    ASSERT_FALSE(IsGrey(Tray()->icon()));

    face.SetReach(TFaceReach::Stopped);
    EXPECT_EQ(Window().windowTitle(), QString(Caption) + StoppedSuffix);
    ExpectChangers(false);
    EXPECT_FALSE(SensorTempBox(0)->isEnabled()) << "the last reading stays, greyed";
    EXPECT_EQ(SensorTempBox(0)->text(), "30.5");
    EXPECT_TRUE(IsGrey(Tray()->icon()));
    EXPECT_NE(Tray()->toolTip().indexOf("stopped"), -1) << Tray()->toolTip().toStdString();

    // Meanwhile a service started again with other settings and readings.
    {
        TDeviceState::TLocked model(state);
        model->channels[0].mode = cmAuto;
        model->channels[1].mode = cmManual;
        model->channels[1].manualPower = 70;
        model->sensors[0].scaledTemp = 55.5f;
        model->sensors[0].name.Set("Radiator");
    }
    face.SetReach(TFaceReach::Present);
    EXPECT_EQ(Window().windowTitle(), Caption);
    EXPECT_FALSE(IsGrey(Tray()->icon()));
    EXPECT_TRUE(SensorTempBox(0)->isEnabled());
    EXPECT_EQ(SensorTempBox(0)->text(), "55.5");
    EXPECT_EQ(SensorNameBox(0)->text(), "Radiator");
    EXPECT_EQ(ModeList(0)->currentIndex(), cmAuto);
    EXPECT_EQ(ModeList(1)->currentIndex(), cmManual);
    EXPECT_FALSE(Slider(0)->isEnabled()) << "channel 1 is Auto now";
    EXPECT_TRUE(Slider(1)->isEnabled());
    for (int c = 0; c < ChannelCount; ++c) {
        EXPECT_TRUE(ModeList(c)->isEnabled()) << c;
    }
    EXPECT_TRUE(Find<QPushButton>("Button8")->isEnabled());
    EXPECT_EQ(face.Changes(), 0) << "showing the service's return changes nothing";
}

// A link that breaks while the service is stopped still leaves the caption's last word to the
// service: the suffix comes after what the link says.
TEST_F(ClientWindowTest, TheStoppedSuffixEndsTheCaptionWhateverTheLinkSays) {
    {
        TDeviceState::TLocked model(state);
        model->linkState = TLinkState::Lost;
    }
    face.SetReach(TFaceReach::Stopped);
    EXPECT_TRUE(Window().windowTitle().endsWith(StoppedSuffix)) << Window().windowTitle().toStdString();
    EXPECT_TRUE(Window().windowTitle().startsWith(Caption));
}

TEST_F(ClientWindowTest, AReadOnlyServiceKeepsTheReadingsGoingAndTakesNoChange) {
    face.SetReach(TFaceReach::ReadOnly, VersionReason);
    ExpectChangers(false);
    EXPECT_EQ(Window().windowTitle(), Caption) << "the service runs; it is not stopped";
    EXPECT_FALSE(IsGrey(Tray()->icon()));

    {
        TDeviceState::TLocked model(state);
        model->sensors[0].scaledTemp = 42.0f;
    }
    Beat();
    EXPECT_EQ(SensorTempBox(0)->text(), "42.0");
    EXPECT_TRUE(SensorTempBox(0)->isEnabled());
    ExpectChangers(false); // a beat does not bring them back

    // A pick that reaches a greyed list (a key press that raced the greying) sends nothing.
    ModeList(2)->setCurrentIndex(cmManual);
    emit ModeList(2)->activated(cmManual);
    emit Slider(0)->valueChanged(90);
    EXPECT_EQ(face.Changes(), 0);
    EXPECT_TRUE(queue.Contents().empty());
    EXPECT_EQ(ModeList(2)->currentIndex(), cmAuto) << "the list shows the service's mode again";

    // The reason is told once, however often the face says so.
    face.SetReach(TFaceReach::ReadOnly, VersionReason);
    ASSERT_TRUE(WaitUntil([&] { return !messages->shown.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_EQ(messages->shown[0].text, VersionReason);
}

// The tray's items that change something follow the same rule as the window's controls.
TEST_F(ClientWindowTest, TheTraysChangersAreGreyedWithTheWindow) {
    IAlarmFace* none = inner.Alarms();
    ASSERT_EQ(none, nullptr) << "the client's alarms are the service's";
    EXPECT_FALSE(TrayItem("Notifications1")->isEnabled());
    for (const TFaceReach reach : {TFaceReach::Stopped, TFaceReach::ReadOnly}) {
        face.SetReach(reach, VersionReason);
        EXPECT_FALSE(TrayItem("Notifications1")->isEnabled());
        EXPECT_TRUE(TrayItem("History1")->isEnabled()) << "the history only shows";
        EXPECT_TRUE(TrayItem("Close1")->isEnabled());
    }
}

// A dialog that is open when the service goes cannot save: its button greys and says why, and a
// click that gets through sends nothing. Each row opens one dialog from its button.
struct TOpenDialogCase {
    const char* name;
    const char* opener;          // the main window's button
    const char* saveButton;      // the dialog's
    const char* saidWhenStopped; // on the dialog's refusal line; nullptr: the dialog has none
};

class OpenDialogTest : public ClientWindowTest, public ::testing::WithParamInterface<TOpenDialogCase> {};

TEST_P(OpenDialogTest, CannotSaveWhileTheServiceIsStoppedOrReadOnly) {
    for (const TFaceReach reach : {TFaceReach::Stopped, TFaceReach::ReadOnly}) {
        SCOPED_TRACE(reach == TFaceReach::Stopped ? "stopped" : "read-only");
        bool seen = false;
        WhenModalShown([&](QWidget* modal) {
            auto* save = modal->findChild<QPushButton*>(GetParam().saveButton);
            ASSERT_NE(save, nullptr);
            ASSERT_TRUE(save->isEnabled()) << "the service takes the save while it is there";
            face.SetReach(reach, VersionReason);
            EXPECT_FALSE(save->isEnabled());
            if (GetParam().saidWhenStopped != nullptr) {
                auto* line = modal->findChild<QLabel*>("SaveRefusal");
                ASSERT_NE(line, nullptr);
                EXPECT_EQ(line->text(),
                          reach == TFaceReach::Stopped ? GetParam().saidWhenStopped : VersionReason);
            }
            emit save->clicked(); // as a click that was on its way when the service went
            seen = true;
        });
        Find<QPushButton>(GetParam().opener)->click();
        EXPECT_TRUE(seen);
        EXPECT_EQ(face.Changes(), 0); // the dialogs' live requests only read
        face.SetReach(TFaceReach::Present);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, OpenDialogTest,
    ::testing::Values(TOpenDialogCase{"Channel", "Button8", "Button1", "The service is stopped."},
                      TOpenDialogCase{"Sensors", "Button1", "Button1", "The service is stopped."},
                      TOpenDialogCase{"Fans", "Button3", "Button1", "The service is stopped."},
                      TOpenDialogCase{"General", "Button4", "BitBtn1", "The service is stopped."},
                      TOpenDialogCase{"Effects", "Button2", "Button1", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The effects dialog sends each edit at once: once the service is gone, its choices go nowhere.
TEST_F(ClientWindowTest, TheEffectsDialogSendsNoEditWhileTheServiceIsStopped) {
    bool seen = false;
    WhenModalShown([&](QWidget* modal) {
        face.SetReach(TFaceReach::Stopped);
        const QList<QRadioButton*> choices = modal->findChildren<QRadioButton*>();
        ASSERT_FALSE(choices.isEmpty());
        for (QRadioButton* choice : choices) {
            EXPECT_FALSE(choice->isEnabled()) << choice->objectName().toStdString();
            if (!choice->isChecked()) {
                choice->setChecked(true); // as the keyboard would, had it reached one
            }
        }
        seen = true;
    });
    Find<QPushButton>("Button2")->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(face.Changes(), 0);
}

// A client that joins a service which has read the device long ago hears no refresh of its own: the
// service's presence alone opens the window's controls.
TEST_F(ClientWindowTest, JoiningAServiceThatHasReadTheDeviceOpensTheControls) {
    client.reset();
    face.SetReach(TFaceReach::Stopped);
    TClientParts parts;
    parts.beeper = std::make_unique<TCountingBeeper>();
    parts.messages = std::make_unique<TFakeMessageSink>();
    parts.urls = std::make_unique<TFakeUrlOpener>();
    client = std::make_unique<TClientApplication>(face, TTrayPresence::Available, std::move(parts));
    EXPECT_EQ(Window().windowTitle(), QString(Caption) + StoppedSuffix)
        << "a client that begins alone says so";
    ExpectChangers(false);
    face.SetReach(TFaceReach::Present);
    EXPECT_EQ(Window().windowTitle(), Caption);
    ExpectChangers(true);
    EXPECT_EQ(SensorNameBox(0)->text(), "Water");
    EXPECT_EQ(SensorTempBox(0)->text(), "30.5");
}

TEST_F(ClientWindowTest, ClosingTheClientsWindowEndsTheClientAlone) {
    QSignalSpy ended(client.get(), &TClientApplication::exitRequested);
    client->OnStopSignal();
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.at(0).at(0).toInt(), 0);
    EXPECT_EQ(face.Changes(), 0);
    EXPECT_TRUE(queue.Contents().empty()) << "the service's channels are not handed over";
}

// "Start on login" in a window over the bus says that the service starts with the session and
// writes no entry; in a window of its own (the fixture's control row) the same click writes one.
struct TStartOnLoginCase {
    const char* name;
    bool overTheBus;
    bool entryWritten;
};

class ClientStartOnLoginTest : public ::testing::TestWithParam<TStartOnLoginCase> {
protected:
    TTempDir dir;
    test::TReadDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    TIniFile settings{dir.Path("kovarin-controller.INI")};
    TInProcessFace inner{TInProcessParts{state, control, settings}};
    TReachFace face{inner, GetParam().overTheBus};
    TCountingBeeper beeper;
    TFakeUrlOpener urls;
    TFakeMessageSink messages;
    TUiContext context{face, beeper, urls, messages};
    const std::string entry = dir.Path("config/autostart/kovarin-controller.desktop");
    TAutostart autostart{entry, "/usr/bin/kovarin-controller"};
};

TEST_P(ClientStartOnLoginTest, OnlyAWindowOfItsOwnWritesAnEntry) {
    inner.UseAutostart(autostart);
    TForm1 form(context, TTrayPresence::Available);
    if (!GetParam().overTheBus) {
        form.UseAutostart(); // as the window's own program does; a client has no entry to manage
    }
    auto* item = form.findChild<QAction*>("StartOnLogin1");
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(std::filesystem::exists(entry), GetParam().entryWritten);
    if (GetParam().overTheBus) {
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, "The service already starts with your session; its window needs no "
                                          "autostart entry of its own.");
        EXPECT_EQ(item->toolTip(), messages.shown[0].text);
        EXPECT_FALSE(item->isChecked());
        EXPECT_EQ(face.Changes(), 0);
    } else {
        EXPECT_TRUE(messages.shown.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ClientStartOnLoginTest,
                         ::testing::Values(TStartOnLoginCase{"Client", true, false},
                                           TStartOnLoginCase{"OwnWindow", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kovarin::uitest
