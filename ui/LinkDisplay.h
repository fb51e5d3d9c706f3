// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceState.h"

#include <QIcon>
#include <QString>

#include <string>

// How the main window and the tray icon show where the link to the device stands. When connected,
// everything looks as it always has, plus the port's name in the tray's hint.
namespace kovarin {

inline constexpr const char* MainWindowCaption = "Velmor Kovarin Controller";
inline constexpr const char* TrayHint = "Velmor Controller by QJ";

// The tray's hint with a second line: "Connected on /dev/ttyUSB0", "Not responding on ..." or
// "Disconnected, looking for the device…".
QString TrayToolTip(TLinkState linkState, const std::string& portPath);

// The main window's caption, with " (not responding)" or " (disconnected)" appended.
QString WindowCaption(TLinkState linkState);
// The same, and while connected " (resetting)" from "Reset hardware" until the device has been read
// again, or " (not fully read)" when the device has not answered every block of its refresh.
QString WindowCaption(TLinkState linkState, TRefreshStage stage, bool resetting = false);

// What the greyed reading boxes say in colour, in words for a screen reader: empty while connected.
QString LinkStateDescription(TLinkState linkState);

// The same icon in shades of grey and fainter, at every size it has.
QIcon GreyedIcon(const QIcon& icon);

} // namespace kovarin
