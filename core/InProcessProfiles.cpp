// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/InProcessProfiles.h"

#include <utility>

namespace kovarin {

TInProcessProfiles::TInProcessProfiles(TProfileOperations& operations, TDeviceControl& control,
                                       std::function<std::tm()> now)
    : operations(operations), control(control), now(std::move(now)) {}

std::vector<TProfileStore::TRefusedFile> TInProcessProfiles::RefusedFiles() const {
    return operations.Store().RefusedFiles();
}

TProfileResult TInProcessProfiles::Save(std::string_view name) {
    // A setup that has not been read from the device is none to keep. A name that no profile may
    // have is refused as such first, as the service checks the name before the device.
    if (ValidProfileName(name) && control.ChangeRefusal() != TChangeRefusal::None) {
        return {TProfileError::Refused, std::string(DeviceTakesNoChangeReason)};
    }
    return operations.Save(name);
}

TProfileApplyResult TInProcessProfiles::Apply(std::string_view name, std::chrono::minutes duration) {
    return operations.Apply(name, duration);
}

TProfileApplyResult TInProcessProfiles::ApplyFullSpeed(std::chrono::minutes duration) {
    return operations.ApplyFullSpeed(duration);
}

std::optional<TTimedProfileView> TInProcessProfiles::Timed() const {
    const std::optional<TTimedProfile>& timed = operations.Timed();
    if (!timed) {
        return std::nullopt;
    }
    return TTimedProfileView{timed->name, operations.TimeLeft(), timed->resumed};
}

std::tm TInProcessProfiles::LocalNow() const {
    if (now) {
        return now();
    }
    const std::time_t seconds = std::time(nullptr);
    std::tm when{};
    localtime_r(&seconds, &when);
    return when;
}

TResetBackup TInProcessProfiles::ResetWithBackup() {
    // The backup would keep a setup that was never read, and the reset would not be taken.
    if (const TChangeRefusal refusal = control.ChangeRefusal(); refusal != TChangeRefusal::None) {
        TResetBackup refused;
        refused.saved = {TProfileError::Refused, std::string(DeviceTakesNoChangeReason)};
        refused.refusal = refusal;
        return refused;
    }
    TResetBackup backup = SaveResetBackup(operations, LocalNow());
    if (backup.saved.Ok()) {
        control.ResetHardware();
    }
    return backup;
}

} // namespace kovarin
