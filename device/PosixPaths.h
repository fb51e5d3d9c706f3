// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The few path operations the port scan and the port watch need, written against POSIX calls
// instead of std::filesystem. The service runs them at every start and keeps the watch for its whole
// life, and std::filesystem's code lies in pages of the standard library that nothing else of the
// service touches: a headless service that uses it is about a quarter of a megabyte larger
// (measured with kovarin-idle-bench). Each function gives what the std::filesystem call named
// beside it gives for the paths a port can have; tests/link/PosixPathsTest.cpp compares them.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace kovarin::posix {

// The names in a folder, "." and ".." left out, in the order the folder gives them; none when it
// cannot be read (fs::directory_iterator with an error_code).
inline std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(listing);
    return names;
}

// Whether something is at `path`, links followed: a link to a removed node is not (fs::exists).
inline bool Exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// `name` inside `folder` (fs::path(folder) / name, for a relative name).
inline std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// What follows the last slash; "" when the path ends in one (fs::path::filename).
inline std::string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with "." and "x/.." taken out and runs of slashes made one (fs::path::lexically_normal):
// "/dev/./serial//by-id/../ttyUSB0" is "/dev/serial/ttyUSB0"; an empty result is ".".
inline std::string LexicallyNormal(const std::string& path) {
    if (path.find_first_not_of('/') == std::string::npos) {
        return path; // "" and the root, however many slashes spell it, stay as they are
    }
    const bool absolute = path.front() == '/';
    std::vector<std::string> kept;
    bool trailingSlash = false; // the last name went, or was followed by a slash
    for (std::size_t begin = 0; begin <= path.size();) {
        std::size_t end = path.find('/', begin);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string name = path.substr(begin, end - begin);
        begin = end + 1;
        if (name.empty()) {
            trailingSlash = trailingSlash || (end == path.size() && !kept.empty());
            continue;
        }
        trailingSlash = false;
        if (name == ".") {
            trailingSlash = true;
        } else if (name != "..") {
            kept.push_back(name);
        } else if (!kept.empty() && kept.back() != "..") {
            kept.pop_back();
            trailingSlash = true;
        } else if (absolute) {
            trailingSlash = !kept.empty(); // "/.." is "/"
        } else {
            kept.push_back(name);
        }
    }
    std::string normal = absolute ? "/" : "";
    for (std::size_t k = 0; k < kept.size(); ++k) {
        normal += (k == 0 ? "" : "/") + kept[k];
    }
    if (normal.empty()) {
        return ".";
    }
    if (trailingSlash && !kept.empty() && kept.back() != "..") {
        normal += "/";
    }
    return normal;
}

// The folder a path lies in, normalized; "." for a bare name (fs::path::parent_path, then
// lexically_normal).
inline std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (path.find_first_not_of('/') == std::string::npos) {
        return path; // the root lies in itself
    }
    while (slash > 0 && path[slash - 1] == '/') {
        --slash; // "/a//b" lies in "/a"
    }
    return LexicallyNormal(slash == 0 ? std::string("/") : path.substr(0, slash));
}

// Where a path really leads, links and "." and ".." resolved (realpath, fs::canonical).
inline std::optional<std::string> Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved);
}

// Canonical for the part of the path that exists, the rest appended and normalized; none when the
// path cannot be looked at (fs::weakly_canonical). A missing node is "not there"; any other
// failure (a folder that may not be read) is an error.
inline std::optional<std::string> WeaklyCanonical(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        return Canonical(path);
    }
    if (errno != ENOENT && errno != ENOTDIR) {
        return std::nullopt;
    }
    // The leading names that exist, one at a time: "/", "/dev", "/dev/serial", ...
    std::string existing;
    std::size_t rest = 0;
    if (!path.empty() && path.front() == '/') {
        existing = "/";
        rest = path.find_first_not_of('/');
    }
    while (rest != std::string::npos && rest < path.size()) {
        std::size_t end = path.find('/', rest);
        const std::string name = path.substr(rest, end == std::string::npos ? std::string::npos : end - rest);
        const std::string longer = Join(existing, name);
        if (::stat(longer.c_str(), &status) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) {
                return std::nullopt;
            }
            break;
        }
        existing = longer;
        rest = end == std::string::npos ? end : path.find_first_not_of('/', end);
    }
    if (!existing.empty()) {
        const std::optional<std::string> resolved = Canonical(existing);
        if (!resolved) {
            return std::nullopt;
        }
        existing = *resolved;
    }
    const std::string missing = rest == std::string::npos ? std::string() : path.substr(rest);
    return LexicallyNormal(existing.empty() ? missing : Join(existing, missing));
}

} // namespace kovarin::posix
