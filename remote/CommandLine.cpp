// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/CommandLine.h"

#include "remote/Status.h"
#include "settings/Profiles.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kovarin {

namespace {

// A whole number written with digits only: no sign, no blanks, no base prefix.
std::optional<unsigned> WholeNumber(const QString& text) {
    // Nine digits are at most 999999999, which fits a 32-bit unsigned, so the loop below cannot
    // overflow. Leading zeros count too: "0000000001" is refused for its length.
    if (text.isEmpty() || text.size() > 9) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const QChar c : text) {
        // Compares with the ASCII digits, because QChar's own digit test also accepts those of
        // other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        // "15" goes from 0 to 0 * 10 + 1 = 1 and then to 1 * 10 + 5 = 15.
        value = value * 10 + static_cast<unsigned>(c.unicode() - '0');
    }
    return value;
}

// What an option asks for: an action of its own, or the format of --status.
enum class TOptionAction {
    Status,
    Json,
    Prometheus,
    SetMode,
    SetPower,
    ApplyProfile,
    FullSpeed,
    // Like Json and Prometheus, this only modifies an action; ParseCommandLine does not count it
    // as one.
    For,
    SaveProfile,
    DeleteProfile,
    ListProfiles,
    ListSensors,
    Service,
    MetricsFile,
    Help,
    // Has to stay last, and the enumerators without values of their own: EachActionOnce takes
    // Version + 1 as the number of actions.
    Version,
};

// Every option, in the order --help lists them. The table registers the options with the parser
// and writes the options part of --help, so the two cannot drift apart.
struct TOptionRow {
    const char* shortName; // "" for none
    const char* longName;
    // "" for a switch. Otherwise its first word names the option's value, and a word after it the
    // positional argument that goes with the option.
    const char* valueName;
    const char* description;
    TOptionAction action;
};

// A row's index ties this table to the vector from ParserOptions: OptionFor looks an action up
// here and takes the option at the same index.
constexpr auto Options = std::to_array<TOptionRow>({
    {"", "status", "", "print the sensors and channels as a table", TOptionAction::Status},
    {"", "json", "", "with --status: print one JSON object", TOptionAction::Json},
    {"", "prometheus", "", "with --status: print the Prometheus text format", TOptionAction::Prometheus},
    {"", "set-mode", "CHANNEL MODE", "set channel 1 to 4 to auto, manual, effect or curve",
     TOptionAction::SetMode},
    {"", "set-power", "CHANNEL PERCENT", "set the power of a manual channel, 0 to 100",
     TOptionAction::SetPower},
    {"", "profile", "NAME", "apply the profile NAME", TOptionAction::ApplyProfile},
    {"", "full-speed", "", "every channel manual at 100 % for 15 minutes, then back to the setup before",
     TOptionAction::FullSpeed},
    {"", "for", "MINUTES",
     "with --profile or --full-speed: for MINUTES minutes, then back to the setup before",
     TOptionAction::For},
    {"", "save-profile", "NAME", "save the current setup as the profile NAME", TOptionAction::SaveProfile},
    {"", "delete-profile", "NAME", "delete the profile NAME", TOptionAction::DeleteProfile},
    {"", "list-profiles", "", "list the profiles; \"* \" marks the one the device matches",
     TOptionAction::ListProfiles},
    {"", "list-sensors", "", "list the computer's own temperature sensors; with --json as JSON",
     TOptionAction::ListSensors},
    {"", "service", "", "run without any window, as a service of the session (no display needed)",
     TOptionAction::Service},
    {"", "metrics-file", "PATH", "start the program and write its Prometheus text to PATH each second",
     TOptionAction::MetricsFile},
    {"h", "help", "", "show this text", TOptionAction::Help},
    {"v", "version", "", "show the version", TOptionAction::Version},
});

// Each action has one row.
constexpr bool EachActionOnce() {
    for (const TOptionRow& row : Options) {
        if (std::count_if(Options.begin(), Options.end(),
                          [&](const TOptionRow& other) { return other.action == row.action; }) != 1) {
            return false;
        }
    }
    // The loop has ruled out duplicates, so an equal count means that no action is missing:
    // Version is 15, and 15 + 1 matches the 16 rows.
    return Options.size() == static_cast<std::size_t>(TOptionAction::Version) + 1;
}
// An action added without a row stops the build here, before OptionFor could throw for it at run
// time.
static_assert(EachActionOnce());

