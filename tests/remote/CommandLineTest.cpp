// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: what each argument list asks for, and what is refused with which reason.

#include "remote/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kovarin {
namespace {

// The program name goes in front because it stands where argv[0] does, so the words of a case
// begin at index 1. Args({}) therefore gives a list of one element, not an empty one, which is the
// start without options. The words are read as UTF-8, which matters for the profile names below
// that hold bytes outside ASCII.
QStringList Args(const std::vector<const char*>& words) {
    QStringList arguments = {"kovarin-controller"};
    for (const char* word : words) {
        arguments.append(QString::fromUtf8(word));
    }
    return arguments;
}

// One accepted argument list and the whole command it must give. Fields an action does not use are
// compared too, so the rows state their defaults: Table, 0, "" and 0. The rows are filled by
// position, so a new field belongs at the end unless each row is changed with it.
struct TAccepted {
    const char* name;
    std::vector<const char*> words;
    TCliAction action;
    TStatusFormat format;
    // Counted from 1, as typed on the command line. 0 stands for an action without a channel.
    unsigned channel;
    // Expected in lower case however it was typed: "Manual" must come back as "manual" and
    // "EFFECT" as "effect".
    const char* mode;
    // 0 is both the default and a power that can be asked for, so only the action tells
    // SetPowerZero from a command that carries no percent.
    unsigned percent;
};

class CommandLineAccepts : public ::testing::TestWithParam<TAccepted> {};

TEST_P(CommandLineAccepts, ItsAction) {
    const TAccepted& c = GetParam();
    const TParsedCommandLine parsed = ParseCommandLine(Args(c.words));
    // Fatal, so that a refused list stops here with the parser's own reason in the output instead
    // of five comparisons against a command that was not filled.
    ASSERT_TRUE(parsed.ok) << parsed.error.toStdString();
    EXPECT_EQ(parsed.command.action, c.action);
    EXPECT_EQ(parsed.command.format, c.format);
    EXPECT_EQ(parsed.command.channel, c.channel);
    // QString treats a null and an empty string as equal, so the rows with "" pass whether the
    // mode was never set or was set to nothing.
    EXPECT_EQ(parsed.command.mode, QString::fromUtf8(c.mode));
    EXPECT_EQ(parsed.command.percent, c.percent);
}

using A = TCliAction;
using F = TStatusFormat;
// Options are tried in both orders ("--status --json" and "--json --status") and values in both
// forms ("--set-mode 4" and "--set-mode=4"), because the result must not depend on either. The
// last argument turns the row's name into the test's name, so names must be unique in the table
// and made of letters, digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineAccepts,
    ::testing::Values(
        TAccepted{"NoArguments", {}, A::Window, F::Table, 0, "", 0},
        TAccepted{"Status", {"--status"}, A::Status, F::Table, 0, "", 0},
        TAccepted{"StatusJson", {"--status", "--json"}, A::Status, F::Json, 0, "", 0},
        TAccepted{"JsonFirst", {"--json", "--status"}, A::Status, F::Json, 0, "", 0},
        TAccepted{"StatusPrometheus", {"--status", "--prometheus"}, A::Status, F::Prometheus, 0, "", 0},
        TAccepted{"SetMode", {"--set-mode", "2", "manual"}, A::SetMode, F::Table, 2, "manual", 0},
        TAccepted{"SetModeWithEquals", {"--set-mode=4", "effect"}, A::SetMode, F::Table, 4, "effect", 0},
        TAccepted{"SetModeAuto", {"--set-mode", "1", "auto"}, A::SetMode, F::Table, 1, "auto", 0},
        TAccepted{
            "ModeAsTheWindowSpellsIt", {"--set-mode", "1", "Manual"}, A::SetMode, F::Table, 1, "manual", 0},
        TAccepted{"ModeInCapitals", {"--set-mode", "3", "EFFECT"}, A::SetMode, F::Table, 3, "effect", 0},
        TAccepted{"SetPower", {"--set-power", "2", "60"}, A::SetPower, F::Table, 2, "", 60},
        TAccepted{"SetPowerZero", {"--set-power", "3", "0"}, A::SetPower, F::Table, 3, "", 0},
        TAccepted{"SetPowerFull", {"--set-power", "4", "100"}, A::SetPower, F::Table, 4, "", 100},
        TAccepted{"Help", {"--help"}, A::Help, F::Table, 0, "", 0},
        TAccepted{"HelpShort", {"-h"}, A::Help, F::Table, 0, "", 0},
        TAccepted{"HelpWinsOverAnAction", {"--status", "--help"}, A::Help, F::Table, 0, "", 0},
        TAccepted{"Version", {"--version"}, A::Version, F::Table, 0, "", 0},
        TAccepted{"VersionShort", {"-v"}, A::Version, F::Table, 0, "", 0},
        TAccepted{"ListSensors", {"--list-sensors"}, A::ListSensors, F::Table, 0, "", 0},
        TAccepted{"ListSensorsJson", {"--list-sensors", "--json"}, A::ListSensors, F::Json, 0, "", 0},
        TAccepted{"JsonBeforeListSensors", {"--json", "--list-sensors"}, A::ListSensors, F::Json, 0, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused argument list. Nothing is expected of the command itself, since it has no meaning
// once the parser has said no.
struct TRefused {
    const char* name;
    std::vector<const char*> words;
    const char* reason; // part of the error text
};

class CommandLineRefuses : public ::testing::TestWithParam<TRefused> {};

TEST_P(CommandLineRefuses, WithItsReason) {
    const TRefused& c = GetParam();
    const TParsedCommandLine parsed = ParseCommandLine(Args(c.words));
    ASSERT_FALSE(parsed.ok);
    // A search for a part of the text, so the wording around the reason may change without
    // touching the table. An empty reason would match every error, so each row needs a real
    // fragment.
    EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(c.reason))) << parsed.error.toStdString();
}

// Two kinds of bad number get different texts. "5" is a number outside the range and is reported
// bare, as not 5; "two", "+2" and 99999999999, which does not fit in 32 bits, are reported in
// quotes as typed. "-5" after --set-power never gets as far as the percent check: the leading dash
// makes it an option, hence "Unknown option '5'".
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRefuses,
    ::testing::Values(
        TRefused{"UnknownOption", {"--turbo"}, "Unknown option 'turbo'"},
        TRefused{"UnknownShortOption", {"-x"}, "Unknown option 'x'"},
        TRefused{"StrayArgument", {"hello"}, "unexpected argument \"hello\""},
        TRefused{"StatusWithArgument", {"--status", "now"}, "unexpected argument \"now\""},
        TRefused{"JsonAlone", {"--json"}, "go with --status"},
        TRefused{"JsonWithSetMode", {"--set-mode", "1", "auto", "--json"}, "go with --status"},
        TRefused{"BothFormats", {"--status", "--json", "--prometheus"}, "not both"},
        TRefused{"TwoActions", {"--status", "--set-mode", "1", "auto"}, "at a time"},
        TRefused{"ListSensorsWithStatus", {"--list-sensors", "--status"}, "at a time"},
        TRefused{"ListSensorsWithProfiles", {"--list-sensors", "--list-profiles"}, "at a time"},
        TRefused{
            "ListSensorsPrometheus", {"--list-sensors", "--prometheus"}, "--prometheus goes with --status"},
        TRefused{"ListSensorsWithArgument", {"--list-sensors", "hwmon"}, "unexpected argument \"hwmon\""},
        TRefused{"SetModeTwice", {"--set-mode", "1", "auto", "--set-mode", "2", "auto"}, "at a time"},
        TRefused{"SetModeWithoutMode",
                 {"--set-mode", "2"},
                 "takes a channel and then auto, manual, effect or curve"},
        TRefused{"SetModeWithoutValue", {"--set-mode"}, "Missing value after '--set-mode'"},
        TRefused{"SetModeTwoModes", {"--set-mode", "2", "auto", "manual"}, "takes a channel"},
        TRefused{"ChannelZero", {"--set-mode", "0", "auto"}, "channel must be 1 to 4, not 0"},
        TRefused{"ChannelFive", {"--set-mode", "5", "auto"}, "channel must be 1 to 4, not 5"},
        TRefused{"ChannelNotANumber", {"--set-mode", "two", "auto"}, "not \"two\""},
        TRefused{"ChannelWithSign", {"--set-power", "+2", "50"}, "not \"+2\""},
        TRefused{"ChannelHuge", {"--set-power", "99999999999", "50"}, "not \"99999999999\""},
        TRefused{"UnknownMode",
                 {"--set-mode", "2", "turbo"},
                 "unknown mode \"turbo\": use auto, manual, effect or curve"},
        TRefused{"PercentAbove100", {"--set-power", "2", "101"}, "percent must be 0 to 100, not 101"},
        TRefused{"PercentNegative", {"--set-power", "2", "-5"}, "Unknown option '5'"},
        TRefused{"PercentWithUnit", {"--set-power", "2", "60%"}, "not \"60%\""},
        TRefused{"PercentMissing", {"--set-power", "2"}, "takes a channel and then a percent"},
        TRefused{"ChannelFiveForPower", {"--set-power", "5", "10"}, "channel must be 1 to 4, not 5"}),
    [](const auto& info) { return std::string(info.param.name); });

