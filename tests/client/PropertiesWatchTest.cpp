// SPDX-License-Identifier: GPL-3.0-or-later
// The service's PropertiesChanged as a read-only window follows them: its own interface's while the
// watch is started, nothing once it has stopped, so that a face that subscribes again hears no
// change twice.

#include "client/PropertiesWatch.h"
#include "ServiceSide.h"
#include "tests/remote/BusTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace kovarin {
namespace {

QStringList PortsOf(const std::vector<QVariantMap>& heard) {
    QStringList ports;
    for (const QVariantMap& changed : heard) {
        ports.append(changed.value(QStringLiteral("Port")).toString());
    }
    return ports;
}

TEST(PropertiesWatch, HearsItsInterfaceWhileStartedAndNothingOnceStopped) {
    test::TServiceThread thread;
    test::TStandIn standIn(thread, test::TRecordingService::TAnswer::Version, 4);
    ASSERT_TRUE(standIn.Registered());
    {
        const QDBusConnection client = test::ClientConnection();
        std::vector<QVariantMap> heard;
        std::vector<QVariantMap> witnessed;
        TPropertiesWatch watch(client, [&](const QVariantMap& changed) { heard.push_back(changed); });
        TPropertiesWatch witness(client, [&](const QVariantMap& changed) { witnessed.push_back(changed); });
        standIn.Announce(QVariantMap{{"Port", "/dev/before"}}); // not started yet
        ASSERT_TRUE(watch.Start());
        ASSERT_TRUE(watch.Start()) << "a second start keeps the first";
        standIn.Announce(QVariantMap{{"Port", "/dev/a"}});
        standIn.Announce(QVariantList{QStringLiteral("org.example.Other"),
                                      QVariantMap{{"Port", "/dev/other"}}, QStringList()});
        standIn.Announce(QVariantMap{{"Port", "/dev/b"}});
        ASSERT_TRUE(test::WaitUntil([&] { return heard.size() >= 2; }));
        EXPECT_EQ(PortsOf(heard), (QStringList{"/dev/a", "/dev/b"})) << "once each, and only ours";

        watch.Stop();
        EXPECT_FALSE(watch.Started());
        standIn.Announce(QVariantMap{{"Port", "/dev/after"}});
        // The witness hears what follows on the same connection: once its announcement is in, the
        // one before it has been handed to whoever still listened.
        ASSERT_TRUE(witness.Start());
        standIn.Announce(QVariantMap{{"Port", "/dev/witnessed"}});
        ASSERT_TRUE(test::WaitUntil([&] { return PortsOf(witnessed).contains("/dev/witnessed"); }));
        EXPECT_EQ(PortsOf(heard), (QStringList{"/dev/a", "/dev/b"})) << "nothing after the stop";
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("test-client"));
}

} // namespace
} // namespace kovarin
