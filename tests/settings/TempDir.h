// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include <stdlib.h>

namespace kovarin::test {

// A fresh directory for one test, removed with everything in it afterwards.
class TTempDir {
public:
    TTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kovarin-settings-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, so the pattern must be a writable string;
        // afterwards it holds the real name.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir = pattern;
    }
    ~TTempDir() {
        std::error_code ignored;
        // Restores the owner's access to the directory itself, since without write and search
        // permission its entries could not be removed.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(dir, ignored);
    }
    // A copy would delete the same directory a second time, possibly while the other object still
    // uses it.
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    // Only builds the path and creates nothing; an absolute name would replace the directory
    // altogether.
    std::string Path(std::string_view name) const { return (dir / name).string(); }
    const std::filesystem::path& Dir() const { return dir; }

    // The names of the files in the directory.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        // Not recursive: a subdirectory counts as one name and its contents are left out.
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

private:
    std::filesystem::path dir;
};

inline void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this check covers it too.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string, just as an empty file does.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace kovarin::test
