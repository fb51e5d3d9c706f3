// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TempDir.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <stdlib.h>

namespace kovarin::test {

namespace fs = std::filesystem;

TTempDir::TTempDir(std::string_view prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp overwrites the six X's in place, so `pattern` holds the real path only after this
    // call succeeds.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory " + pattern + ": " +
                                 std::strerror(errno));
    }
    dir = pattern;
}

TTempDir::~TTempDir() {
    if (kept) {
        return;
    }
    // A test may have taken away the owner's rights on the directory or on a folder in it, which
    // would keep their entries from being removed.
    std::error_code ignored;
    // The top directory comes first, because the walk below cannot list it without the owner's
    // read and search rights.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    std::error_code walk;
    // A folder is visited before the walk descends into it, so its rights are restored just in
    // time for the next increment.
    for (fs::recursive_directory_iterator it(dir, walk), end; !walk && it != end; it.increment(walk)) {
        // Setting permissions follows symbolic links, so a link to a folder is skipped to leave
        // its target untouched.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(dir, ignored);
}

std::set<std::string> TTempDir::Names() const {
    std::set<std::string> names;
    // Lists one level only; subfolders appear by name, but their contents do not.
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A failed open yields no characters, so a missing file reads like an empty one.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // A failed open also leaves the stream in a failed state, so this check covers it.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace kovarin::test
