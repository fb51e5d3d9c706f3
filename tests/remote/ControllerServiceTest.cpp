// SPDX-License-Identifier: GPL-3.0-or-later
// The service on a private session bus, called from a second connection so that every call goes
// through the bus: its properties with their types, PropertiesChanged, the single instance.

#include "remote/ControllerService.h"
#include "BusTestSupport.h"
#include "tests/support/ReadDevice.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <future>
#include <mutex>
#include <tuple>
#include <vector>

namespace kovarin {
namespace {

// The bus names are spelled out here as literals, so a service that registers under another name,
// path or interface fails these tests. Scripts address the program by the same three strings.
const QString Service = QStringLiteral("org.kovarin.Controller");
const QString Path = QStringLiteral("/Controller");
const QString Interface = QStringLiteral("org.kovarin.Controller1");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");

// Only builds the message; the caller sends it. Get, GetAll and Set each take the interface name
// as their first argument, so it must lead the list.
QDBusMessage PropertiesCall(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Properties, method);
    call.setArguments(arguments);
    return call;
}

// The D-Bus signature of a value as it arrived in a variant.
QString SignatureOf(const QVariant& value) {
    // QtDBus turns simple values and string lists into ordinary variants, but leaves other arrays,
    // such as those of doubles, packed in a QDBusArgument. That one knows its signature itself;
    // for the rest it is derived from the Qt type.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        return value.value<QDBusArgument>().currentSignature();
    }
    return QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType()));
}

// The interface `name` of an introspection document, one line per member, in order: each property,
// method and signal with its type, access, arguments and annotations. Empty when the
// document has no such interface.
QStringList InterfaceMembers(const QString& xml, const QString& name) {
    QXmlStreamReader reader(xml);
    QStringList members;
    bool inInterface = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("interface")) {
            // Set anew at each interface element, so the members of the standard interfaces in the
            // same document are passed over. The continue keeps the interface's own tag from being
            // listed as a member.
            inInterface = reader.attributes().value(QLatin1String("name")) == name;
            continue;
        }
        if (reader.isEndElement() && reader.name() == QLatin1String("interface")) {
            inInterface = false;
        }
        if (!inInterface || !reader.isStartElement()) {
            continue;
        }
        // Attributes in order of name: their order in a document carries no meaning.
        QStringList attributes;
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
            attributes.append(QStringLiteral("%1=%2").arg(attribute.name(), attribute.value()));
        }
        // Sorting gives one spelling for one meaning: a property written as name, type, access
        // becomes "property access=read name=Port type=s" whatever the order in the document.
        attributes.sort();
        const QString line = reader.name().toString() + QLatin1Char(' ') + attributes.join(QLatin1Char(' '));
        // Arguments and annotations belong to the member before them.
        if (reader.name() == QLatin1String("arg") || reader.name() == QLatin1String("annotation")) {
            // An annotation that stands before the first member has nothing to be attached to and
            // is dropped; last() on an empty list would be invalid.
            if (!members.isEmpty()) {
                members.last() += QStringLiteral(" (") + line + QLatin1Char(')');
            }
            continue;
        }
        members.append(line);
    }
    // Members may come in any order, so whole lines are sorted, and only now: sorting earlier
    // would attach arguments to the wrong member. The arguments inside a line keep their document
    // order, because for a method that order matters.
    members.sort();
    return members;
}

