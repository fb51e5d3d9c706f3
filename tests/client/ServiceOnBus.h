// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A real service in the test's own process, on the test's private session bus, and the window's
// link to it: what the tests of the profiles, the alarms and the history over the bus start from.
// Each test attaches to the service what it answers from.

#include "client/ServiceLink.h"
#include "remote/ControllerService.h"
#include "tests/remote/BusTestSupport.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <optional>

namespace kovarin::test {

struct TServiceOnBus {
    // Registers the service under its name, then makes the link; a test's SetUp asserts it.
    ::testing::AssertionResult Start() {
        if (!ClientConnection().isConnected()) {
            return ::testing::AssertionFailure() << "no session bus: run the test under dbus-run-session";
        }
        const TControllerService::TRegistration registration =
            service.Register(QDBusConnection::sessionBus());
        if (registration != TControllerService::TRegistration::Registered) {
            return ::testing::AssertionFailure() << "the service did not get its name (registration "
                                                 << static_cast<int>(registration) << ")";
        }
        link.emplace(ClientConnection());
        return ::testing::AssertionSuccess();
    }

    TControllerService service;
    // Made once the service holds its name: a link that saw the name change hands would probe the
    // service with a blocking call, which a service in this same thread could not answer.
    std::optional<TServiceLink> link;
};

} // namespace kovarin::test
