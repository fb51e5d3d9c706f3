// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: without options of its own it is the window (or, when one already runs, it
// brings that one to the front); with --service the controller without any window; with other
// options a command-line client of the running program. Qt's standard arguments (-session,
// -platform, -style, ...) are left to Qt, never to the program's parser.
//
// This program links QtCore and QtDBus only. The window is a program of its own
// (kovarin-controller-window, ui/WindowMain.cpp) that this one starts in its own place (execv: the
// same process, the same arguments), so that neither --service nor a script's call ever maps QtGui
// or QtWidgets.

#include "core/Service.h"
#include "remote/Client.h"
#include "remote/CommandLine.h"
#include "remote/SensorList.h"
#include "ui/QtArguments.h"
#include "ui/Version.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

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

// Where the window's program is: beside this one (the build tree, a portable copy), or where
// `cmake --install` puts it, relative to this program's folder.
std::filesystem::path WindowProgram(const std::filesystem::path& self) {
    const std::filesystem::path folder = self.parent_path();
    std::error_code error;
    const std::filesystem::path beside = folder / "kovarin-controller-window";
    if (std::filesystem::exists(beside, error)) {
        return beside;
    }
    return (folder / KOVARIN_WINDOW_PROGRAM_FROM_BINDIR).lexically_normal();
}

// Starts the window's program in this process. The window finds its settings beside this program
// and writes this program's path into the autostart entry, so it is told the path.
int ExecWindow(char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "kovarin-controller: cannot find its own program: %s\n",
                     error.message().c_str());
        return ExitFailed;
    }
    const std::filesystem::path window = WindowProgram(self);
    ::setenv("KOVARIN_CONTROLLER_PROGRAM", self.c_str(), 1);
    ::execv(window.c_str(), argv);
    std::fprintf(stderr, "kovarin-controller: cannot start %s: %s\n", window.c_str(), std::strerror(errno));
    return ExitFailed;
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
    case TCliAction::Window:
        return ExecWindow(argv);
    case TCliAction::Service: {
        // The service's event loops (its own and the D-Bus connection's) need nothing of GLib's:
        // Qt's own loop spares the pages of GLib's. Set before the application, which reads it
        // for each thread's loop.
        ::setenv("QT_NO_GLIB", "1", 1);
        QCoreApplication app(argc, argv);
        return RunService(app, parsed.command.metricsFile.toLocal8Bit().toStdString());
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
    case TCliAction::FullSpeed:
    case TCliAction::SaveProfile:
    case TCliAction::DeleteProfile:
    case TCliAction::ListProfiles:
        break;
    }
    QCoreApplication app(argc, argv);
    return RunCommandLine(parsed.command);
}