// A service on the process's session bus connection, over a device model that the tests change
// directly, and a second connection that plays the script. GoogleTest makes a new fixture for each
// test, so the queue, the counters and the model start afresh. Every test begins with the modes
// auto, manual, effect, auto.
class ControllerService : public ::testing::Test {
protected:
    void SetUp() override {
        for (int s = 0; s < SensorCount; ++s) {
            TDeviceState::TLocked model(state);
            // The quote here and the backslash in the channel names are characters that are easily
            // lost or doubled by escaping; they have to arrive over the bus as they are.
            model->sensors[s].name.Set("Sensor \"" + std::to_string(s + 1) + "\"");
            // Each sensor has its own value, so swapped indexes show. 21.5, 22.5 and so on are
            // exact in float and in double, which lets the tests compare with equality after the
            // conversion.
            model->sensors[s].scaledTemp = 21.5f + s;
        }
        for (int c = 0; c < ChannelCount; ++c) {
            TDeviceState::TLocked model(state);
            model->channels[c].name.Set("Fan\\" + std::to_string(c + 1));
            model->channels[c].outputLevel = static_cast<int16_t>(25 * c);
            model->channels[c].relevantTemp = 40.5f - c;
        }
        {
            TDeviceState::TLocked model(state);
            model->channels[1].mode = cmManual;
            model->channels[2].mode = cmEffect;
            model->portPath = "/dev/ttyUSB3";
        }

        // A fatal failure in SetUp keeps the test body from running, so without a bus each test
        // reports this one line and not a series of failed calls.
        ASSERT_TRUE(client.isConnected()) << "no session bus: run the test under dbus-run-session";
        // Register puts the service on the bus, and only then does Attach give it the device and
        // the callbacks. No call from the client is sent before both are done.
        ASSERT_EQ(service.Register(QDBusConnection::sessionBus()),
                  TControllerService::TRegistration::Registered);
        TControllerService::TTarget target;
        target.control = &control;
        target.show = [this] { ++shown; };
        // The index counts from 0, while calls on the bus count channels from 1. The power is read
        // inside the callback, at the moment of the change; read later, it would show only the
        // last of several calls.
        target.changedByScript = [this](int channelIndex) {
            changed.push_back(channelIndex);
            powersWhenChanged.push_back(control.CaptureProfile().channels[channelIndex].manualPower);
        };
        // Asked through the fixture at the time of use, so a test can set running or alarms after
        // Attach and the service sees the new value.
        target.running = [this] { return running; };
        target.alarms = [this] { return alarms; };
        service.Attach(std::move(target));
    }

    // Every channel Auto except those given, no power control moved yet.
    void SetModes(std::array<TChannelMode, ChannelCount> modes) {
        TDeviceState::TLocked model(state);
        for (int c = 0; c < ChannelCount; ++c) {
            model->channels[c].mode = modes[c];
            // A different saved power for each channel: 40, 41, 42, 43. This is where the 41 comes
            // from that the table expects when channel 2 goes to manual.
            model->channels[c].manualPower = static_cast<int16_t>(40 + c);
            model->channels[c].shownPower = 0;
        }
    }

    // The types in the list decide the signature of the call: 2u is sent as an unsigned integer, a
    // plain 2 as a signed one, and the bus treats these as different methods. Channels and
    // percents therefore need the u.
    QDBusMessage Call(const char* method, const QVariantList& arguments) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(Service, Path, Interface, QString::fromLatin1(method));
        call.setArguments(arguments);
        return test::CallThroughBus(client, call);
    }

    test::TReadDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    int shown = 0;
    std::vector<int> changed;           // channel indexes a script changed, in order
    std::vector<int> powersWhenChanged; // the changed channel's Manual power right after each change
    bool running = true;
    QStringList alarms; // what the alarm rules report
    QDBusConnection client = test::ClientConnection();
    // Declared last and so destroyed first: its callbacks use the control, the counters and the
    // vectors above, which must outlive it. A new member that the callbacks use belongs above this
    // line.
    TControllerService service;
};

TEST_F(ControllerService, EachPropertyHasItsInterfaceType) {
    const std::pair<const char*, const char*> properties[] = {
        {"SensorNames", "as"}, {"Temperatures", "ad"}, {"ChannelNames", "as"},
        {"Levels", "ai"},      {"Modes", "as"},        {"ActiveTemperatures", "ad"},
        {"Link", "s"},         {"Port", "s"},          {"Rotating", "ab"},
        {"Alarms", "as"},      {"Rpm", "ai"},          {"RpmMonitored", "ab"},
    };
    for (const auto& [name, signature] : properties) {
        const QDBusMessage reply =
            test::CallThroughBus(client, PropertiesCall("Get", {Interface, QString(name)}));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << name << ": " << reply.errorMessage().toStdString();
        ASSERT_EQ(reply.arguments().size(), 1);
        // The reply to Get is a variant that wraps the value. It is unwrapped first, since the
        // signature of the wrapper would be the same for every property.
        const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
        EXPECT_EQ(SignatureOf(value), signature) << name;
    }
}

