// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

namespace kovarin {

// The icon with a red mark in its lower right corner, at every size it has.
QIcon WithAlarmMark(const QIcon& icon);

} // namespace kovarin
