// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/ProfileOperations.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovarin {

// A timed profile as the tray shows it: which one runs, how long it has left (zero once it is due)
// and whether it was taken over from an earlier run.
struct TTimedProfileView {
    std::string name;
    std::chrono::seconds left{};
    bool resumed = false;

    bool operator==(const TTimedProfileView&) const = default;
};

// What the tray's profile menu and the General dialog's reset do with the profiles, in the window's
// own process (TInProcessProfiles) or over the bus. Every result is the one TProfileOperations
// gives, with the same error kind and the same English reason, so the menu's texts stay the same
// wherever the profiles live.
class IProfileFace {
public:
    virtual ~IProfileFace() = default;

    virtual std::vector<std::string> List() const = 0;
    // The first profile in name order that the device matches now; nullopt when none does.
    virtual std::optional<std::string> Active() const = 0;
    // The files in the profiles folder whose names no profile may have, with why.
    virtual std::vector<TProfileStore::TRefusedFile> RefusedFiles() const = 0;

    // Saves the device's setup under `name`; refused while the device takes no change (its setup
    // has not been read, or it is away), since then there is no setup to keep.
    virtual TProfileResult Save(std::string_view name) = 0;
    virtual TProfileResult Delete(std::string_view name) = 0;
    // `duration` zero: for good. Otherwise the setup from before comes back after it.
    virtual TProfileApplyResult Apply(std::string_view name, std::chrono::minutes duration = {}) = 0;
    virtual TProfileApplyResult ApplyFullSpeed(std::chrono::minutes duration) = 0;
    // The timed profile that runs, if any.
    virtual std::optional<TTimedProfileView> Timed() const = 0;

    // "Reset hardware": keeps the current setup as the profile named for the local time now
    // (SaveResetBackup), then resets the device. One operation, because over the bus the service
    // does both in one call: nothing is reset when the backup cannot be saved (`saved` says why),
    // nor while the device takes no change (`refusal`).
    virtual TResetBackup ResetWithBackup() = 0;

protected:
    IProfileFace() = default;
    IProfileFace(const IProfileFace&) = default;
    IProfileFace& operator=(const IProfileFace&) = default;
};

} // namespace kovarin