// The parser's options, one for each row of the table and in its order. The help text is not
// QCommandLineParser's, so their descriptions stay empty.
std::vector<QCommandLineOption> ParserOptions() {
    std::vector<QCommandLineOption> options;
    for (const TOptionRow& row : Options) {
        QStringList names;
        if (*row.shortName != '\0') {
            names.append(QString::fromLatin1(row.shortName));
        }
        names.append(QString::fromLatin1(row.longName));
        // "CHANNEL MODE" is cut to "CHANNEL", so in "--set-mode 2 manual" the parser takes 2 as
        // the option's value and leaves "manual" as a positional argument. An empty name makes the
        // option a switch.
        const QString valueName = QString::fromLatin1(row.valueName).section(QLatin1Char(' '), 0, 0);
        options.emplace_back(names, QString(), valueName);
    }
    return options;
}

// `options` must come from ParserOptions, unchanged and in its order. The result refers into that
// vector, so the vector has to outlive it.
const QCommandLineOption& OptionFor(const std::vector<QCommandLineOption>& options, TOptionAction action) {
    for (std::size_t i = 0; i < Options.size(); ++i) {
        if (Options[i].action == action) {
            return options[i];
        }
    }
    throw std::logic_error("an option action without a row in the option table");
}

// "-h, --help" or "--set-mode CHANNEL MODE".
QString OptionNames(const TOptionRow& row) {
    QString names;
    if (*row.shortName != '\0') {
        names = QStringLiteral("-%1, ").arg(QString::fromLatin1(row.shortName));
    }
    names += QStringLiteral("--") + QString::fromLatin1(row.longName);
    if (*row.valueName != '\0') {
        names += QLatin1Char(' ') + QString::fromLatin1(row.valueName);
    }
    return names;
}

