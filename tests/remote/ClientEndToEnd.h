// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The service as the client end-to-end tests start it, and the wait for it: `kovarin-controller
// --service` installed beside its settings file, headless, on the test's private bus.

#include "BusTestSupport.h"
#include "device/DeviceState.h"
#include "remote/BusNames.h"
#include "tests/support/EventWait.h"
#include "tests/support/ProcessHarness.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStringList>

namespace kovarin::e2e {

inline TProgramStart ServiceStart(const TTempDir& dir) {
    TProgramStart start;
    start.arguments = {"--service"};
    start.environment = {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_CONFIG_HOME=" + (dir / "config").string()};
    return start;
}

// The service holds its name and has read the device.
inline bool ServiceReady() {
    return test::WaitUntil([] {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(bus::ServiceName) &&
               test::ProgramProperty<QString>("Link") == QLatin1String("connected") &&
               test::ProgramProperty<QStringList>("Modes").size() == ChannelCount;
    });
}

} // namespace kovarin::e2e
