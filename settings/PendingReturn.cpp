// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/PendingReturn.h"

#include "settings/IniFile.h"
#include "settings/IniText.h"
#include "settings/Profiles.h"

#include <cerrno>
#include <charconv>
#include <unistd.h>

namespace kovarin {

namespace {

constexpr std::string_view ReturnSection = "Return";
constexpr std::string_view ProfileKey = "Profile";
constexpr std::string_view DueKey = "Due";

// The whole text must be one decimal number that fits in 64 bits: "1700000000" gives that value,
// while "17s" stops at the "s" and gives nothing, as does an empty text. A leading minus is
// accepted, a plus is not.
std::optional<int64_t> Seconds(const std::string& text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::string PendingReturnPath(const std::string& profilesFolder) {
    return profilesFolder + "/.pending-return.ini";
}

std::string PendingReturnText(const TPendingReturn& pending) {
    // The cast drops the fraction, so a return due at 1000.9 s is stored as 1000 and can come up
    // to a second early after a restart.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(pending.due.time_since_epoch()).count();
    return ProfileText(pending.before) + "\n[" + std::string(ReturnSection) + "]\n" +
           std::string(ProfileKey) + "=" + pending.name + "\n" + std::string(DueKey) + "=" +
           std::to_string(seconds) + "\n";
}

void SavePendingReturn(const std::string& path, const TPendingReturn& pending) {
    ReplaceWholeFile(path, PendingReturnText(pending), true);
}

TPendingReturnLoad LoadPendingReturn(const std::string& path) {
    TPendingReturnLoad load;
    // Only ENOENT means that no return waits. Any other failure goes on to the load below, so that
    // it ends as a problem instead of passing for "nothing to do".
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
        return load;
    }
    std::string text;
    // The load also fills `text`, from which the [Return] keys are then read without opening the
    // file again here.
    const TProfileLoad profile = LoadProfileFile(path, &text);
    if (!profile.Ok()) {
        load.problem = profile.reason;
        return load;
    }
    const TIniText file{std::move(text)};
    const std::string name = file.ReadString(ReturnSection, ProfileKey, "");
    const std::optional<int64_t> due = Seconds(file.ReadString(ReturnSection, DueKey, ""));
    // A missing key and an empty one are treated alike. A moment already past is accepted:
    // ResumePendingReturn cuts the time left to zero.
    if (name.empty() || !due) {
        load.problem = path + ": [Return] needs the keys Profile and Due";
        return load;
    }
    load.pending = TPendingReturn{name, std::chrono::system_clock::time_point(std::chrono::seconds(*due)),
                                  profile.profile};
    return load;
}

bool RemovePendingReturn(const std::string& path) {
    // errno counts only once unlink has failed, so a second removal also gives true.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace kovarin
