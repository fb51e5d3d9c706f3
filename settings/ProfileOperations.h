// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Clock.h"
#include "device/DeviceControl.h"
#include "device/DeviceState.h"
#include "settings/IniFile.h"
#include "settings/PendingReturn.h"
#include "settings/Profiles.h"

#include <array>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovarin {

// The name a built-in profile is shown and reported by while it runs.
inline constexpr std::string_view FullSpeedProfileName = "Full speed";

// The reason of a profile refused because the device takes no change now; the refusal itself says
// why (TProfileApplyResult::refusal, TResetBackup::refusal).
inline constexpr std::string_view DeviceTakesNoChangeReason = "the device takes no change now";

struct TProfileApplyResult : TProfileResult {
    // Set when the device took no change now (TProfileError::Refused is not used for it).
    TChangeRefusal refusal = TChangeRefusal::None;
};

// The channels' software curves, which live beside the device's setup: the controller's curve
// driver in the program.
class IProfileCurves {
public:
    virtual ~IProfileCurves() = default;
    virtual const std::optional<TSoftwareCurve>& Curve(int channelIndex) const = 0;
    // False when the curve cannot run or the channel is out of range; nothing changed then.
    virtual bool SetCurve(int channelIndex, std::optional<TSoftwareCurve> curve) = 0;
};

// A profile applied for a while, and the setup it returns to.
struct TTimedProfile {
    std::string name;
    IClock::TTimePoint until;
    TProfile before;
    uint64_t manualChangesAtStart = 0;
    bool resumed = false; // taken over at start from the file an earlier run left behind
};

// The profile operations every front end shares (the tray menu, D-Bus, the command line through
// D-Bus, the General dialog's backup before a reset): one call each. Call from one thread (the
// user-interface thread).
//
// Applying goes through TDeviceControl::ApplyProfile. The light effects and modes live in the
// model and the settings file: when they change, the effect keys are written to the settings file
// as the effects dialog's "Save" writes them (the modes are written at the end, as always).
//
// A timed profile returns to the setup from before it once its time is up, as the same kind of
// diff. Its clock is the worker's clock, so tests run it on virtual time. Applying another profile,
// or any change by hand through the device operations, cancels the return. While a return is
// pending, it is also kept in a file beside the profiles (PendingReturnPath, with the moment by the
// system's clock), so that the next start can take it over after a crash.
class TProfileOperations {
public:
    TProfileOperations(TDeviceControl& control, TDeviceState& state, TIniFile& settings, TProfileStore store,
                       const IClock& clock);

    // The software curves that profiles save and set; without them a profile's curve sections are
    // neither saved nor set (the tests of the device's side alone).
    void AttachCurves(IProfileCurves& curves) { this->curves = &curves; }

    std::vector<std::string> List() const;
    // The first profile in name order that the device matches now; nullopt when none does.
    std::optional<std::string> Active() const;

    TProfileResult Save(std::string_view name) const;
    TProfileResult Delete(std::string_view name) const;
    // `duration` zero: for good. Otherwise the setup from before comes back after it.
    TProfileApplyResult Apply(std::string_view name, std::chrono::minutes duration = {});
    // Every channel Manual at 100 %, everything else as it is.
    TProfileApplyResult ApplyFullSpeed(std::chrono::minutes duration);
    // At start: takes over the return that an earlier run left pending in its file. It goes out at
    // the first Tick at or after its moment once the device takes changes (at once, when the moment
    // has passed). Returns what to tell the user on stderr, or nothing when no file was left.
    std::optional<std::string> ResumePendingReturn();

    const std::optional<TTimedProfile>& Timed() const { return timed; }
    // How long the timed profile has left to run (none when none runs; zero once it is due).
    std::chrono::seconds TimeLeft() const;
    // Cancels a timed profile after a change by hand, and sends the return once its time is up.
    // Called every second or so; a return the device does not take now is tried again next time.
    // Returns the name of the timed profile whose return it has just queued.
    std::optional<std::string> Tick();
    // The program ends: a timed profile's return is queued now, before the channels are handed
    // over. True when it queued commands, which the worker should send before it stops.
    bool Finish();

    const TProfileStore& Store() const { return store; }

private:
    // The device's setup with the channels' software curves.
    TProfile Capture() const;
    // Sets the profile's software curves that differ from `before`, the curves now. False when a
    // curve cannot run: nothing changed then.
    bool SetCurves(const TProfile& profile,
                   const std::array<std::optional<TSoftwareCurve>, ChannelCount>& before);
    void RestoreCurves(const std::array<std::optional<TSoftwareCurve>, ChannelCount>& before);
    // Writes the section of every curve that differs from `before`; throws TSettingsWriteError.
    void SaveCurves(const std::array<std::optional<TSoftwareCurve>, ChannelCount>& before);
    // TDeviceControl::ApplyProfile with the profile's software curves set first.
    TProfileApplied ApplyWithCurves(const TProfile& profile, TProfileSource source,
                                    std::array<std::optional<TSoftwareCurve>, ChannelCount>& curvesBefore);
    TProfileApplyResult ApplyLoaded(const std::string& name, const TProfile& profile,
                                    std::chrono::minutes duration, TProfileSource source);
    // The return of the timed profile; false while the device takes no change.
    bool SendReturn(int* commandCount);
    // No return waits any more: none in memory, and no file.
    void ForgetReturn();

    TDeviceControl& control;
    TDeviceState& state;
    TIniFile& settings;
    TProfileStore store;
    const IClock& clock;
    IProfileCurves* curves = nullptr;
    std::optional<TTimedProfile> timed;
    std::string pendingPath;
};

// The setup kept as a profile before "Reset hardware" wipes the device's configuration.
struct TResetBackup {
    std::string name;     // BeforeResetProfileName of the moment
    TProfileResult saved; // Ok also when a backup of that minute already existed
    // Set when the device took no change: nothing was saved, and no reset went out.
    TChangeRefusal refusal = TChangeRefusal::None;
};
// Saves the current setup as the profile named for `when`. A second reset within the same minute
// keeps the first backup: it holds the setup from before both resets, where a new one could already
// hold the factory settings. The reset must not go out unless `saved` is Ok.
TResetBackup SaveResetBackup(const TProfileOperations& profiles, const std::tm& when);

} // namespace kovarin