// --metrics-file starts the program itself, as a start without options does, with the path as
// given; it goes with no client option.
TEST(CommandLineMetricsFile, StartsTheProgramWithThePath) {
    // Both ways of giving the value, and both an absolute and a relative path: the relative one
    // must come back unchanged, not resolved against the current directory.
    const std::pair<std::vector<const char*>, const char*> accepted[] = {
        {{"--metrics-file", "/var/lib/prometheus/node-exporter/kovarin.prom"},
         "/var/lib/prometheus/node-exporter/kovarin.prom"},
        {{"--metrics-file=textfile/kovarin.prom"}, "textfile/kovarin.prom"},
    };
    for (const auto& [words, path] : accepted) {
        const TParsedCommandLine parsed = ParseCommandLine(Args(words));
        ASSERT_TRUE(parsed.ok) << parsed.error.toStdString();
        // The option adds a path to the normal start and has no action of its own, so whoever
        // handles Window has to look at metricsFile as well.
        EXPECT_EQ(parsed.command.action, A::Window);
        EXPECT_EQ(parsed.command.metricsFile, QString::fromUtf8(path));
    }
    // An empty path means the option was not given. That is why an explicit "" is refused in the
    // table further down: it could not be told apart from no option at all.
    EXPECT_TRUE(ParseCommandLine(Args({})).command.metricsFile.isEmpty());
    // With --service, the service writes it; the service goes with nothing else.
    for (const std::vector<const char*>& words : {std::vector<const char*>{"--service", "--metrics-file", "m.prom"},
                                                  std::vector<const char*>{"--metrics-file", "m.prom", "--service"}}) {
        const TParsedCommandLine parsed = ParseCommandLine(Args(words));
        ASSERT_TRUE(parsed.ok) << parsed.error.toStdString();
        EXPECT_EQ(parsed.command.action, A::Service);
        EXPECT_EQ(parsed.command.metricsFile, QStringLiteral("m.prom"));
    }
    // Only the refusal counts in these two lines, not its text: --service does not go with a
    // client action such as --status, and it may not be repeated.
    EXPECT_FALSE(ParseCommandLine(Args({"--service", "--metrics-file", "m.prom", "--status"})).ok);
    EXPECT_FALSE(ParseCommandLine(Args({"--service", "--service", "--metrics-file", "m.prom"})).ok);

    // The last row differs in kind from those above it: "b.prom" belongs to no option, so it is
    // reported as a stray argument and not as a forbidden combination.
    const std::pair<std::vector<const char*>, const char*> refused[] = {
        {{"--metrics-file"}, "Missing value after '--metrics-file'"},
        {{"--metrics-file", ""}, "takes the path of a file"},
        {{"--metrics-file", "a.prom", "--metrics-file", "b.prom"}, "one --metrics-file at a time"},
        {{"--metrics-file", "a.prom", "--status"}, "goes with no other option"},
        {{"--set-mode", "1", "auto", "--metrics-file", "a.prom"}, "goes with no other option"},
        {{"--metrics-file", "a.prom", "--prometheus"}, "goes with no other option"},
        {{"--metrics-file", "a.prom", "b.prom"}, "unexpected argument \"b.prom\""},
    };
    for (const auto& [words, reason] : refused) {
        const TParsedCommandLine parsed = ParseCommandLine(Args(words));
        // Not fatal, so one wrong row does not hide the rows after it; the expected reason is
        // printed to tell which row failed.
        EXPECT_FALSE(parsed.ok) << reason;
        EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(reason))) << parsed.error.toStdString();
    }
}

