#pragma once

#include <QIcon>

namespace kovarin {

// The program's icon, a small three-bladed fan, drawn in code at 16 x 16 and 32 x 32 pixels for the
// tray and the window. The installed SVG (ui/resources/kovarin-controller.svg) shows the same fan.
QIcon FanIcon();

} // namespace kovarin