// The interface the running service describes on the bus is the one written in the interface file.
TEST_F(ControllerService, IntrospectionIsTheInterfaceFile) {
    QFile file(QStringLiteral(KOVARIN_BUS_INTERFACE_FILE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << KOVARIN_BUS_INTERFACE_FILE;
    const QStringList written = InterfaceMembers(QString::fromUtf8(file.readAll()), Interface);
    // Without this check, a wrong interface name would give two empty lists below, and they would
    // compare equal.
    ASSERT_FALSE(written.isEmpty());

    const QDBusMessage reply = test::CallThroughBus(
        client,
        QDBusMessage::createMethodCall(Service, Path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                       QStringLiteral("Introspect")));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QStringList running = InterfaceMembers(reply.arguments().value(0).toString(), Interface);
    EXPECT_EQ(running, written) << "running:\n"
                                << running.join('\n').toStdString() << "\nwritten:\n"
                                << written.join('\n').toStdString();
    // The counts hold for the running service as well, since the lists were just compared. A
    // member added to both the service and the file still fails here until its number is raised.
    // The ^ ties the match to the kind of member at the start of the line, away from the argument
    // text behind it.
    EXPECT_EQ(written.filter(QRegularExpression(QStringLiteral("^property "))).size(), 22);
    EXPECT_EQ(written.filter(QRegularExpression(QStringLiteral("^method "))).size(), 26);
    EXPECT_EQ(written.filter(QRegularExpression(QStringLiteral("^signal "))).size(), 4);
}

TEST_F(ControllerService, GetAllGivesTheModel) {
    const QDBusMessage reply = test::CallThroughBus(client, PropertiesCall("GetAll", {Interface}));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const std::optional<TStatus> status =
        StatusFromProperties(qdbus_cast<QVariantMap>(reply.arguments().first()));
    ASSERT_TRUE(status);
    // Compares everything that went over the bus and back with a status taken straight from the
    // model. The fixed values after it catch a mistake that both ways would share.
    EXPECT_EQ(*status, TakeStatus(state));
    EXPECT_EQ(status->modes, (QStringList{"auto", "manual", "effect", "auto"}));
    EXPECT_EQ(status->port, "/dev/ttyUSB3");
    EXPECT_EQ(status->sensorNames[4], "Sensor \"5\"");
}

// Rotating comes from the model, Alarms from the alarm rules; both reach the bus, and a change of
// either is published at the next tick.
TEST_F(ControllerService, RotatingAndAlarmsReachTheBus) {
    // The recorder is connected before anything changes, because a signal sent earlier is not
    // repeated for late listeners.
    test::TSignalRecorder recorder;
    ASSERT_TRUE(client.connect(Service, Path, Properties, "PropertiesChanged", &recorder,
                               SLOT(Receive(QDBusMessage))));
    {
        TDeviceState::TLocked model(state);
        model->channels[0].isRotating = true;
        model->channels[2].isRotating = true;
    }
    alarms = {"overtemp:2", "lost"};
    service.PublishChanges();
    ASSERT_TRUE(test::WaitUntil([&] { return recorder.received.size() == 1; }));
    const QVariantMap changed = qdbus_cast<QVariantMap>(recorder.received[0].arguments().at(1));
    // A QVariantMap returns its keys in sorted order, so the expected names are alphabetical and
    // say nothing about the order of publication.
    EXPECT_EQ(changed.keys(), (QStringList{"Alarms", "Rotating"}));

    const QDBusMessage reply = test::CallThroughBus(client, PropertiesCall("GetAll", {Interface}));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const std::optional<TStatus> status =
        StatusFromProperties(qdbus_cast<QVariantMap>(reply.arguments().first()));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->rotating, (QList<bool>{true, false, true, false}));
    EXPECT_EQ(status->alarms, (QStringList{"overtemp:2", "lost"}));
}

TEST_F(ControllerService, PropertiesAreReadOnly) {
    const QDBusMessage reply =
        test::CallThroughBus(client, PropertiesCall("Set", {Interface, QStringLiteral("Port"),
                                                            QVariant::fromValue(QDBusVariant("/dev/x"))}));
    // The error alone would not prove much, so the model is read again to show that the port did
    // not change.
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(TakeStatus(state).port, "/dev/ttyUSB3");
}

// One signal per tick at most, naming only what changed; a tick without a change sends nothing.
// The ticks are the main window's: the service keeps no timer that would wake the program.
TEST_F(ControllerService, PublishesOnlyWhatChangedOncePerTick) {
    EXPECT_TRUE(service.findChildren<QTimer*>().isEmpty());

    test::TSignalRecorder recorder;
    ASSERT_TRUE(client.connect(Service, Path, Properties, "PropertiesChanged", &recorder,
                               SLOT(Receive(QDBusMessage))));

    {
        TDeviceState::TLocked model(state);
        // Two sensors change before one tick. The property is the whole list, so both must arrive
        // in one signal under the single name Temperatures.
        model->sensors[2].scaledTemp = 50.0f;
        model->sensors[5].scaledTemp = 51.5f;
    }
    service.PublishChanges();
    ASSERT_TRUE(test::WaitUntil([&] { return recorder.received.size() == 1; }));

    service.PublishChanges(); // nothing changed since
    {
        TDeviceState::TLocked model(state);
        model->channels[3].mode = cmManual;
        model->linkState = TLinkState::NotResponding;
    }
    service.PublishChanges();
    ASSERT_TRUE(test::WaitUntil([&] { return recorder.received.size() >= 2; }));
    // Signals keep their order, so an empty one from the idle tick would have come second.
    ASSERT_EQ(recorder.received.size(), 2u);

    const QList<QVariant> first = recorder.received[0].arguments();
    // PropertiesChanged carries the interface, a map of changed properties with their new values,
    // and a list of names without values. The last must be empty: the values are sent along, so a
    // listener need not ask for them.
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0].toString(), Interface);
    const QVariantMap firstChanged = qdbus_cast<QVariantMap>(first[1]);
    EXPECT_EQ(firstChanged.keys(), QStringList{"Temperatures"});
    QList<double> temperatures;
    // The array of doubles arrives still packed and has to be streamed out; the string and the
    // string list of the second signal convert directly.
    firstChanged.value("Temperatures").value<QDBusArgument>() >> temperatures;
    EXPECT_EQ(temperatures, TakeStatus(state).temperatures);
    EXPECT_TRUE(first[2].toStringList().isEmpty());

    const QVariantMap secondChanged = qdbus_cast<QVariantMap>(recorder.received[1].arguments()[1]);
    EXPECT_EQ(secondChanged.keys(), (QStringList{"Link", "Modes"}));
    EXPECT_EQ(secondChanged.value("Link").toString(), "not-responding");
    EXPECT_EQ(secondChanged.value("Modes").toStringList(),
              (QStringList{"auto", "manual", "effect", "manual"}));
}

