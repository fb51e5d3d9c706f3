// The service on a private session bus, called from a second connection so that every call goes
// through the bus: its properties with their types, PropertiesChanged, the single instance.

#include "remote/ControllerService.h"
#include "BusTestSupport.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>

namespace kovarin {
namespace {

const QString Service = QStringLiteral("org.kovarin.Controller");
const QString Path = QStringLiteral("/Controller");
const QString Interface = QStringLiteral("org.kovarin.Controller1");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");

QDBusMessage PropertiesCall(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Properties, method);
    call.setArguments(arguments);
    return call;
}

// The D-Bus signature of a value as it arrived in a variant.
QString SignatureOf(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        return value.value<QDBusArgument>().currentSignature();
    }
    return QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType()));
}

class ControllerService : public ::testing::Test {
protected:
    void SetUp() override {
        for (int s = 0; s < SensorCount; ++s) {
            state.sensors[s].name.Set("Sensor \"" + std::to_string(s + 1) + "\"");
            state.sensors[s].scaledTemp = 21.5f + s;
        }
        for (int c = 0; c < ChannelCount; ++c) {
            state.channels[c].name.Set("Fan\\" + std::to_string(c + 1));
            state.channels[c].outputLevel = static_cast<int16_t>(25 * c);
            state.channels[c].relevantTemp = 40.5f - c;
        }
        state.channels[1].mode = cmManual;
        state.channels[2].mode = cmEffect;
        state.portPath = "/dev/ttyUSB3";

        ASSERT_TRUE(client.isConnected()) << "no session bus: run the test under dbus-run-session";
        ASSERT_EQ(service.Register(QDBusConnection::sessionBus()),
                  TControllerService::TRegistration::Registered);
        TControllerService::TTarget target;
        target.state = &state;
        target.show = [this] { ++shown; };
        service.Attach(std::move(target));
    }

    TDeviceState state;
    int shown = 0;
    QDBusConnection client = test::ClientConnection();
    TControllerService service;
};

TEST_F(ControllerService, EachPropertyHasItsInterfaceType) {
    const std::pair<const char*, const char*> properties[] = {
        {"SensorNames", "as"}, {"Temperatures", "ad"},       {"ChannelNames", "as"}, {"Levels", "ai"},
        {"Modes", "as"},       {"ActiveTemperatures", "ad"}, {"Link", "s"},          {"Port", "s"},
    };
    for (const auto& [name, signature] : properties) {
        const QDBusMessage reply =
            test::CallThroughBus(client, PropertiesCall("Get", {Interface, QString(name)}));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << name << ": " << reply.errorMessage().toStdString();
        ASSERT_EQ(reply.arguments().size(), 1);
        const QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
        EXPECT_EQ(SignatureOf(value), signature) << name;
    }
}

TEST_F(ControllerService, GetAllGivesTheModel) {
    const QDBusMessage reply = test::CallThroughBus(client, PropertiesCall("GetAll", {Interface}));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const std::optional<TStatus> status =
        StatusFromProperties(qdbus_cast<QVariantMap>(reply.arguments().first()));
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, TakeStatus(state));
    EXPECT_EQ(status->modes, (QStringList{"auto", "manual", "effect", "auto"}));
    EXPECT_EQ(status->port, "/dev/ttyUSB3");
    EXPECT_EQ(status->sensorNames[4], "Sensor \"5\"");
}

TEST_F(ControllerService, PropertiesAreReadOnly) {
    const QDBusMessage reply =
        test::CallThroughBus(client, PropertiesCall("Set", {Interface, QStringLiteral("Port"),
                                                            QVariant::fromValue(QDBusVariant("/dev/x"))}));
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(TakeStatus(state).port, "/dev/ttyUSB3");
}

// One signal per tick at most, naming only what changed; a tick without a change sends nothing.
TEST_F(ControllerService, PublishesOnlyWhatChangedOncePerTick) {
    const QTimer* tick = service.findChild<QTimer*>("publishTimer");
    ASSERT_NE(tick, nullptr);
    EXPECT_TRUE(tick->isActive());
    EXPECT_EQ(tick->interval(), 1000);

    test::TSignalRecorder recorder;
    ASSERT_TRUE(client.connect(Service, Path, Properties, "PropertiesChanged", &recorder,
                               SLOT(Receive(QDBusMessage))));

    {
        std::scoped_lock guard(state.lock);
        state.sensors[2].scaledTemp = 50.0f;
        state.sensors[5].scaledTemp = 51.5f;
    }
    service.PublishChanges();
    ASSERT_TRUE(test::WaitForEvents([&] { return recorder.received.size() == 1; }));

    service.PublishChanges(); // nothing changed since
    {
        std::scoped_lock guard(state.lock);
        state.channels[3].mode = cmManual;
        state.linkState = TLinkState::NotResponding;
    }
    service.PublishChanges();
    ASSERT_TRUE(test::WaitForEvents([&] { return recorder.received.size() >= 2; }));
    // Signals keep their order, so an empty one from the idle tick would have come second.
    ASSERT_EQ(recorder.received.size(), 2u);

    const QList<QVariant> first = recorder.received[0].arguments();
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0].toString(), Interface);
    const QVariantMap firstChanged = qdbus_cast<QVariantMap>(first[1]);
    EXPECT_EQ(firstChanged.keys(), QStringList{"Temperatures"});
    QList<double> temperatures;
    firstChanged.value("Temperatures").value<QDBusArgument>() >> temperatures;
    EXPECT_EQ(temperatures, TakeStatus(state).temperatures);
    EXPECT_TRUE(first[2].toStringList().isEmpty());

    const QVariantMap secondChanged = qdbus_cast<QVariantMap>(recorder.received[1].arguments()[1]);
    EXPECT_EQ(secondChanged.keys(), (QStringList{"Link", "Modes"}));
    EXPECT_EQ(secondChanged.value("Link").toString(), "not-responding");
    EXPECT_EQ(secondChanged.value("Modes").toStringList(),
              (QStringList{"auto", "manual", "effect", "manual"}));
}

TEST_F(ControllerService, ASecondInstanceFindsTheFirstAndShowsItsWindow) {
    TControllerService second;
    EXPECT_EQ(second.Register(client), TControllerService::TRegistration::Taken);
    EXPECT_EQ(client.objectRegisteredAt(Path), nullptr) << "the loser leaves nothing on the bus";
    EXPECT_EQ(client.interface()->serviceOwner(Service).value(), QDBusConnection::sessionBus().baseService());

    // The second start calls Show and waits for the answer, which this thread gives.
    QString error;
    std::future<bool> called =
        std::async(std::launch::async, [&] { return ShowRunningInstance(client, &error); });
    ASSERT_TRUE(test::WaitForEvents(
        [&] { return called.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(called.get()) << error.toStdString();
    EXPECT_EQ(shown, 1);
}

TEST_F(ControllerService, ShowWithoutAnInstanceReportsWhy) {
    QDBusConnection::sessionBus().interface()->unregisterService(Service);
    QString error;
    std::future<bool> called =
        std::async(std::launch::async, [&] { return ShowRunningInstance(client, &error); });
    ASSERT_TRUE(test::WaitForEvents(
        [&] { return called.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_FALSE(called.get());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(shown, 0);
}

} // namespace
} // namespace kovarin