// Looks for fragments anywhere in the text, which leaves the wording around them free. The exact
// lines and their layout are held by ListsTheOptionsInAColumn below.
TEST(CommandLineHelp, NamesEveryOptionAndTheExitStatuses) {
    const QString help = HelpText();
    for (const char* word :
         {"--status", "--json", "--prometheus", "--metrics-file PATH", "--set-mode CHANNEL",
          "--set-power CHANNEL", "--help", "--version", "2 bad usage", "3 the program"}) {
        EXPECT_TRUE(help.contains(QString::fromUtf8(word))) << word;
    }
}

// The profile options: the name is checked here already, so a bad one never reaches the bus.
TEST(CommandLineProfiles, AcceptedWithTheirNameAndMinutes) {
    struct TCase {
        std::vector<const char*> words;
        TCliAction action;
        const char* profile;
        unsigned minutes;
    };
    // The minutes depend on the action when --for is absent: 0 for --profile, but 15 for
    // --full-speed. The limits 1 and 10080 are both accepted, the upper one being a week (7 * 24 *
    // 60). The long name to save has 29 characters and uses letters, digits, spaces and dashes, so
    // it lies within the 32 allowed.
    const TCase cases[] = {
        {{"--profile", "Night"}, A::ApplyProfile, "Night", 0},
        {{"--profile", "Full boost", "--for", "15"}, A::ApplyProfile, "Full boost", 15},
        {{"--for=1", "--profile=a-b_c"}, A::ApplyProfile, "a-b_c", 1},
        {{"--profile", "x", "--for", "10080"}, A::ApplyProfile, "x", 10080},
        {{"--save-profile", "Before reset 2026-12-16 20-30"},
         A::SaveProfile,
         "Before reset 2026-12-16 20-30",
         0},
        {{"--delete-profile", "Night"}, A::DeleteProfile, "Night", 0},
        {{"--list-profiles"}, A::ListProfiles, "", 0},
        {{"--full-speed"}, A::FullSpeed, "", 15},
        {{"--full-speed", "--for", "90"}, A::FullSpeed, "", 90},
        {{"--for=1", "--full-speed"}, A::FullSpeed, "", 1},
    };
    for (const TCase& c : cases) {
        const TParsedCommandLine parsed = ParseCommandLine(Args(c.words));
        // front() is the first word of the case and not the program name, which Args adds only to
        // its own copy. It needs at least one word, so an empty list cannot be a row here.
        ASSERT_TRUE(parsed.ok) << c.words.front() << ": " << parsed.error.toStdString();
        EXPECT_EQ(parsed.command.action, c.action) << c.words.front();
        EXPECT_EQ(parsed.command.profile, QString::fromUtf8(c.profile));
        EXPECT_EQ(parsed.command.minutes, c.minutes);
    }
}