// Runs a claim the way a second start does: it blocks on its calls, which this thread answers.
TClaim ClaimFromAnotherThread(TControllerService& service, const QDBusConnection& connection) {
    std::future<TClaim> claim =
        std::async(std::launch::async, [&] { return ClaimInstance(service, connection); });
    // Asks with a zero timeout, so this thread is never stuck on the future and can go on
    // answering the bus. Calling get() at once would block it while the claim waits for its
    // answer. The references captured by the lambda stay valid, since get() returns only after the
    // claim has ended.
    EXPECT_TRUE(test::WaitUntil(
        [&] { return claim.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return claim.get();
}

TEST_F(ControllerService, ASecondStartShowsTheFirstsWindowAndLeavesNothingOnTheBus) {
    TControllerService second;
    const TClaim claim = ClaimFromAnotherThread(second, client);
    EXPECT_EQ(claim.outcome, TClaim::TOutcome::HandedOver);
    EXPECT_EQ(claim.message, "kovarin-controller is already running; its window was brought to the front.");
    EXPECT_EQ(shown, 1);
    // The start that lost must leave no object on its connection, and the name must still belong
    // to the first one, whose unique bus name is compared below.
    EXPECT_EQ(client.objectRegisteredAt(Path), nullptr);
    EXPECT_EQ(client.interface()->serviceOwner(Service).value(), QDBusConnection::sessionBus().baseService());
}

TEST_F(ControllerService, AFirstThatDoesNotAnswerIsReported) {
    running = false; // it refuses Show, as while it is ending
    TControllerService second;
    const TClaim claim = ClaimFromAnotherThread(second, client);
    EXPECT_EQ(claim.outcome, TClaim::TOutcome::NoAnswer);
    // Only the beginning is fixed; the rest is the error that came back. The name stays with its
    // owner in this case, unlike with an ending instance, which gives it up.
    EXPECT_TRUE(claim.message.startsWith("kovarin-controller is already running, but it did not answer: "))
        << claim.message.toStdString();
    EXPECT_EQ(client.interface()->serviceOwner(Service).value(), QDBusConnection::sessionBus().baseService());
}

TEST(ControllerServiceClaim, TheFirstStartTakesTheName) {
    // Each connection in these tests has a name of its own, because connectToBus returns the
    // existing connection when the name is already in use in the process. The claim can run on
    // this thread here: with the name free, there is no other instance to wait for.
    const QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "first");
    TControllerService service;
    const TClaim claim = ClaimInstance(service, connection);
    EXPECT_EQ(claim.outcome, TClaim::TOutcome::Claimed);
    EXPECT_EQ(claim.message, "");
    EXPECT_EQ(connection.interface()->serviceOwner(Service).value(), connection.baseService());
    EXPECT_EQ(connection.objectRegisteredAt(Path), &service);
}

// An instance that has just ended may still hold the name; its Show fails and the name is free
// again: the new start takes it over instead of giving up.
TEST(ControllerServiceClaim, ANameLeftByAnEndingInstanceIsTakenOver) {
    QDBusConnection old = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "ending");
    test::TEndingInstance ending(old);
    // The object is in place before the name is taken, so whoever finds the name also finds
    // something to call.
    ASSERT_TRUE(old.registerObject(Path, &ending, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(old.registerService(Service));

    const QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "next");
    TControllerService service;
    const TClaim claim = ClaimFromAnotherThread(service, connection);
    // One Show reached the old instance, so the new start did ask before it took the name, and it
    // did not keep asking.
    EXPECT_EQ(ending.showCalls, 1);
    EXPECT_EQ(claim.outcome, TClaim::TOutcome::Claimed) << claim.message.toStdString();
    EXPECT_EQ(connection.interface()->serviceOwner(Service).value(), connection.baseService());
}

TEST(ControllerServiceClaim, WithoutASessionBusScriptingIsUnavailable) {
    TControllerService service;
    // A connection name that was never connected gives a disconnected object, which stands for a
    // session without a bus even while the test itself runs on one.
    const TClaim claim = ClaimInstance(service, QDBusConnection(QStringLiteral("not connected")));
    EXPECT_EQ(claim.outcome, TClaim::TOutcome::Unavailable);
    EXPECT_EQ(claim.message, "kovarin-controller: no D-Bus session bus; scripting is unavailable.");
}

using M = TChannelMode;

// Each method goes through the device operation, which queues the commands the main window's
// controls would: command 22 with the mask of non-Auto channels, then 16 + channel with the power.
struct TMethodCase {
    const char* name;
    std::array<TChannelMode, ChannelCount> modes;
    const char* method;
    QVariantList arguments;
    std::vector<TCommandPair> queued;
    QStringList modesAfter;
};

// The fixture already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in Test a second time.
class ControllerServiceMethods : public ControllerService,
                                 public ::testing::WithParamInterface<TMethodCase> {};

TEST_P(ControllerServiceMethods, QueueTheCommandsOfTheDeviceOperation) {
    const TMethodCase& c = GetParam();
    SetModes(c.modes);
    const QDBusMessage reply = Call(c.method, c.arguments);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(queue.Contents(), c.queued);
    EXPECT_EQ(TakeStatus(state).modes, c.modesAfter);
    // The list must hold exactly one entry, so a second notification for the same call would fail
    // as well. Channel 2 on the bus is index 1 here.
    EXPECT_EQ(changed, std::vector<int>{c.arguments[0].toInt() - 1}) << "the window is told which channel";
}

// Channel n has the mask bit 1 << (n - 1). In the effect row, channels 1 and 3 are manual and 4
// becomes effect: 1 + 4 + 8 = 13. Setting channel 1, the only manual one, to auto leaves 0.
// SetMode to manual also sends the saved power, to effect or auto only the mask; SetPower sends no
// mask, just 16 plus the channel, so 18 for channel 2.
INSTANTIATE_TEST_SUITE_P(Table, ControllerServiceMethods,
                         ::testing::Values(TMethodCase{"ManualSendsMaskThenSavedPower",
                                                       {cmAuto, cmAuto, cmAuto, cmAuto},
                                                       "SetMode",
                                                       {2u, "manual"},
                                                       {{22, 2}, {18, 41}},
                                                       {"auto", "manual", "auto", "auto"}},
                                           TMethodCase{"ModeAsTheWindowSpellsIt",
                                                       {cmAuto, cmAuto, cmAuto, cmAuto},
                                                       "SetMode",
                                                       {2u, "Manual"},
                                                       {{22, 2}, {18, 41}},
                                                       {"auto", "manual", "auto", "auto"}},
                                           TMethodCase{"EffectKeepsTheOtherManualChannels",
                                                       {cmManual, cmAuto, cmManual, cmAuto},
                                                       "SetMode",
                                                       {4u, "effect"},
                                                       {{22, 13}},
                                                       {"manual", "auto", "manual", "effect"}},
                                           TMethodCase{"AutoClearsTheChannelsBit",
                                                       {cmManual, cmAuto, cmAuto, cmAuto},
                                                       "SetMode",
                                                       {1u, "auto"},
                                                       {{22, 0}},
                                                       {"auto", "auto", "auto", "auto"}},
                                           TMethodCase{"PowerOfChannel2",
                                                       {cmAuto, cmManual, cmAuto, cmAuto},
                                                       "SetPower",
                                                       {2u, 60u},
                                                       {{18, 60}},
                                                       {"auto", "manual", "auto", "auto"}},
                                           TMethodCase{"PowerZeroOfChannel4",
                                                       {cmAuto, cmAuto, cmAuto, cmManual},
                                                       "SetPower",
                                                       {4u, 0u},
                                                       {{20, 0}},
                                                       {"auto", "auto", "auto", "manual"}},
                                           TMethodCase{"FullPowerOfChannel1",
                                                       {cmManual, cmAuto, cmAuto, cmAuto},
                                                       "SetPower",
                                                       {1u, 100u},
                                                       {{17, 100}},
                                                       {"manual", "auto", "auto", "auto"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused call gets an error with a clear message and changes nothing: no command, no model
// change, nothing for the window.
struct TRefusedCase {
    const char* name;
    const char* method;
    QVariantList arguments;
    const char* errorName;
    const char* message; // empty: any
};

class ControllerServiceRefuses : public ControllerService,
                                 public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(ControllerServiceRefuses, AndChangesNothing) {
    const TRefusedCase& c = GetParam();
    SetModes({cmAuto, cmManual, cmEffect, cmAuto});
    // The whole status is kept and compared after the call, so a change to any other part of it
    // would be noticed too, not only to the channel named in the call.
    const TStatus before = TakeStatus(state);
    const QDBusMessage reply = Call(c.method, c.arguments);
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), c.errorName);
    // The rows without a message are turned down by QtDBus before any method of the service runs,
    // so their text is the library's and is not pinned here.
    if (*c.message != 0) {
        EXPECT_EQ(reply.errorMessage(), c.message);
    }
    EXPECT_TRUE(queue.Contents().empty());
    EXPECT_EQ(TakeStatus(state), before);
    EXPECT_TRUE(changed.empty());
}

constexpr const char* InvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
// 4294967295 is the largest unsigned channel a caller can send and must be printed as that, not as
// -1. The last two rows have the wrong types: -1 is a signed integer and "60" a string, so no
// method matches and the answer is UnknownMethod instead of InvalidArgs. "Curve" is a known mode,
// and is refused only because channel 2 has no curve.
INSTANTIATE_TEST_SUITE_P(
    Table, ControllerServiceRefuses,
    ::testing::Values(
        TRefusedCase{"ModeChannel0", "SetMode", {0u, "manual"}, InvalidArgs, "channel must be 1 to 4, not 0"},
        TRefusedCase{"ModeChannel5", "SetMode", {5u, "auto"}, InvalidArgs, "channel must be 1 to 4, not 5"},
        TRefusedCase{"ModeChannelHuge",
                     "SetMode",
                     {4294967295u, "auto"},
                     InvalidArgs,
                     "channel must be 1 to 4, not 4294967295"},
        TRefusedCase{"UnknownMode",
                     "SetMode",
                     {1u, "turbo"},
                     InvalidArgs,
                     "unknown mode \"turbo\": use auto, manual, effect or curve"},
        TRefusedCase{"EmptyMode",
                     "SetMode",
                     {1u, ""},
                     InvalidArgs,
                     "unknown mode \"\": use auto, manual, effect or curve"},
        TRefusedCase{"CurveWithoutASoftwareCurve",
                     "SetMode",
                     {2u, "Curve"},
                     InvalidArgs,
                     "channel 2 has no software curve: save one in its channel dialog first"},
        TRefusedCase{
            "PercentAbove100", "SetPower", {2u, 101u}, InvalidArgs, "percent must be 0 to 100, not 101"},
        TRefusedCase{"PowerChannel5", "SetPower", {5u, 50u}, InvalidArgs, "channel must be 1 to 4, not 5"},
        TRefusedCase{"PowerOfAnAutoChannel",
                     "SetPower",
                     {1u, 50u},
                     "org.kovarin.Controller1.Error.NotManual",
                     "channel 1 is not in manual mode; set it to manual first"},
        TRefusedCase{"PowerOfAnEffectChannel",
                     "SetPower",
                     {3u, 50u},
                     "org.kovarin.Controller1.Error.NotManual",
                     "channel 3 is not in manual mode; set it to manual first"},
        TRefusedCase{
            "SignedChannel", "SetMode", {-1, "auto"}, "org.freedesktop.DBus.Error.UnknownMethod", ""},
        TRefusedCase{
            "PercentAsText", "SetPower", {2u, "60"}, "org.freedesktop.DBus.Error.UnknownMethod", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerService, TakesNoChangesWhileTheProgramIsNotRunning) {
    // Channel 2 is manual, so SetPower would be accepted if the program were running, and the
    // error can only come from the flag. Show is refused here as well, unlike when just the device
    // is not ready.
    SetModes({cmAuto, cmManual, cmAuto, cmAuto});
    running = false;
    for (const auto& [method, arguments] : std::vector<std::pair<const char*, QVariantList>>{
             {"SetMode", {1u, "manual"}}, {"SetPower", {2u, 60u}}, {"Show", {}}}) {
        const QDBusMessage reply = Call(method, arguments);
        EXPECT_EQ(reply.errorName(), "org.kovarin.Controller1.Error.Unavailable") << method;
    }
    EXPECT_TRUE(queue.Contents().empty());
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(TakeStatus(state).modes, (QStringList{"auto", "manual", "auto", "auto"}));
}

// While the device cannot keep a change, SetMode and SetPower are refused with the reason; Show
// still works.
TEST_F(ControllerService, RefusesChangesTheDeviceCouldNotKeep) {
    // Each row has one thing wrong: the stage while the link is good, or the link while the stage
    // is Done. So it is clear which of them gave the reason.
    const std::tuple<TRefreshStage, TLinkState, const char*> cases[] = {
        {TRefreshStage::Reading, TLinkState::Connected, "the device is not ready yet"},
        {TRefreshStage::Read, TLinkState::Connected, "the device is not ready yet"},
        {TRefreshStage::Done, TLinkState::NotResponding, "the device is not responding"},
        {TRefreshStage::Done, TLinkState::Lost, "the device is disconnected"},
    };
    SetModes({cmAuto, cmManual, cmAuto, cmAuto});
    for (const auto& [stage, link, reason] : cases) {
        {
            // The lock is held only for this block. It has to be released before the calls, as the
            // service works on the same model.
            TDeviceState::TLocked model(state);
            model->refreshStage = stage;
            model->linkState = link;
        }
        for (const auto& [method, arguments] : std::vector<std::pair<const char*, QVariantList>>{
                 {"SetMode", {1u, "manual"}}, {"SetPower", {2u, 60u}}}) {
            const QDBusMessage reply = Call(method, arguments);
            EXPECT_EQ(reply.errorName(), "org.kovarin.Controller1.Error.DeviceNotReady") << method;
            EXPECT_EQ(reply.errorMessage().toStdString(), reason) << method;
        }
        EXPECT_EQ(Call("Show", {}).type(), QDBusMessage::ReplyMessage);
    }
    // Checked once after all rows, since the queue and the list only grow: a single change let
    // through in any row would still be there.
    EXPECT_TRUE(queue.Contents().empty());
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(TakeStatus(state).modes, (QStringList{"auto", "manual", "auto", "auto"}));
}

// A caller flooding SetPower: every call is taken once, and the queue keeps one waiting power
// command per channel, with the value of the call handled last. Calls sent at once without waiting
// for their replies may reach the service in another order than they were sent (QtDBus keeps no
// promise there, and a busy machine shows it), so the last one handled is what counts, not the
// last one sent.
TEST_F(ControllerService, AFloodOfSetPowerLeavesOneWaitingCommand) {
    SetModes({cmAuto, cmManual, cmAuto, cmAuto});
    std::vector<QDBusPendingCall> calls;
    std::vector<int> sent;
    for (uint percent = 0; percent <= 100; ++percent) {
        QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, "SetPower");
        // 101 is prime, so percent * 37 % 101 gives each value from 0 to 100 once, in mixed order:
        // 0, 37, 74, 10, 47 and so on, ending with 64. A queue that kept the largest or the
        // smallest value instead of the latest would therefore be noticed, unless that value
        // happened to be handled last.
        call << 2u << (percent * 37) % 101;
        sent.push_back(static_cast<int>((percent * 37) % 101));
        calls.push_back(client.asyncCall(call));
    }
    ASSERT_TRUE(test::WaitUntil([&] {
        return std::all_of(calls.begin(), calls.end(),
                           [](const QDBusPendingCall& c) { return c.isFinished(); });
    }));
    for (const QDBusPendingCall& call : calls) {
        EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
    }
    // Fatal, because back() below needs at least one entry. One notification per call is also what
    // makes the comparison of the sorted lists meaningful.
    ASSERT_EQ(powersWhenChanged.size(), sent.size());
    std::vector<int> handled = powersWhenChanged;
    std::sort(handled.begin(), handled.end());
    std::sort(sent.begin(), sent.end());
    // Both lists are sorted because the order of arrival is open. All sent values differ, so equal
    // lists mean that none was lost and none was handled twice.
    EXPECT_EQ(handled, sent) << "each call handled once";
    // The whole queue is compared: one entry, 16 + 2 = 18 for channel 2, with the power that was
    // in force after the last call handled.
    EXPECT_EQ(queue.Contents(),
              (std::vector<TCommandPair>{{18, static_cast<int16_t>(powersWhenChanged.back())}}));
}

} // namespace
} // namespace kovarin
