#pragma once

#include "settings/SettingsLocation.h"

#include <string>
#include <string_view>

namespace kovarin {

// Starting the program when the user logs in, the way desktops do it: a desktop entry in the
// user's autostart directory whose Exec= line starts this very executable.
class TAutostart {
public:
    TAutostart(std::string entryPath, std::string executablePath);

    const std::string& EntryPath() const { return entryPath; }

    // Whether the entry is there (whatever wrote it).
    bool Enabled() const;
    // Writes the entry (its directories are created as needed); throws TSettingsWriteError.
    void Enable();
    // Removes the entry; an entry that is already gone is fine. Throws TSettingsWriteError.
    void Disable();

private:
    std::string entryPath;
    std::string executablePath;
};

// ConfigHome()/autostart/kovarin-controller.desktop
std::string AutostartEntryPath(const TSettingsEnvironment& environment);

// The entry's text for the executable at `executablePath`. Throws TSettingsWriteError naming
// `entryPath` when the path cannot be written into a desktop entry (not UTF-8, or control
// characters other than tab, line feed and carriage return).
std::string AutostartEntry(std::string_view executablePath, const std::string& entryPath);

// One argument of an Exec= value: in double quotes with '"', '`', '$' and '\' escaped by a
// backslash and '%' doubled, then the string escapes of the file format applied ('\' as "\\",
// line feed, tab and carriage return as "\n", "\t", "\r"), as desktop entries require.
std::string ExecArgument(std::string_view argument);

} // namespace kovarin