TEST(CommandLineProfiles, RefusedWithTheirReason) {
    // One character more than the 32 allowed. The string needs a name of its own because the table
    // keeps only the pointer from c_str(), which must stay valid until the loop is done.
    const std::string tooLong(33, 'x');
    // The bytes \xc3\xbc are one letter in UTF-8, so that name is short enough and is refused for
    // its character alone. "-5" is reported here as a bad number of minutes, unlike after
    // --set-power, because --for takes the next word as its value even when it begins with a dash.
    const std::vector<std::pair<std::vector<const char*>, const char*>> cases = {
        {{"--profile", "../night"}, "invalid profile name \"../night\""},
        {{"--save-profile", ""}, "invalid profile name"},
        {{"--delete-profile", tooLong.c_str()}, "invalid profile name"},
        {{"--profile", "Gr\xc3\xbcn"}, "invalid profile name"},
        {{"--save-profile", "\xc3\x9cmlaut"}, "use 1 to 32 ASCII letters, digits, spaces, '-' or '_'"},
        {{"--profile", "Night", "--for", "0"}, "--for takes minutes from 1 to 10080, not \"0\""},
        {{"--profile", "Night", "--for", "10081"}, "--for takes minutes"},
        {{"--profile", "Night", "--for", "-5"}, "--for takes minutes"},
        {{"--for", "5"}, "--for goes with --profile"},
        {{"--save-profile", "a", "--for", "5"}, "--for goes with --profile"},
        {{"--profile", "a", "--list-profiles"}, "at a time"},
        {{"--list-profiles", "extra"}, "unexpected argument \"extra\""},
        {{"--list-profiles", "--json"}, "--json and --prometheus go with --status"},
        {{"--profile"}, "Missing value"},
        {{"--full-speed", "--for", "0"}, "--for takes minutes from 1 to 10080, not \"0\""},
        {{"--full-speed", "--profile", "Night"}, "at a time"},
        {{"--full-speed", "extra"}, "unexpected argument \"extra\""},
        {{"--full-speed", "--status"}, "at a time"},
    };
    for (const auto& [words, reason] : cases) {
        const TParsedCommandLine parsed = ParseCommandLine(Args(words));
        ASSERT_FALSE(parsed.ok) << words.front();
        EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(reason))) << parsed.error.toStdString();
    }
}

