// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/SettingsLocation.h"

#include <string>
#include <string_view>

namespace kovarin {

// Starting the program when the user logs in, the way desktops do it: a desktop entry in the
// user's autostart directory whose Exec= line starts this very executable.
//
// Earlier versions named the entry differently (`formerEntryPath`). The first time the entry is
// read or changed, a former entry takes the new name; when both are there, the new one stays and
// the former one goes, so the program never starts twice at login.
class TAutostart {
public:
    TAutostart(std::string entryPath, std::string executablePath, std::string formerEntryPath = {});

    const std::string& EntryPath() const { return entryPath; }

    // Whether the entry is there (whatever wrote it).
    bool Enabled() const;
    // Writes the entry (its directories are created as needed); throws TSettingsWriteError.
    void Enable();
    // Removes the entry; an entry that is already gone is fine. Throws TSettingsWriteError.
    void Disable();

private:
    // Once: gives a former entry the new name, or removes it beside a new one. A failure leaves
    // the former entry where it is; Enabled() still counts it and Disable() still removes it.
    void MoveFormerEntry() const;

    std::string entryPath;
    std::string executablePath;
    std::string formerEntryPath;
    mutable bool formerEntryMoved = false;
};

// ConfigHome()/autostart/org.kovarin.Controller.desktop, named like the program's desktop file.
std::string AutostartEntryPath(const TSettingsEnvironment& environment);

// ConfigHome()/autostart/kovarin-controller.desktop: where versions before 1.0.0 wrote the entry.
std::string FormerAutostartEntryPath(const TSettingsEnvironment& environment);

// The entry's text for the executable at `executablePath`. Throws TSettingsWriteError naming
// `entryPath` when the path cannot be written into a desktop entry (not UTF-8, or control
// characters other than tab, line feed and carriage return).
std::string AutostartEntry(std::string_view executablePath, const std::string& entryPath);

// One argument of an Exec= value: in double quotes with '"', '`', '$' and '\' escaped by a
// backslash and '%' doubled, then the string escapes of the file format applied ('\' as "\\",
// line feed, tab and carriage return as "\n", "\t", "\r"), as desktop entries require.
std::string ExecArgument(std::string_view argument);

} // namespace kovarin
