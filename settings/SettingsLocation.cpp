// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SettingsLocation.h"

#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kovarin {

namespace {

std::string DirectoryOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

// Whether `directory` is the system's /usr hierarchy or lies in it, after resolving its links
// (/bin is a link to /usr/bin on merged systems).
bool IsSystemDirectory(const std::string& directory) {
    char* resolved = ::realpath(directory.c_str(), nullptr);
    const std::string real = resolved != nullptr ? resolved : directory;
    std::free(resolved);
    return real == "/usr" || real.starts_with("/usr/");
}

} // namespace

TSettingsEnvironment CurrentSettingsEnvironment(std::string executablePath) {
    TSettingsEnvironment environment;
    environment.executablePath = std::move(executablePath);
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"))
        environment.xdgConfigHome = xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        environment.home = home;
    } else {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
            environment.home = found->pw_dir;
    }
    return environment;
}

std::string SettingsPathForExecutable(std::string_view executablePath) {
    const std::size_t slash = executablePath.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = executablePath.rfind('.');
    // The extension is the part after the last '.' of the name, unless that dot starts the name.
    if (dot != std::string_view::npos && dot > nameStart)
        executablePath = executablePath.substr(0, dot);
    return std::string(executablePath) + ".INI";
}

std::string ConfigHome(const TSettingsEnvironment& environment) {
    if (environment.xdgConfigHome.starts_with('/'))
        return environment.xdgConfigHome;
    return environment.home + "/.config";
}

TSettingsLocation LocateSettingsFile(const TSettingsEnvironment& environment) {
    TSettingsLocation location;
    const std::string beside = SettingsPathForExecutable(environment.executablePath);
    const std::string directory = DirectoryOf(beside);
    struct stat st {};
    // The effective IDs and capabilities decide whether a write will succeed, so the check uses
    // them (AT_EACCESS) rather than the real ones of access().
    if (::lstat(beside.c_str(), &st) == 0 ||
        (::faccessat(AT_FDCWD, directory.c_str(), W_OK, AT_EACCESS) == 0 && !IsSystemDirectory(directory))) {
        location.path = beside;
        location.besideExecutable = true;
        return location;
    }
    location.path = ConfigHome(environment) + "/kovarin-controller/kovarin-controller.INI";
    location.createDirectories = true;
    return location;
}

} // namespace kovarin