// One line an option, its description in a column two blanks right of the longest names.
QString OptionLines() {
    // The width is needed before the first line can be padded, hence two passes. The longest
    // entry, "--set-power CHANNEL PERCENT", has 27 characters, so each description starts after 2
    // + 27 + 2 = 31.
    qsizetype width = 0;
    for (const TOptionRow& row : Options) {
        width = std::max(width, OptionNames(row).size());
    }
    QString lines;
    for (const TOptionRow& row : Options) {
        lines += QStringLiteral("  ") + OptionNames(row).leftJustified(width) + QStringLiteral("  ") +
                 QString::fromLatin1(row.description) + QLatin1Char('\n');
    }
    return lines;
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

// --for MINUTES, when given, into `command`.
TParsedCommandLine WithMinutes(const QCommandLineParser& parser, const QCommandLineOption& forMinutes,
                               TCommandLine command) {
    // Without --for the minutes already in `command` stay, which is how --full-speed keeps its
    // default.
    if (parser.isSet(forMinutes)) {
        const std::optional<unsigned> minutes = WholeNumber(parser.value(forMinutes));
        // WholeNumber turns away "1h" or an empty text; 0 is a whole number and falls to the lower
        // bound.
        if (!minutes || *minutes < 1 || *minutes > MaxProfileMinutes) {
            return Refused(QStringLiteral("--for takes minutes from 1 to %1, not \"%2\"")
                               .arg(MaxProfileMinutes)
                               .arg(parser.value(forMinutes)));
        }
        command.minutes = *minutes;
    }
    return {true, command, {}};
}

// --profile NAME [--for MINUTES], --full-speed [--for MINUTES], --save-profile NAME,
// --delete-profile NAME or --list-profiles.
TParsedCommandLine ProfileCommand(const QCommandLineParser& parser, const QCommandLineOption& apply,
                                  const QCommandLineOption& fullSpeed, const QCommandLineOption& forMinutes,
                                  const QCommandLineOption& save, const QCommandLineOption& remove) {
    TCommandLine command;
    // Expects that exactly one profile option was given, which ParseCommandLine has counted before
    // the call.
    if (parser.isSet(fullSpeed)) {
        command.action = TCliAction::FullSpeed;
        // Set before WithMinutes, so that a --for can replace it.
        command.minutes = FullSpeedMinutes;
        return WithMinutes(parser, forMinutes, command);
    }
    // With one profile option certain and the other four ruled out, only --list-profiles is left;
    // that is why it is not among the parameters.
    if (!parser.isSet(apply) && !parser.isSet(save) && !parser.isSet(remove)) {
        command.action = TCliAction::ListProfiles;
        return {true, command, {}};
    }
    command.action = parser.isSet(apply)  ? TCliAction::ApplyProfile
                     : parser.isSet(save) ? TCliAction::SaveProfile
                                          : TCliAction::DeleteProfile;
    // Tests the options in the same order as the action above, so that the name belongs to the
    // chosen action.
    command.profile = parser.value(parser.isSet(apply) ? apply : parser.isSet(save) ? save : remove);
    // Checked before anything goes over the bus, so a bad name is refused even when no program
    // runs.
    if (const QString problem = ProfileNameProblem(command.profile); !problem.isEmpty()) {
        return Refused(problem);
    }
    // --for changes something only for --profile here: ParseCommandLine has already refused it
    // with --save-profile and --delete-profile.
    return WithMinutes(parser, forMinutes, command);
}

// --metrics-file PATH: the program itself runs and writes the file; no other option goes with it
// but --service.
TParsedCommandLine MetricsFileCommand(const QCommandLineParser& parser,
                                      const QCommandLineOption& metricsFile) {
    const bool service = parser.isSet(QStringLiteral("service"));
    // optionNames has one entry for each occurrence. "--service --metrics-file m" gives 2 names
    // against 1 value + 1 and passes; a further --json makes 3 and is refused. Two --metrics-file
    // are 2 against 2, so they pass here and get their own message below.
    if (parser.optionNames().size() != parser.values(metricsFile).size() + (service ? 1 : 0)) {
        return Refused(QStringLiteral("--metrics-file starts the program; it goes with no other option"));
    }
    if (const QStringList positional = parser.positionalArguments(); !positional.isEmpty()) {
        return Refused(QStringLiteral("unexpected argument \"%1\"").arg(positional.first()));
    }
    if (parser.values(metricsFile).size() > 1) {
        return Refused(QStringLiteral("one --metrics-file at a time"));
    }
    // The file is an addition to a normal start, so the action stays Window or Service and the
    // path travels beside it.
    TParsedCommandLine parsed = Accepted(service ? TCliAction::Service : TCliAction::Window);
    parsed.command.metricsFile = parser.value(metricsFile);
    // An empty path, as from --metrics-file "", counts as given for the parser, so it has to be
    // caught here.
    if (parsed.command.metricsFile.isEmpty()) {
        return Refused(QStringLiteral("--metrics-file takes the path of a file"));
    }
    return parsed;
}

} // namespace

// An empty result means that the name is valid. ValidProfileName alone decides that; the rest only
// picks the message.
QString ProfileNameProblem(const QString& name) {
    if (ValidProfileName(name.toStdString())) {
        return {};
    }
    // The test for an empty name must come first, because front() and back() need at least one
    // character. An empty name gets the general message below.
    if (!name.isEmpty() && (name.front() == u' ' || name.back() == u' ')) {
        return QStringLiteral("invalid profile name \"%1\": a name neither starts nor ends with a space")
            .arg(name);
    }
    return QStringLiteral(
               "invalid profile name \"%1\": use 1 to 32 ASCII letters, digits, spaces, '-' or '_'")
        .arg(name);
}

