// SPDX-License-Identifier: GPL-3.0-or-later
// The client's line to the service: what it finds on the bus when it looks, and what the watcher
// tells it as the service's name changes hands, without any polling.

#include "client/ServiceLink.h"
#include "ServiceSide.h"
#include "remote/ControllerService.h"
#include "tests/remote/BusTestSupport.h"
#include "tests/support/ReadDevice.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kovarin {
namespace {

// The real service on the service's thread, over a model that nobody changes.
class TRealService {
public:
    // Creates, registers and attaches the service in one go on the service's thread. The lambda
    // uses the members below, which are all built by the time the constructor's body runs.
    explicit TRealService(test::TServiceThread& thread) : thread(thread) {
        thread.Run([this] {
            service = std::make_unique<TControllerService>();
            // A bus connection under its own name, apart from the client's "test-client", so the
            // two sides really talk over the bus.
            registered = service->Register(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                                         QStringLiteral("link-service"))) ==
                         TControllerService::TRegistration::Registered;
            TControllerService::TTarget target;
            target.control = &control;
            service->Attach(std::move(target));
        });
    }
    ~TRealService() {
        // The service goes on the thread that made it, and before the members go: a destructor's
        // body runs first, so the control that the service was given still exists.
        thread.Run([this] { service.reset(); });
    }
    // The attached target holds the address of this object's control, so the object has to stay
    // where it was built.
    TRealService(const TRealService&) = delete;
    TRealService& operator=(const TRealService&) = delete;

    bool Registered() const { return registered; }

private:
    test::TServiceThread& thread;
    test::TReadDeviceState state;
    TCommandQueue queue;
    // Built from state and queue, so it must be declared after both; members are initialised in
    // the order of their declaration.
    TDeviceControl control{state, queue};
    std::unique_ptr<TControllerService> service;
    bool registered = false;
};

// The link and what it said.
struct TWatchedLink {
    // Connects the counters before anyone can call Probe, so a signal sent from within a probe is
    // counted too. The lambdas hold this object's address, so it must not be moved.
    explicit TWatchedLink(const QDBusConnection& connection) : link(connection) {
        QObject::connect(&link, &TServiceLink::serviceUp, &link, [this] { ++ups; });
        QObject::connect(&link, &TServiceLink::serviceDown, &link, [this] { ++downs; });
    }
    TServiceLink link;
    int ups = 0;
    int downs = 0;
};

class ServiceLink : public ::testing::Test {
protected:
    // The link goes before its connection is closed. Closing by name lets the next test open a new
    // connection under the same name instead of getting this one back.
    void TearDown() override {
        watched.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("test-client"));
    }

    test::TServiceThread thread;
    // Built in place before the test's body runs, so the link exists before any service registers.
    std::optional<TWatchedLink> watched{std::in_place, test::ClientConnection()};
};

TEST_F(ServiceLink, FindsNothingWhereNoServiceRuns) {
    watched->link.Probe();
    EXPECT_FALSE(watched->link.Up());
    // Version 0 stands for no service. That is not compatible, but there is no mismatch to report
    // either.
    EXPECT_EQ(watched->link.ServiceVersion(), 0u);
    EXPECT_FALSE(watched->link.Compatible());
    EXPECT_TRUE(watched->link.VersionMismatch().isEmpty());
    EXPECT_EQ(watched->ups + watched->downs, 0);
}

TEST_F(ServiceLink, FindsTheServiceOfItsOwnVersion) {
    TRealService service(thread);
    ASSERT_TRUE(service.Registered());
    watched->link.Probe();
    EXPECT_TRUE(watched->link.Up());
    EXPECT_EQ(watched->link.ServiceVersion(), ControllerInterfaceVersion);
    EXPECT_EQ(TServiceLink::ClientVersion(), ControllerInterfaceVersion);
    EXPECT_TRUE(watched->link.Compatible());
    EXPECT_TRUE(watched->link.VersionMismatch().isEmpty());
    // The link was there before the service registered and was then probed as well, yet it reports
    // the service only once.
    EXPECT_EQ(watched->ups, 1);
}

struct TOtherService {
    const char* name;
    test::TRecordingService::TAnswer answer;
    uint version;
    bool up;
    uint found;
};

// Joins the shared fixture with the table's parameter, so these tests get the same link and the
// same teardown.
class ServiceLinkFinds : public ServiceLink, public ::testing::WithParamInterface<TOtherService> {};

// Another version is up but not compatible, naming both versions; a holder of the name that cannot
// say its version counts as not there yet.
TEST_P(ServiceLinkFinds, WhatTheServiceSays) {
    const TOtherService& c = GetParam();
    test::TStandIn standIn(thread, c.answer, c.version);
    ASSERT_TRUE(standIn.Registered());
    watched->link.Probe();
    EXPECT_EQ(watched->link.Up(), c.up);
    EXPECT_EQ(watched->link.ServiceVersion(), c.found);
    EXPECT_FALSE(watched->link.Compatible());
    const QString mismatch = watched->link.VersionMismatch();
    if (c.up) {
        EXPECT_TRUE(mismatch.contains(QStringLiteral("version %1").arg(c.found))) << mismatch.toStdString();
        // The text must name the client's version as well as the service's.
        EXPECT_TRUE(mismatch.contains(QStringLiteral("version %1").arg(ControllerInterfaceVersion)))
            << mismatch.toStdString();
    } else {
        EXPECT_TRUE(mismatch.isEmpty());
    }
    EXPECT_EQ(watched->ups, c.up ? 1 : 0);
    EXPECT_TRUE(standIn.Service().Calls().empty()) << "the link asks only for the version";
}

// A service without the version property counts as version 1, whatever the row's version field
// holds, while an error in reply leaves the link down at 0. All rows expect an incompatible
// service, so none may use the client's current version.
INSTANTIATE_TEST_SUITE_P(
    Table, ServiceLinkFinds,
    ::testing::Values(TOtherService{"VersionOne", test::TRecordingService::TAnswer::NoProperty, 0, true, 1},
                      TOtherService{"VersionTwo", test::TRecordingService::TAnswer::Version, 2, true, 2},
                      TOtherService{"VersionFour", test::TRecordingService::TAnswer::Version, 4, true, 4},
                      TOtherService{"NoVersionYet", test::TRecordingService::TAnswer::Error, 0, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The watcher follows the name: the link hears the service end and return without being asked.
TEST_F(ServiceLink, FollowsTheServiceAsItEndsAndReturns) {
    // The only probe in this test; the ups and downs that follow must come from the watcher.
    watched->link.Probe();
    ASSERT_FALSE(watched->link.Up());
    // The inner block ends the service by leaving scope. Each round adds one up and one down, so
    // both counts equal the round's number when they are waited for. The second round shows that
    // the link still listens after a loss.
    for (int round = 1; round <= 2; ++round) {
        {
            TRealService service(thread);
            ASSERT_TRUE(service.Registered());
            // The news arrives over the bus at some later time, so the test waits for the count
            // instead of reading it at once.
            ASSERT_TRUE(test::WaitUntil([&] { return watched->ups == round; }));
            EXPECT_TRUE(watched->link.Compatible());
        }
        ASSERT_TRUE(test::WaitUntil([&] { return watched->downs == round; }));
        EXPECT_FALSE(watched->link.Up());
        EXPECT_EQ(watched->link.ServiceVersion(), 0u);
    }
    EXPECT_EQ(watched->ups, 2);
}

} // namespace
} // namespace kovarin
