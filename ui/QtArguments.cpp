// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtArguments.h"

#include <QString>

#include <algorithm>
#include <array>
#include <string_view>

namespace kovarin {

namespace {

// The arguments that QGuiApplication and QApplication read and take out of argv (see "Supported
// Command Line Options" in their documentation, and the X11 platform's own).
constexpr std::array<std::string_view, 17> ValueArguments = {"platform",
                                                             "platformpluginpath",
                                                             "platformtheme",
                                                             "plugin",
                                                             "qwindowgeometry",
                                                             "geometry",
                                                             "qwindowicon",
                                                             "icon",
                                                             "qwindowtitle",
                                                             "title",
                                                             "session",
                                                             "display",
                                                             "name",
                                                             "style",
                                                             "stylesheet",
                                                             "qmljsdebugger",
                                                             "visual"};
constexpr std::array<std::string_view, 6> FlagArguments = {"reverse", "widgetcount", "nograb",
                                                           "dograb",  "sync",        "testability"};
// Those that Qt also takes in the form -name=value.
constexpr std::array<std::string_view, 3> JoinedArguments = {"style", "stylesheet", "qmljsdebugger"};

template <std::size_t N> bool Contains(const std::array<std::string_view, N>& names, const QString& name) {
    const QByteArray bytes = name.toLatin1();
    return std::find(names.begin(), names.end(), std::string_view(bytes.constData(), bytes.size())) !=
           names.end();
}

// The name of a single-dash argument, or of a double-dash one (Qt treats "--style" as "-style");
// empty for anything else, such as "-" or "--".
QString DashedName(const QString& argument) {
    if (argument.startsWith(QLatin1String("--"))) {
        return argument.mid(2);
    }
    if (argument.startsWith(QLatin1Char('-'))) {
        return argument.mid(1);
    }
    return {};
}

} // namespace

TSplitArguments SplitQtArguments(const QStringList& arguments) {
    TSplitArguments split;
    for (qsizetype k = 0; k < arguments.size(); ++k) {
        const QString& argument = arguments[k];
        const QString name = DashedName(argument);
        if (k == 0 || name.isEmpty()) {
            split.own.append(argument);
        } else if (Contains(ValueArguments, name)) {
            split.qt.append(argument);
            if (k + 1 < arguments.size()) {
                split.qt.append(arguments[++k]);
            }
        } else if (Contains(FlagArguments, name) ||
                   (name.contains(QLatin1Char('=')) && Contains(JoinedArguments, name.section('=', 0, 0)))) {
            split.qt.append(argument);
        } else {
            split.own.append(argument);
        }
    }
    return split;
}

} // namespace kovarin