// Only the options part comes from the table. The usage lines and exit statuses are written by
// hand, so a new option needs its usage line here, and a changed mapping in the client's FromError
// needs its text here.
QString HelpText() {
    return QStringLiteral("Usage: kovarin-controller\n"
                          "       kovarin-controller --status [--json | --prometheus]\n"
                          "       kovarin-controller --set-mode CHANNEL auto|manual|effect|curve\n"
                          "       kovarin-controller --set-power CHANNEL PERCENT\n"
                          "       kovarin-controller --profile NAME [--for MINUTES]\n"
                          "       kovarin-controller --full-speed [--for MINUTES]\n"
                          "       kovarin-controller --save-profile NAME | --delete-profile NAME\n"
                          "       kovarin-controller --list-profiles\n"
                          "       kovarin-controller --list-sensors [--json]\n"
                          "       kovarin-controller --service [--metrics-file PATH]\n"
                          "       kovarin-controller --metrics-file PATH\n"
                          "\n"
                          "Without options the program starts its window, or brings the window of the\n"
                          "program that already runs to the front. With an option it talks to the running\n"
                          "program over the D-Bus session bus and ends. --list-sensors reads the sensors\n"
                          "from /sys itself, with or without a running program; --metrics-file starts the\n"
                          "program as it starts without options, or with --service.\n"
                          "\n"
                          "Options:\n") +
           OptionLines() +
           QStringLiteral("\n"
                          "Exit status: 0 done; 2 bad usage, a value the program refuses, a change\n"
                          "while the device is not ready or not connected, or a profile name that is\n"
                          "invalid, missing or whose file is refused; 3 the program is not running;\n"
                          "1 any other failure.\n");
}

