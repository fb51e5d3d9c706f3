#include "remote/CommandLine.h"

#include "remote/Status.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <optional>

namespace kovarin {

namespace {

// A whole number written with digits only: no sign, no blanks, no base prefix.
std::optional<unsigned> WholeNumber(const QString& text) {
    if (text.isEmpty() || text.size() > 9) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c.unicode() - '0');
    }
    return value;
}

TParsedCommandLine Refused(const QString& error) {
    return {false, {}, error};
}

TParsedCommandLine Accepted(TCliAction action) {
    TParsedCommandLine parsed;
    parsed.ok = true;
    parsed.command.action = action;
    return parsed;
}

} // namespace

QString HelpText() {
    return QStringLiteral("Usage: kovarin-controller\n"
                          "       kovarin-controller --status [--json | --prometheus]\n"
                          "       kovarin-controller --set-mode CHANNEL auto|manual|effect\n"
                          "       kovarin-controller --set-power CHANNEL PERCENT\n"
                          "\n"
                          "Without options the program starts its window, or brings the window of the\n"
                          "program that already runs to the front. With an option it talks to the running\n"
                          "program over the D-Bus session bus and ends.\n"
                          "\n"
                          "Options:\n"
                          "  --status                     print the sensors and channels as a table\n"
                          "  --json                       with --status: print one JSON object\n"
                          "  --prometheus                 with --status: print the Prometheus text format\n"
                          "  --set-mode CHANNEL MODE      set channel 1 to 4 to auto, manual or effect\n"
                          "  --set-power CHANNEL PERCENT  set the power of a manual channel, 0 to 100\n"
                          "  -h, --help                   show this text\n"
                          "  -v, --version                show the version\n"
                          "\n"
                          "Exit status: 0 done; 2 bad usage, a value the program refuses, or a change\n"
                          "while the device is not ready or not connected; 3 the program is not\n"
                          "running; 1 any other failure.\n");
}

TParsedCommandLine ParseCommandLine(const QStringList& arguments) {
    if (arguments.size() <= 1) {
        return Accepted(TCliAction::Window);
    }

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption status(QStringLiteral("status"), QString());
    const QCommandLineOption json(QStringLiteral("json"), QString());
    const QCommandLineOption prometheus(QStringLiteral("prometheus"), QString());
    // The channel is the option's value; the mode or percent after it is the one positional argument.
    const QCommandLineOption setMode(QStringLiteral("set-mode"), QString(), QStringLiteral("CHANNEL"));
    const QCommandLineOption setPower(QStringLiteral("set-power"), QString(), QStringLiteral("CHANNEL"));
    parser.addOptions({help, version, status, json, prometheus, setMode, setPower});

    if (!parser.parse(arguments)) {
        return Refused(parser.errorText());
    }
    if (parser.isSet(help)) {
        return Accepted(TCliAction::Help);
    }
    if (parser.isSet(version)) {
        return Accepted(TCliAction::Version);
    }

    const int actions =
        int(parser.isSet(status)) + int(parser.values(setMode).size()) + int(parser.values(setPower).size());
    const QStringList positional = parser.positionalArguments();
    if (actions == 0) {
        if (parser.isSet(json) || parser.isSet(prometheus)) {
            return Refused(QStringLiteral("--json and --prometheus go with --status"));
        }
        return Refused(QStringLiteral("unexpected argument \"%1\"").arg(positional.value(0)));
    }
    if (actions > 1) {
        return Refused(QStringLiteral("one of --status, --set-mode and --set-power at a time"));
    }

    TCommandLine command;
    if (parser.isSet(status)) {
        if (!positional.isEmpty()) {
            return Refused(QStringLiteral("unexpected argument \"%1\"").arg(positional.first()));
        }
        if (parser.isSet(json) && parser.isSet(prometheus)) {
            return Refused(QStringLiteral("--json or --prometheus, not both"));
        }
        command.action = TCliAction::Status;
        command.format = parser.isSet(json)         ? TStatusFormat::Json
                         : parser.isSet(prometheus) ? TStatusFormat::Prometheus
                                                    : TStatusFormat::Table;
        return {true, command, {}};
    }

    if (parser.isSet(json) || parser.isSet(prometheus)) {
        return Refused(QStringLiteral("--json and --prometheus go with --status"));
    }
    const bool modeAction = parser.isSet(setMode);
    const QString option = modeAction ? QStringLiteral("--set-mode") : QStringLiteral("--set-power");
    const QString what = modeAction ? QStringLiteral("auto, manual or effect") : QStringLiteral("a percent");
    if (positional.size() != 1) {
        return Refused(QStringLiteral("%1 takes a channel and then %2").arg(option, what));
    }
    const QString channelText = parser.value(modeAction ? setMode : setPower);
    const std::optional<unsigned> channel = WholeNumber(channelText);
    if (!channel) {
        return Refused(QStringLiteral("channel must be a number from 1 to 4, not \"%1\"").arg(channelText));
    }
    if (const QString problem = ChannelProblem(*channel); !problem.isEmpty()) {
        return Refused(problem);
    }
    command.channel = *channel;

    if (modeAction) {
        if (const QString problem = ModeProblem(positional.first()); !problem.isEmpty()) {
            return Refused(problem);
        }
        command.action = TCliAction::SetMode;
        command.mode = positional.first();
        return {true, command, {}};
    }

    const std::optional<unsigned> percent = WholeNumber(positional.first());
    if (!percent) {
        return Refused(
            QStringLiteral("percent must be a number from 0 to 100, not \"%1\"").arg(positional.first()));
    }
    if (const QString problem = PercentProblem(*percent); !problem.isEmpty()) {
        return Refused(problem);
    }
    command.action = TCliAction::SetPower;
    command.percent = *percent;
    return {true, command, {}};
}

} // namespace kovarin
