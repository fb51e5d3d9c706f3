// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Profile.h"
#include "settings/SettingsLocation.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovarin {

// A profile file larger than this is refused: a whole setup takes about 3 KiB.
inline constexpr std::uintmax_t MaxProfileFileSize = 64 * 1024;
inline constexpr std::size_t MaxProfileNameLength = 32;

// 1 to 32 characters, each an ASCII letter, a digit, a space, '-' or '_', the first and the last no
// space: such a name is always one plain file name inside the profiles folder, and never looks like
// another name.
bool ValidProfileName(std::string_view name);

// ConfigHome()/kovarin-controller/profiles.
std::string ProfilesFolder(const TSettingsEnvironment& environment);

// The name of the profile saved before a hardware reset at local time `when`:
// "Before reset YYYY-MM-DD HH-MM".
std::string BeforeResetProfileName(const std::tm& when);

// A profile's file text, in the settings file's format (keys listed in the README).
std::string ProfileText(const TProfile& profile);

enum class TProfileError {
    None,
    BadName,     // the name breaks ValidProfileName
    Missing,     // no file of that name
    Refused,     // the file is not regular, too large, or a key is missing, malformed or out of range
    WriteFailed, // the system refused to write or remove the file
};

struct TProfileResult {
    TProfileError error = TProfileError::None;
    std::string reason; // English, naming the file and, for a refused key, its section and key
    bool Ok() const { return error == TProfileError::None; }
};

struct TProfileLoad : TProfileResult {
    TProfile profile;
};

// Reads a profile from its file's text; `path` only names the file in the reason. Refused whole
// when a key stands twice, when any key is missing or its value does not parse or lies outside the
// device's range, or when a channel holds what the channel dialog could not save (CheckProfile).
TProfileLoad ParseProfileText(std::string_view text, const std::string& path);
// Reads the profile file at `path` as TProfileStore::Load reads a profile's file; its text goes to
// `text` when given.
TProfileLoad LoadProfileFile(const std::string& path, std::string* text = nullptr);

// The profiles folder: one file "<name>.ini" per profile.
class TProfileStore {
public:
    explicit TProfileStore(std::string folder);

    const std::string& Folder() const { return folder; }
    std::string PathOf(std::string_view name) const;

    // The names of the profile files in name order; a file whose name is no valid profile name is
    // left out. An absent folder holds no profiles.
    std::vector<std::string> List() const;
    // The profile files that List leaves out for their names, in name order: none of them is ever
    // applied.
    struct TRefusedFile {
        std::string path;
        std::string reason; // "<path>: refused, <why>"
    };
    std::vector<TRefusedFile> RefusedFiles() const;
    // Only a regular file of at most MaxProfileFileSize bytes is read, without blocking.
    TProfileLoad Load(std::string_view name) const;
    // Writes the file in one atomic replacement (as the settings file), creating the folder.
    // A profile that would be refused when loaded is refused here already.
    TProfileResult Save(std::string_view name, const TProfile& profile) const;
    TProfileResult Delete(std::string_view name) const;
    // The first profile in name order that loads and equals `current`, a channel's software curve
    // counting as equal when the profile has none for it; nullopt when none does.
    std::optional<std::string> Matching(const TProfile& current) const;

private:
    std::string folder;
};

} // namespace kovarin
