// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the running program can be reached on the session bus, and the texts that tell a user
// what happened. Shared by the service, the second start and the command line.
namespace kovarin::bus {

inline constexpr const char* ServiceName = "org.kovarin.Controller";
inline constexpr const char* ObjectPath = "/Controller";
inline constexpr const char* InterfaceName = "org.kovarin.Controller1";
inline constexpr const char* PropertiesInterface = "org.freedesktop.DBus.Properties";

// Error names of the interface's refusals: a value out of range or unknown, and SetPower on a
// channel that is not Manual.
inline constexpr const char* InvalidArgsError = "org.freedesktop.DBus.Error.InvalidArgs";
inline constexpr const char* NotManualError = "org.kovarin.Controller1.Error.NotManual";
// The program is not ready for changes: still starting, or already ending.
inline constexpr const char* UnavailableError = "org.kovarin.Controller1.Error.Unavailable";
// The device takes no change now: its state has not been read yet, or it is not connected. The
// message says which: "the device is not ready yet", "... is not responding", "... is disconnected".
inline constexpr const char* DeviceNotReadyError = "org.kovarin.Controller1.Error.DeviceNotReady";

// Profiles: no profile of that name; a profile file that is refused (the message names the file
// and the key); a file that cannot be written or removed.
inline constexpr const char* NoSuchProfileError = "org.kovarin.Controller1.Error.NoSuchProfile";
inline constexpr const char* ProfileRefusedError = "org.kovarin.Controller1.Error.ProfileRefused";
inline constexpr const char* FailedError = "org.kovarin.Controller1.Error.Failed";
// Show on a program that runs as a service, without a window.
inline constexpr const char* NoWindowError = "org.kovarin.Controller1.Error.NoWindow";

inline constexpr const char* NoBusMessage =
    "kovarin-controller: no D-Bus session bus; scripting is unavailable.";
inline constexpr const char* AlreadyRunningMessage =
    "kovarin-controller is already running; its window was brought to the front.";
inline constexpr const char* NotRunningMessage = "kovarin-controller is not running.";
inline constexpr const char* ServiceRunsMessage =
    "kovarin-controller already runs as a service, without a window; use its options (--status, "
    "--set-mode ...), or stop it first: systemctl --user stop kovarin-controller";
inline constexpr const char* WindowRunsAlreadyMessage =
    "kovarin-controller: its window already runs on this session bus; close it before --service.";
inline constexpr const char* ServiceRunsAlreadyMessage =
    "kovarin-controller: the service already runs on this session bus.";

} // namespace kovarin::bus
