// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtArguments.h"

#include <gtest/gtest.h>

namespace kovarin::uitest {
namespace {

// Checks how SplitQtArguments divides a command line between the program and Qt. Each table row
// holds an input and the two lists expected from it, and one parameterised test runs every row
// through the function and compares both halves. The rows cover values given separately or joined
// with "=", one or two dashes, plain flags, and lookalikes that must stay with the program.
struct TSplitCase {
    const char* name;
    QStringList arguments; // after the program's name
    QStringList own;       // after the program's name
    // Unlike own, this list is compared as it stands, without a program name in front.
    QStringList qt;
};

class QtArgumentsTest : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(QtArgumentsTest, QtsOwnArgumentsAreTakenOutWithTheirValues) {
    const TSplitCase& c = GetParam();
    // The program's name goes in first, as on a real command line, and must come out at the head
    // of own only. For OursAroundQts, own becomes the name, --status and --json, while qt gets
    // -platform and offscreen, each list in its original order.
    const TSplitArguments split = SplitQtArguments(QStringList{"kovarin-controller"} + c.arguments);
    EXPECT_EQ(split.own, QStringList{"kovarin-controller"} + c.own);
    EXPECT_EQ(split.qt, c.qt);
}

// The name of a row becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores. A joined value counts only for options that take one: -style=Fusion goes
// to Qt, but -reverse=1 stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, QtArgumentsTest,
    ::testing::Values(
        TSplitCase{"None", {}, {}, {}},
        TSplitCase{"SessionRestart", {"-session", "1a2b3c_4"}, {}, {"-session", "1a2b3c_4"}},
        TSplitCase{"SessionAndStyle",
                   {"-session", "abc", "-style", "Fusion"},
                   {},
                   {"-session", "abc", "-style", "Fusion"}},
        TSplitCase{"JoinedValue",
                   {"-style=Fusion", "-stylesheet=a.qss"},
                   {},
                   {"-style=Fusion", "-stylesheet=a.qss"}},
        TSplitCase{"DoubleDash",
                   {"--platform", "offscreen", "--reverse"},
                   {},
                   {"--platform", "offscreen", "--reverse"}},
        TSplitCase{"DisplayAndFlags",
                   {"-display", ":1", "-widgetcount", "-nograb"},
                   {},
                   {"-display", ":1", "-widgetcount", "-nograb"}},
        // The value is taken whatever it looks like, as Qt does.
        TSplitCase{"ValueThatLooksLikeAnOption", {"-title", "--status"}, {}, {"-title", "--status"}},
        TSplitCase{"ValueMissingAtTheEnd", {"--status", "-session"}, {"--status"}, {"-session"}},
        TSplitCase{"OursAroundQts",
                   {"--status", "-platform", "offscreen", "--json"},
                   {"--status", "--json"},
                   {"-platform", "offscreen"}},
        TSplitCase{"OursWithValues",
                   {"--set-mode", "2", "-style", "Fusion", "manual"},
                   {"--set-mode", "2", "manual"},
                   {"-style", "Fusion"}},
        // Unknown options stay with the program, whose parser refuses them.
        TSplitCase{"UnknownStaysOurs",
                   {"-sessions", "x", "--bogus", "-stylex=1"},
                   {"-sessions", "x", "--bogus", "-stylex=1"},
                   {}},
        TSplitCase{"FlagWithValueIsOurs", {"-reverse=1", "-", "--"}, {"-reverse=1", "-", "--"}, {}}),
    [](const ::testing::TestParamInfo<TSplitCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kovarin::uitest
