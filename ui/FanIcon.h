// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

#include <array>

namespace kovarin {

// The sizes the icon is drawn at: the notification area and the window manager pick the one that
// fits their scale, so the icon stays sharp at 100 % as at 200 % and beyond.
inline constexpr std::array<int, 7> FanIconSizes{16, 22, 24, 32, 48, 64, 128};

// The program's icon, a small three-bladed fan, drawn in code at each of FanIconSizes for the tray
// and the window. The installed SVG (ui/resources/kovarin-controller.svg) shows the same fan.
QIcon FanIcon();

} // namespace kovarin
