// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A test's own folder, and whole files read and written in one go.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace kovarin::test {

// A fresh directory under the system's temporary folder, removed with everything in it
// afterwards. Throws std::runtime_error when it cannot be made.
class TTempDir {
public:
    explicit TTempDir(std::string_view prefix = "kovarin-test");
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Dir() const { return dir; }
    // The path of `name` in the directory.
    std::string Path(std::string_view name) const { return (dir / name).string(); }
    std::filesystem::path operator/(std::string_view name) const { return dir / name; }

    // The names of the files in the directory.
    std::set<std::string> Names() const;

    // Leaves the directory in place, for a look at what a failed run left there.
    void Keep() { kept = true; }

private:
    std::filesystem::path dir;
    bool kept = false;
};

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Replaces the file's content; throws std::runtime_error when it cannot be written.
void WriteFile(const std::filesystem::path& path, std::string_view text);

} // namespace kovarin::test
