// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: without options of its own it is the window (or, when one already runs, it
// brings that one to the front); with them it is a command-line client of the running window. Qt's
// standard arguments (-session, -platform, -style, ...) are left to Qt, never to the program's parser.

#include "remote/Client.h"
#include "remote/CommandLine.h"
#include "remote/ControllerService.h"
#include "remote/SensorList.h"
#include "ui/GuardedApplication.h"
#include "ui/QtArguments.h"
#include "ui/Translations.h"
#include "ui/Version.h"
#include "ui/WindowApplication.h"

#include <QApplication>
#include <QDBusConnection>

#include <cstdio>

namespace {

using namespace kovarin;

QStringList Arguments(int argc, char** argv) {
    QStringList arguments;
    for (int k = 0; k < argc; ++k) {
        arguments.append(QString::fromLocal8Bit(argv[k]));
    }
    return arguments;
}

void PrintLine(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

// The window's face. The bus name is claimed before anything is built, so a second start never
// opens a port nor shows a tray icon.
int RunWindow(QApplication& app) {
    auto service = std::make_unique<TControllerService>();
    const TClaim claim = ClaimInstance(*service, QDBusConnection::sessionBus());
    if (!claim.message.isEmpty()) {
        PrintLine(stderr, claim.message);
    }
    switch (claim.outcome) {
    case TClaim::TOutcome::HandedOver:
        return ExitOk;
    case TClaim::TOutcome::NoAnswer:
        return ExitFailed;
    case TClaim::TOutcome::Claimed:
    case TClaim::TOutcome::Unavailable:
        break;
    }
    // The controller takes the service over: it answers from the controller's heartbeat.
    return RunProgram(app, std::move(service));
}

} // namespace

int main(int argc, char** argv) {
    // QApplication takes its own arguments out of argv; the window's face gets them all.
    const TParsedCommandLine parsed = ParseCommandLine(SplitQtArguments(Arguments(argc, argv)).own);
    if (!parsed.ok) {
        PrintLine(
            stderr,
            QStringLiteral("kovarin-controller: %1\nTry 'kovarin-controller --help'.").arg(parsed.error));
        return ExitUsage;
    }
    switch (parsed.command.action) {
    case TCliAction::Window: {
        // The desktop file's name, which Wayland compositors and task bars match the window to.
        QGuiApplication::setDesktopFileName(QStringLiteral("org.kovarin.Controller"));
        TGuardedApplication app(argc, argv);
        LoadTranslations(app);
        TMessageBoxSink errorBox;
        app.SetErrorSink(&errorBox);
        return RunWindow(app);
    }
    case TCliAction::Help:
        std::fputs(HelpText().toLocal8Bit().constData(), stdout);
        return ExitOk;
    case TCliAction::Version:
        std::printf("kovarin-controller %s\n", ProgramVersion);
        return ExitOk;
    case TCliAction::ListSensors:
        // Read here, from /sys: the running program is not needed, nor asked.
        return PrintHostSensors(parsed.command.format == TStatusFormat::Json);
    case TCliAction::Status:
    case TCliAction::SetMode:
    case TCliAction::SetPower:
    case TCliAction::ApplyProfile:
    case TCliAction::SaveProfile:
    case TCliAction::DeleteProfile:
    case TCliAction::ListProfiles:
        break;
    }
    QCoreApplication app(argc, argv);
    return RunCommandLine(parsed.command);
}
