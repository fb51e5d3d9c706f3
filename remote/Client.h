// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "remote/CommandLine.h"

#include <QByteArray>
#include <QDBusConnection>

namespace kovarin {

// What a client run prints and how it ends.
struct TClientResult {
    int exitStatus = ExitOk;
    QByteArray out; // for stdout
    QByteArray err; // for stderr, each message a full line
};

// Carries out --status, --set-mode or --set-power against the instance on `connection`.
TClientResult RunClient(const TCommandLine& command, const QDBusConnection& connection);

// The command line's face: the session bus, RunClient, and the output written. Returns the exit
// status.
int RunCommandLine(const TCommandLine& command);

} // namespace kovarin
