// SPDX-License-Identifier: GPL-3.0-or-later
// The window's program, which kovarin-controller (ui/main.cpp) starts in its own place for a start
// without options of its own: the window, or, when one already runs, that one brought to the front,
// or, when the service runs, the window as the service's client.
// It lives apart so that the command line and `--service` never load QtGui or QtWidgets.

#include "remote/CommandLine.h"
#include "remote/ControllerService.h"
#include "ui/GuardedApplication.h"
#include "ui/QtArguments.h"
#include "ui/Translations.h"
#include "ui/WindowApplication.h"

#include <QApplication>
#include <QDBusConnection>

#include <cstdio>

namespace {

using namespace kovarin;

void PrintLine(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

// The window's face. The bus name is claimed before anything is built, so a second start never
// opens a port nor shows a tray icon.
int RunWindow(QApplication& app, const std::string& metricsFile) {
    auto service = std::make_unique<TControllerService>();
    const TClaim claim = ClaimInstance(*service, QDBusConnection::sessionBus());
    if (claim.outcome == TClaim::TOutcome::ServiceRuns) {
        // No second controller beside the service: the window becomes its client, and the service
        // keeps the device, the settings and the alarms.
        service.reset();
        return RunClient(app, QDBusConnection::sessionBus());
    }
    if (!claim.message.isEmpty()) {
        PrintLine(stderr, claim.message);
    }
    switch (claim.outcome) {
    case TClaim::TOutcome::HandedOver:
        return ExitOk;
    case TClaim::TOutcome::NoAnswer:
        return ExitFailed;
    case TClaim::TOutcome::ServiceRuns:
    case TClaim::TOutcome::Claimed:
    case TClaim::TOutcome::Unavailable:
        break;
    }
    // The controller takes the service over: it answers from the controller's heartbeat.
    return RunProgram(app, std::move(service), metricsFile);
}

} // namespace

// The metrics file of a start with --metrics-file PATH, which the first program has checked; Qt's
// own arguments are Qt's.
std::string MetricsFileArgument(int argc, char** argv) {
    QStringList arguments;
    for (int k = 0; k < argc; ++k) {
        arguments.append(QString::fromLocal8Bit(argv[k]));
    }
    const TParsedCommandLine parsed = ParseCommandLine(SplitQtArguments(arguments).own);
    return parsed.ok ? parsed.command.metricsFile.toLocal8Bit().toStdString() : std::string();
}

int main(int argc, char** argv) {
    const std::string metricsFile = MetricsFileArgument(argc, argv);
    // kovarin-controller starts this program for a start without options of its own; Qt takes its
    // own arguments out of argv.
    // The desktop file's name, which Wayland compositors and task bars match the window to.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kovarin.Controller"));
    TGuardedApplication app(argc, argv);
    LoadTranslations(app);
    TMessageBoxSink errorBox;
    app.SetErrorSink(&errorBox);
    return RunWindow(app, metricsFile);
}
