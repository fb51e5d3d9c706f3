// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ProfileOperations.h"

#include "settings/ProgramSettings.h"
#include "settings/SoftwareCurveSettings.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <utility>

namespace kovarin {

namespace {

// Applies profiles to the device, for good or for a limited time, and passes listing, saving and
// deleting on to the store. Apply and ApplyFullSpeed both end in ApplyLoaded, which captures the
// current setup, sends the profile and, for a positive duration, keeps that setup in timed. Tick
// must be called repeatedly for the return to happen once the time is up; Finish sends it early.
// Both drop the return if the count of manual changes has moved since the profile was applied.
TProfileApplyResult ApplyFailure(TProfileError error, std::string reason) {
    TProfileApplyResult result;
    result.error = error;
    result.reason = std::move(reason);
    return result;
}

using TCurves = std::array<std::optional<TSoftwareCurve>, ChannelCount>;

} // namespace

TProfileOperations::TProfileOperations(TDeviceControl& control, TDeviceState& state, TIniFile& settings,
                                       TProfileStore store, const IClock& clock)
    : control(control), state(state), settings(settings), store(std::move(store)), clock(clock),
      pendingPath(PendingReturnPath(this->store.Folder())) {}

std::vector<std::string> TProfileOperations::List() const {
    return store.List();
}

std::optional<std::string> TProfileOperations::Active() const {
    return store.Matching(Capture());
}

TProfile TProfileOperations::Capture() const {
    TProfile profile = control.CaptureProfile();
    if (curves != nullptr) {
        for (int c = 0; c < ChannelCount; ++c) {
            profile.softwareCurves[c] = curves->Curve(c);
        }
    }
    return profile;
}

bool TProfileOperations::SetCurves(const TProfile& profile, const TCurves& before) {
    for (int c = 0; c < ChannelCount; ++c) {
        const std::optional<TSoftwareCurve>& wanted = profile.softwareCurves[c];
        // An unchanged curve goes on running as it is, its hysteresis and failsafe counts kept.
        if (!wanted || wanted == before[c]) {
            continue;
        }
        if (curves == nullptr || !curves->SetCurve(c, wanted)) {
            RestoreCurves(before);
            return false;
        }
    }
    return true;
}

void TProfileOperations::RestoreCurves(const TCurves& before) {
    for (int c = 0; c < ChannelCount && curves != nullptr; ++c) {
        if (curves->Curve(c) != before[c]) {
            curves->SetCurve(c, before[c]);
        }
    }
}

void TProfileOperations::SaveCurves(const TCurves& before) {
    TIniBatch batch;
    bool changed = false;
    for (int c = 0; c < ChannelCount && curves != nullptr; ++c) {
        if (curves->Curve(c) != before[c]) {
            WriteSoftwareCurve(batch, c + 1, *curves->Curve(c));
            changed = true;
        }
    }
    if (changed) {
        settings.Apply(batch);
    }
}

TProfileApplied TProfileOperations::ApplyWithCurves(const TProfile& profile, TProfileSource source,
                                                    TCurves& curvesBefore) {
    // The curves go first: a profile's Curve mode needs the channel's curve in place. They are taken
    // back when the device takes nothing.
    for (int c = 0; c < ChannelCount; ++c) {
        curvesBefore[c] = curves != nullptr ? curves->Curve(c) : std::nullopt;
    }
    if (control.ChangeRefusal() == TChangeRefusal::None && !SetCurves(profile, curvesBefore)) {
        TProfileApplied applied;
        applied.outcome = TProfileOutcome::Invalid;
        return applied;
    }
    const TProfileApplied applied = control.ApplyProfile(profile, source);
    if (applied.outcome != TProfileOutcome::Applied) {
        RestoreCurves(curvesBefore);
    }
    return applied;
}

TProfileResult TProfileOperations::Save(std::string_view name) const {
    // The effects come from the settings file (or the Effects dialog): a value there that a
    // profile cannot keep is named as that file's key.
    const std::string effectsFault = EffectKeysFault(control.EffectSettings(), settings.Path());
    if (!effectsFault.empty()) {
        return {TProfileError::Refused, effectsFault};
    }
    return store.Save(name, Capture());
}

TProfileResult TProfileOperations::Delete(std::string_view name) const {
    return store.Delete(name);
}

TProfileApplyResult TProfileOperations::Apply(std::string_view name, std::chrono::minutes duration) {
    const TProfileLoad load = store.Load(name);
    if (!load.Ok()) {
        return ApplyFailure(load.error, load.reason);
    }
    return ApplyLoaded(std::string(name), load.profile, duration, TProfileSource::Outside);
}

TProfileApplyResult TProfileOperations::ApplyFullSpeed(std::chrono::minutes duration) {
    return ApplyLoaded(std::string(FullSpeedProfileName), FullSpeedProfile(Capture()), duration,
                       TProfileSource::Captured);
}

TProfileApplyResult TProfileOperations::ApplyLoaded(const std::string& name, const TProfile& profile,
                                                    std::chrono::minutes duration, TProfileSource source) {
    // A timed profile applied while another one runs returns to the setup from before the first:
    // the setup now is only the first one's.
    const bool stillTimed = timed && control.ManualChanges() == timed->manualChangesAtStart;
    const TProfile before = duration.count() > 0 && stillTimed ? timed->before : Capture();
    TCurves curvesBefore;
    const TProfileApplied applied = ApplyWithCurves(profile, source, curvesBefore);
    switch (applied.outcome) {
    case TProfileOutcome::Applied:
        break;
    case TProfileOutcome::NotTaken: {
        TProfileApplyResult result =
            ApplyFailure(TProfileError::Refused, std::string(DeviceTakesNoChangeReason));
        result.refusal = applied.refusal;
        return result;
    }
    case TProfileOutcome::Invalid:
        return ApplyFailure(TProfileError::Refused, "the profile holds a value out of range");
    case TProfileOutcome::QueueFull:
        return ApplyFailure(TProfileError::WriteFailed, "the device is busy; try again");
    case TProfileOutcome::NoCurve:
        return ApplyFailure(TProfileError::Refused,
                            "the profile sets curve mode for a channel without a software curve");
    }
    // A new profile, timed or not, replaces any return still waiting.
    ForgetReturn();
    std::string notKept;
    if (duration.count() > 0) {
        timed = TTimedProfile{name, clock.Now() + duration, before, control.ManualChanges()};
        try {
            SavePendingReturn(pendingPath, {name, std::chrono::system_clock::now() + duration, before});
        } catch (const TSettingsWriteError& error) {
            notKept = error.what(); // the return waits all the same, but would not survive a crash
        }
    }
    if (applied.programSideChanged) {
        try {
            SaveEffects(state, settings);
        } catch (const TSettingsWriteError& error) {
            // The device runs the profile all the same; only the file keeps the old effects.
            return ApplyFailure(TProfileError::WriteFailed, error.what());
        }
    }
    try {
        SaveCurves(curvesBefore);
    } catch (const TSettingsWriteError& error) {
        // The curves run all the same; the next start would find the old ones.
        return ApplyFailure(TProfileError::WriteFailed, error.what());
    }
    if (!notKept.empty()) {
        return ApplyFailure(TProfileError::WriteFailed, notKept);
    }
    return {};
}

bool TProfileOperations::SendReturn(int* commandCount) {
    TCurves curvesBefore;
    const TProfileApplied applied = ApplyWithCurves(timed->before, TProfileSource::Captured, curvesBefore);
    if (applied.outcome != TProfileOutcome::Applied) {
        return false;
    }
    if (commandCount != nullptr) {
        *commandCount = applied.commandCount;
    }
    ForgetReturn();
    try {
        SaveCurves(curvesBefore);
    } catch (const TSettingsWriteError&) {
        // As for the effects below: the curves run, the file keeps the profile's until the next save.
    }
    if (applied.programSideChanged) {
        try {
            SaveEffects(state, settings);
        } catch (const TSettingsWriteError&) {
            // The setup is back on the device; the file keeps the profile's effects until the
            // next save. Nobody is there to be told at this moment.
        }
    }
    return true;
}

std::chrono::seconds TProfileOperations::TimeLeft() const {
    if (!timed || clock.Now() >= timed->until) {
        return {};
    }
    // Rounds up, so 59.2 seconds left reads as 60, and a return not yet due does not show as zero.
    return std::chrono::ceil<std::chrono::seconds>(timed->until - clock.Now());
}

std::optional<std::string> TProfileOperations::Tick() {
    if (!timed) {
        return std::nullopt;
    }
    if (control.ManualChanges() != timed->manualChangesAtStart) {
        ForgetReturn(); // the user took over: the setup as it is now stays
        return std::nullopt;
    }
    if (clock.Now() < timed->until) {
        return std::nullopt;
    }
    std::string name = timed->name;
    if (!SendReturn(nullptr)) {
        return std::nullopt;
    }
    return name;
}

bool TProfileOperations::Finish() {
    if (!timed) {
        return false;
    }
    if (control.ManualChanges() != timed->manualChangesAtStart) {
        ForgetReturn();
        return false;
    }
    int commandCount = 0;
    return SendReturn(&commandCount) && commandCount > 0;
}

void TProfileOperations::ForgetReturn() {
    timed.reset();
    RemovePendingReturn(pendingPath); // a file left behind would only bring back a return now gone
}

std::optional<std::string> TProfileOperations::ResumePendingReturn() {
    const TPendingReturnLoad load = LoadPendingReturn(pendingPath);
    if (!load.problem.empty()) {
        RemovePendingReturn(pendingPath);
        return "the return of a timed profile cannot be read, so none is sent: " + load.problem;
    }
    if (!load.pending) {
        return std::nullopt;
    }
    const TPendingReturn& pending = *load.pending;
    const auto left =
        std::max(std::chrono::system_clock::duration::zero(), pending.due - std::chrono::system_clock::now());
    timed = TTimedProfile{pending.name,
                          clock.Now() + std::chrono::duration_cast<IClock::TTimePoint::duration>(left),
                          pending.before, control.ManualChanges(), true};
    const std::time_t due = std::chrono::system_clock::to_time_t(pending.due);
    std::tm local{};
    localtime_r(&due, &local);
    std::array<char, 32> when{};
    std::strftime(when.data(), when.size(), "%Y-%m-%d %H:%M", &local);
    if (left == std::chrono::system_clock::duration::zero()) {
        return "\"" + pending.name + "\" was to end at " + when.data() +
               ", when the program was not running: the setup from before it returns once the device "
               "has been read";
    }
    return "\"" + pending.name + "\" runs on until " + when.data() +
           ", as before the program ended; then the setup from before it returns";
}

TResetBackup SaveResetBackup(const TProfileOperations& profiles, const std::tm& when) {
    TResetBackup backup;
    backup.name = BeforeResetProfileName(when);
    const std::vector<std::string> existing = profiles.List();
    if (std::find(existing.begin(), existing.end(), backup.name) == existing.end()) {
        backup.saved = profiles.Save(backup.name);
    }
    return backup;
}

} // namespace kovarin