// The options part of --help is written from the option table: each option on its own line, the
// descriptions in one column.
TEST(CommandLineHelp, ListsTheOptionsInAColumn) {
    const QString help = HelpText();
    // The longest entry, "--set-power CHANNEL PERCENT", sets the column: 2 spaces, 27 characters
    // and 2 more spaces put each description after 31 characters. A longer option would move every
    // line. The block runs from "Options:" to "Exit status:" without a gap, so an option added to
    // the help has to be added here too.
    const QString options = QStringLiteral(
        "Options:\n"
        "  --status                     print the sensors and channels as a table\n"
        "  --json                       with --status: print one JSON object\n"
        "  --prometheus                 with --status: print the Prometheus text format\n"
        "  --set-mode CHANNEL MODE      set channel 1 to 4 to auto, manual, effect or curve\n"
        "  --set-power CHANNEL PERCENT  set the power of a manual channel, 0 to 100\n"
        "  --profile NAME               apply the profile NAME\n"
        "  --full-speed                 every channel manual at 100 % for 15 minutes, then back to the setup "
        "before\n"
        "  --for MINUTES                with --profile or --full-speed: for MINUTES minutes, then back to "
        "the "
        "setup before\n"
        "  --save-profile NAME          save the current setup as the profile NAME\n"
        "  --delete-profile NAME        delete the profile NAME\n"
        "  --list-profiles              list the profiles; \"* \" marks the one the device matches\n"
        "  --list-sensors               list the computer's own temperature sensors; with --json as JSON\n"
        "  --service                    run without any window, as a service of the session (no display "
        "needed)\n"
        "  --metrics-file PATH          start the program and write its Prometheus text to PATH each second\n"
        "  -h, --help                   show this text\n"
        "  -v, --version                show the version\n"
        "\n"
        "Exit status:");
    EXPECT_TRUE(help.contains(options)) << help.toStdString();
}

} // namespace
} // namespace kovarin