// Narrows the input step by step, and the order matters. Help and version win over anything that
// parses; then come --metrics-file and --service, which start the program, then a misplaced --for,
// then the number of actions. After the check for more than one, exactly one action is left, and
// the branches below rely on that when they look only at their own arguments.
TParsedCommandLine ParseCommandLine(const QStringList& arguments) {
    // The first argument is the program's own name, so a single entry means that no option was
    // given.
    if (arguments.size() <= 1) {
        return Accepted(TCliAction::Window);
    }

    QCommandLineParser parser;
    // A single dash starts short options, so a percent of "-5" is taken for an unknown option and
    // refused by parse.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const std::vector<QCommandLineOption> options = ParserOptions();
    for (const QCommandLineOption& option : options) {
        parser.addOption(option);
    }
    const QCommandLineOption& help = OptionFor(options, TOptionAction::Help);
    const QCommandLineOption& version = OptionFor(options, TOptionAction::Version);
    const QCommandLineOption& status = OptionFor(options, TOptionAction::Status);
    const QCommandLineOption& json = OptionFor(options, TOptionAction::Json);
    const QCommandLineOption& prometheus = OptionFor(options, TOptionAction::Prometheus);
    const QCommandLineOption& setMode = OptionFor(options, TOptionAction::SetMode);
    const QCommandLineOption& setPower = OptionFor(options, TOptionAction::SetPower);

    // parse only reports an error, where process would print it and end the program; the caller
    // gets the text instead.
    if (!parser.parse(arguments)) {
        return Refused(parser.errorText());
    }
    // Comes before the checks of combinations, so "--help --json" shows the help and is not
    // refused.
    if (parser.isSet(help)) {
        return Accepted(TCliAction::Help);
    }
    if (parser.isSet(version)) {
        return Accepted(TCliAction::Version);
    }

    const QCommandLineOption& applyProfile = OptionFor(options, TOptionAction::ApplyProfile);
    const QCommandLineOption& forMinutes = OptionFor(options, TOptionAction::For);
    const QCommandLineOption& saveProfile = OptionFor(options, TOptionAction::SaveProfile);
    const QCommandLineOption& deleteProfile = OptionFor(options, TOptionAction::DeleteProfile);
    const QCommandLineOption& listProfiles = OptionFor(options, TOptionAction::ListProfiles);
    const QCommandLineOption& fullSpeed = OptionFor(options, TOptionAction::FullSpeed);
    // Options with a value count once per occurrence, switches once at most: "--profile A
    // --profile B" gives 2 and is refused later, while a repeated --list-profiles still counts 1.
    const int profileActions = int(parser.values(applyProfile).size()) + int(parser.isSet(fullSpeed)) +
                               int(parser.values(saveProfile).size()) +
                               int(parser.values(deleteProfile).size()) + int(parser.isSet(listProfiles));

    const QCommandLineOption& listSensors = OptionFor(options, TOptionAction::ListSensors);

    const int actions = int(parser.isSet(status)) + int(parser.values(setMode).size()) +
                        int(parser.values(setPower).size()) + profileActions + int(parser.isSet(listSensors));
    const QStringList positional = parser.positionalArguments();
    const QCommandLineOption& metricsFile = OptionFor(options, TOptionAction::MetricsFile);
    // Has to come before the --service branch, which accepts no second option and would refuse the
    // permitted pair of the two.
    if (parser.isSet(metricsFile)) {
        return MetricsFileCommand(parser, metricsFile);
    }
    const QCommandLineOption& service = OptionFor(options, TOptionAction::Service);
    if (parser.isSet(service)) {
        // `actions` does not include --json, --prometheus or --for; the number of option names
        // catches those, and a repeated --service as well.
        const bool alone = actions == 0 && positional.isEmpty() && parser.optionNames().size() == 1;
        if (!alone) {
            return Refused(QStringLiteral("--service goes with no other option"));
        }
        return Accepted(TCliAction::Service);
    }
    // Stands before the check for no action, so that a lone "--for 10" gets this message.
    // "--status --for 10" has one action but the wrong one, and is refused here too.
    if (parser.isSet(forMinutes) &&
        (actions != 1 || !(parser.isSet(applyProfile) || parser.isSet(fullSpeed)))) {
        return Refused(QStringLiteral("--for goes with --profile or --full-speed"));
    }
    if (actions == 0) {
        if (parser.isSet(json) || parser.isSet(prometheus)) {
            return Refused(
                QStringLiteral("--json and --prometheus go with --status (--json also with --list-sensors)"));
        }
        // Reached with plain words only, as in "kovarin-controller foo". value(0) gives an empty
        // text when there is no positional argument either, as after a lone "--", where first()
        // would need an element.
        return Refused(QStringLiteral("unexpected argument \"%1\"").arg(positional.value(0)));
    }
    // Past this check exactly one action remains, since the branch above has dealt with none.
    if (actions > 1) {
        return Refused(QStringLiteral(
            "one of --status, --set-mode, --set-power, --list-sensors and the profile options at a time"));
    }
    if (parser.isSet(listSensors)) {
        if (parser.isSet(prometheus)) {
            return Refused(QStringLiteral("--prometheus goes with --status"));
        }
        if (!positional.isEmpty()) {
            return Refused(QStringLiteral("unexpected argument \"%1\"").arg(positional.first()));
        }
        TCommandLine command;
        command.action = TCliAction::ListSensors;
        // Json is the only other format here; --prometheus was refused above.
        command.format = parser.isSet(json) ? TStatusFormat::Json : TStatusFormat::Table;
        return {true, command, {}};
    }
    // The total is 1 by now, so a 1 here means that the single action is a profile option.
    if (profileActions == 1) {
        if (parser.isSet(json) || parser.isSet(prometheus)) {
            return Refused(QStringLiteral("--json and --prometheus go with --status"));
        }
        if (!positional.isEmpty()) {
            return Refused(QStringLiteral("unexpected argument \"%1\"").arg(positional.first()));
        }
        return ProfileCommand(parser, applyProfile, fullSpeed, forMinutes, saveProfile, deleteProfile);
    }

    TCommandLine command;
    if (parser.isSet(status)) {
        if (!positional.isEmpty()) {
            return Refused(QStringLiteral("unexpected argument \"%1\"").arg(positional.first()));
        }
        // Refused instead of ranked, because the choice of format below would silently prefer
        // JSON.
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
    // Only --set-mode and --set-power are left, so the absence of the first means the second.
    const bool modeAction = parser.isSet(setMode);
    const QString option = modeAction ? QStringLiteral("--set-mode") : QStringLiteral("--set-power");
    const QString what =
        modeAction ? QStringLiteral("auto, manual, effect or curve") : QStringLiteral("a percent");
    // The channel is already taken as the option's value, so one positional argument must remain:
    // "--set-power 2 50" leaves "50", while "--set-power 2" leaves none and is refused.
    if (positional.size() != 1) {
        return Refused(QStringLiteral("%1 takes a channel and then %2").arg(option, what));
    }
    const QString channelText = parser.value(modeAction ? setMode : setPower);
    // Checked in two steps for two messages: text that is no number is refused here, a number out
    // of range by ChannelProblem.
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
        // The dereference relies on ModeProblem having found nothing wrong with this same text.
        command.mode = ModeName(*ModeFromName(positional.first())); // as the bus spells it
        return {true, command, {}};
    }

    // "50%" or "5.5" already fails here, as only digits pass; the range is left to PercentProblem.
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
