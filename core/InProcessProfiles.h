// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ProfileFace.h"
#include "device/DeviceControl.h"
#include "settings/ProfileOperations.h"

#include <ctime>
#include <functional>

namespace kovarin {

// The profiles of the window's own process: each member calls the profile operation of the same
// name. Save and the reset first ask the device whether it takes a change, as the service does
// before it calls them, so that both faces refuse the same way.
class TInProcessProfiles final : public IProfileFace {
public:
    // `now` names a reset's backup; empty: the local time now.
    TInProcessProfiles(TProfileOperations& operations, TDeviceControl& control,
                       std::function<std::tm()> now = {});

    std::vector<std::string> List() const override { return operations.List(); }
    std::optional<std::string> Active() const override { return operations.Active(); }
    std::vector<TProfileStore::TRefusedFile> RefusedFiles() const override;

    TProfileResult Save(std::string_view name) override;
    TProfileResult Delete(std::string_view name) override { return operations.Delete(name); }
    TProfileApplyResult Apply(std::string_view name, std::chrono::minutes duration = {}) override;
    TProfileApplyResult ApplyFullSpeed(std::chrono::minutes duration) override;
    std::optional<TTimedProfileView> Timed() const override;

    TResetBackup ResetWithBackup() override;

    TProfileOperations& Operations() { return operations; }

private:
    std::tm LocalNow() const;

    TProfileOperations& operations;
    TDeviceControl& control;
    std::function<std::tm()> now;
};

} // namespace kovarin
