// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Autostart.h"

#include "settings/IniFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace kovarin {

namespace {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF).
bool IsUtf8(std::string_view text) {
    // Each round takes one whole character: the first byte tells the length and gives the top
    // bits, and the following bytes add six bits each.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        int length = 0;
        uint32_t point = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            point = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            point = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            point = byte & 0x07;
        } else {
            // Reached by a continuation byte (0x80 to 0xBF) where a character should start, and by
            // 0xF8 and above.
            return false;
        }
        // A character cut off at the end of the text is refused here, before the loop would read
        // past it.
        if (i + length > text.size())
            return false;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // For the bytes C3 A9 this gives 0x03 shifted by six, plus 0x29, which is 0xE9.
            point = (point << 6) | (next & 0x3F);
        }
        // Indexed by length, the least code point that needs that many bytes. C0 AF decodes to
        // 0x2F, below 0x80, and is refused as overlong.
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Whether anything stands at `path`, a dangling link included.
bool Exists(const std::string& path) {
    // lstat() looks at the link itself, where stat() would follow it and fail on a dangling one.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Tab, line feed and carriage return pass because ExecArgument has escapes for them.
bool HasForbiddenControl(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F)
            return true;
    }
    return false;
}

} // namespace

TAutostart::TAutostart(std::string entryPath, std::string executablePath, std::string formerEntryPath)
    : entryPath(std::move(entryPath)), executablePath(std::move(executablePath)),
      formerEntryPath(std::move(formerEntryPath)) {}

// Although const, this may rename or remove a file through MoveFormerEntry. The former path still
// counts afterwards, because the move may have failed and left that entry in place.
bool TAutostart::Enabled() const {
    MoveFormerEntry();
    return Exists(entryPath) || (!formerEntryPath.empty() && Exists(formerEntryPath));
}

void TAutostart::Enable() {
    MoveFormerEntry();
    // The text is built before the file is touched, so a path that AutostartEntry refuses leaves
    // an existing entry as it was.
    ReplaceWholeFile(entryPath, AutostartEntry(executablePath, entryPath), true);
}

void TAutostart::Disable() {
    MoveFormerEntry();
    for (const std::string* path : {&entryPath, &formerEntryPath}) {
        // A file that is already gone counts as removed. The former path is tried as well, since
        // an entry left there by a failed move would keep the autostart on.
        if (!path->empty() && ::unlink(path->c_str()) != 0 && errno != ENOENT)
            throw TSettingsWriteError(*path);
    }
}

void TAutostart::MoveFormerEntry() const {
    if (formerEntryMoved || formerEntryPath.empty())
        return;
    // Set before the work, so each object tries only once, even if the move fails. The results
    // below are not checked; Enabled and Disable look at both paths for that reason.
    formerEntryMoved = true;
    if (!Exists(formerEntryPath))
        return;
    // rename() moves a dotfile manager's link as a link.
    if (Exists(entryPath))
        ::unlink(formerEntryPath.c_str());
    else
        ::rename(formerEntryPath.c_str(), entryPath.c_str());
}

std::string AutostartEntryPath(const TSettingsEnvironment& environment) {
    return ConfigHome(environment) + "/autostart/org.kovarin.Controller.desktop";
}

std::string FormerAutostartEntryPath(const TSettingsEnvironment& environment) {
    return ConfigHome(environment) + "/autostart/kovarin-controller.desktop";
}

// Two layers: first the quoting of an Exec argument, then the escapes of the file's string values.
// The path /opt/a$b becomes "/opt/a\$b" and then "/opt/a\\$b", quotes included.
std::string ExecArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        // A single percent sign would start a field code such as %f, so 50% is written as 50%%.
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The file format's own escapes come on top of the quoting: its reader undoes them first.
    std::string value;
    for (const char c : quoted) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

std::string AutostartEntry(std::string_view executablePath, const std::string& entryPath) {
    // Checked before any text is made. `entryPath` serves only to name the file in the error.
    if (!IsUtf8(executablePath) || HasForbiddenControl(executablePath))
        throw TSettingsWriteError(entryPath);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kovarin Controller\n"
           "Comment=Control the fans and lamps of a Velmor Kovarin fan controller\n"
           "Exec=" +
           ExecArgument(executablePath) +
           "\n"
           "Icon=kovarin-controller\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

} // namespace kovarin
