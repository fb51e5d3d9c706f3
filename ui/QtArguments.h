// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace kovarin {

// A start's arguments, split into what belongs to Qt and what belongs to the program.
struct TSplitArguments {
    QStringList own; // the program's name first, then the program's own arguments in order
    QStringList qt;  // Qt's standard arguments with their values, in order
};

// Takes out the arguments that QApplication handles itself (-session ID, -platform NAME,
// -style NAME or -style=NAME, -display HOST:SCREEN, -reverse and the rest; like Qt, with one dash
// or two), so that a session manager's restart command or a user's -style never reaches the
// program's own parser. A Qt argument that takes a value takes the next argument, whatever it is,
// as QApplication does. The first argument is the program itself and always stays in `own`.
TSplitArguments SplitQtArguments(const QStringList& arguments);

} // namespace kovarin
