// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/ServiceLink.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>
#include <QVariant>

#include <optional>

namespace kovarin {

// Waits for the service's answer to `call` and gives it. The event loop runs meanwhile, with the
// user's input held back: the window goes on painting while the service works, the user cannot
// start a second change before the first is answered, and a service in the same process (as in
// the tests) can answer at all, which a blocking wait would not let it do.
QDBusMessage AwaitReply(const QDBusPendingCall& call);

// A property of the service's interface, read through the link's connection as AwaitReply waits;
// none when the service did not give it. A structured value (a map, a list of numbers) comes as
// a QDBusArgument, for qdbus_cast.
std::optional<QVariant> ReadServiceProperty(TServiceLink& link, const char* name);

} // namespace kovarin
