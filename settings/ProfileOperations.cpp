// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ProfileOperations.h"

#include "settings/ProgramSettings.h"

#include <utility>

namespace kovarin {

namespace {

TProfileApplyResult ApplyFailure(TProfileError error, std::string reason) {
    TProfileApplyResult result;
    result.error = error;
    result.reason = std::move(reason);
    return result;
}

} // namespace

TProfileOperations::TProfileOperations(TDeviceControl& control, TDeviceState& state, TIniFile& settings,
                                       TProfileStore store, const IClock& clock)
    : control(control), state(state), settings(settings), store(std::move(store)), clock(clock) {}

std::vector<std::string> TProfileOperations::List() const {
    return store.List();
}

std::optional<std::string> TProfileOperations::Active() const {
    return store.Matching(control.CaptureProfile());
}

TProfileResult TProfileOperations::Save(std::string_view name) const {
    return store.Save(name, control.CaptureProfile());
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
    return ApplyLoaded(std::string(FullSpeedProfileName), FullSpeedProfile(control.CaptureProfile()),
                       duration, TProfileSource::Captured);
}

TProfileApplyResult TProfileOperations::ApplyLoaded(const std::string& name, const TProfile& profile,
                                                    std::chrono::minutes duration, TProfileSource source) {
    const TProfile before = control.CaptureProfile();
    const TProfileApplied applied = control.ApplyProfile(profile, source);
    switch (applied.outcome) {
    case TProfileOutcome::Applied:
        break;
    case TProfileOutcome::NotTaken: {
        TProfileApplyResult result = ApplyFailure(TProfileError::Refused, "the device takes no change now");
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
    timed.reset();
    if (duration.count() > 0) {
        timed = TTimedProfile{name, clock.Now() + duration, before, control.ManualChanges()};
    }
    if (applied.programSideChanged) {
        try {
            SaveEffects(state, settings);
        } catch (const TSettingsWriteError& error) {
            // The device runs the profile all the same; only the file keeps the old effects.
            return ApplyFailure(TProfileError::WriteFailed, error.what());
        }
    }
    return {};
}

bool TProfileOperations::SendReturn(int* commandCount) {
    const TProfileApplied applied = control.ApplyProfile(timed->before, TProfileSource::Captured);
    if (applied.outcome != TProfileOutcome::Applied) {
        return false;
    }
    if (commandCount != nullptr) {
        *commandCount = applied.commandCount;
    }
    timed.reset();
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
    return std::chrono::ceil<std::chrono::seconds>(timed->until - clock.Now());
}

void TProfileOperations::Tick() {
    if (!timed) {
        return;
    }
    if (control.ManualChanges() != timed->manualChangesAtStart) {
        timed.reset(); // the user took over: the setup as it is now stays
        return;
    }
    if (clock.Now() >= timed->until) {
        SendReturn(nullptr);
    }
}

bool TProfileOperations::Finish() {
    if (!timed) {
        return false;
    }
    if (control.ManualChanges() != timed->manualChangesAtStart) {
        timed.reset();
        return false;
    }
    int commandCount = 0;
    return SendReturn(&commandCount) && commandCount > 0;
}

} // namespace kovarin
