// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace kovarin {

// What one start of the program was asked to do. Without any argument it is the window; with
// arguments it is a client of the window that already runs.
enum class TCliAction {
    Window,
    Help,
    Version,
    Status,
    SetMode,
    SetPower,
    ApplyProfile,
    SaveProfile,
    DeleteProfile,
    ListProfiles,
    ListSensors,
    FullSpeed,
};
enum class TStatusFormat { Table, Json, Prometheus };

struct TCommandLine {
    TCliAction action = TCliAction::Window;
    TStatusFormat format = TStatusFormat::Table; // --status; --list-sensors: Table or Json
    unsigned channel = 0;                        // --set-mode, --set-power: 1..4
    QString mode;                                // --set-mode: "auto", "manual" or "effect"
    unsigned percent = 0;                        // --set-power: 0..100
    QString profile;                             // --profile, --save-profile, --delete-profile
    unsigned minutes = 0;                        // --profile --for: 0 for good; --full-speed: 1 or more
};

struct TParsedCommandLine {
    bool ok = false;
    TCommandLine command; // when ok
    QString error;        // otherwise: why, for stderr (without the program's name)
};

// Exit statuses of a client run.
inline constexpr int ExitOk = 0;
inline constexpr int ExitFailed = 1;     // the bus failed in a way no option can help
inline constexpr int ExitUsage = 2;      // bad usage, or a value that the program refuses
inline constexpr int ExitNotRunning = 3; // no instance to talk to

// Parses the program's arguments (the first is the program itself) with QCommandLineParser:
//   --status [--json | --prometheus]
//   --set-mode CHANNEL auto|manual|effect
//   --set-power CHANNEL PERCENT
//   --profile NAME [--for MINUTES], --save-profile NAME, --delete-profile NAME, --list-profiles
//   --list-sensors [--json]
//   --full-speed [--for MINUTES]
//   --help, --version
// Channels, modes and percents are checked here, with the same words the running program uses.
TParsedCommandLine ParseCommandLine(const QStringList& arguments);

// A timed profile lasts at most a week.
inline constexpr unsigned MaxProfileMinutes = 7 * 24 * 60;
// "Full speed" runs this long unless --for says otherwise, as from the tray menu.
inline constexpr unsigned FullSpeedMinutes = 15;

// Why `name` cannot name a profile; empty when it can. The running program says the same.
QString ProfileNameProblem(const QString& name);

// The text of --help. Needs the QCoreApplication.
QString HelpText();

} // namespace kovarin
