// SPDX-License-Identifier: GPL-3.0-or-later
// The worker's link keeping: it notices that the device has gone, looks for it every 2 s, brings a
// returning device back to what the user had set, does the same after a system sleep, and tells
// when the device stops answering. Everything here runs on the worker thread.

#include "device/PortNames.h"
#include "device/PortScan.h"
#include "device/Worker.h"

#include <algorithm>

namespace kovarin {

void TRead::BeginLinkWatch() {
    TDeviceState::TReadLocked model(state);
    lastPortPath = model->portPath;
    shownLinkState = model->linkState;
    lastSuspended.reset();
}

// After every pass on an open port: a loss ends the exchange; otherwise a whole answer of the
// right block makes the link connected, and 5 s without one makes it not responding.
void TRead::WatchLinkAfterPass() {
    if (port.IsLost()) {
        EnterLost();
        return;
    }
    if (answeredWell) {
        answeredWell = false;
        if (portWatch) {
            portWatch->Settle(); // what is there now was there while the device was connected
        }
        if (shownLinkState == TLinkState::NotResponding && !refreshPending) {
            // What the window changed meanwhile may not have reached a deaf device: hand it back.
            RestoreUserSettings();
        }
        SetLinkState(TLinkState::Connected);
    } else if (clock.Now() - lastGoodAnswer > NotRespondingAfter) {
        SetLinkState(TLinkState::NotResponding);
    }
}

// The link has already closed the port. What was waiting in the queue stays there; a reattach drops
// the requests among it, and the refresh under way is taken up again by the reattach.
void TRead::EnterLost() {
    linkLost = true;
    discardBeforeNextRequest = false;
    rhythm.reset();
    SetLinkState(TLinkState::Lost);
}

// One round over the port it had and then the ports that appeared since the link last answered
// well, with the scan's probe and signature check; then a wait until the next round is due, 2 s
// after this one began. No other port is ever opened: it belongs to another program.
void TRead::SearchRound() {
    SleptSinceLastPass(); // keep the sleep watch current: the reattach refreshes anyway
    const IClock::TTimePoint roundStart = clock.Now();
    if (!lastPortPath.empty() && ProbePort(port, lastPortPath).outcome == TProbeOutcome::Found) {
        Reattach(lastPortPath);
        return;
    }
    NoteNewPorts();
    if (TryNewPorts()) {
        return;
    }
    PauseUntil(roundStart + SearchInterval);
}

// A port that appears again after it was tried is a new appearance: it is tried again.
void TRead::NoteNewPorts() {
    if (!portWatch) {
        return;
    }
    for (std::string& path : portWatch->TakeAppeared()) {
        if (SamePort(path, lastPortPath)) {
            continue; // tried first anyway, under the name it was found under
        }
        const auto known = std::find_if(newPorts.begin(), newPorts.end(),
                                        [&](const TNewPort& entry) { return entry.path == path; });
        if (known != newPorts.end()) {
            known->namedInUse = false;
        } else {
            newPorts.push_back({std::move(path), false});
        }
    }
}

// Each new port is probed once. One held by another program is named and kept, and so is one
// that refuses permission (udev gives a new device node its group a moment after the kernel makes
// it); either is tried again at the next round without having been touched.
bool TRead::TryNewPorts() {
    for (auto it = newPorts.begin(); it != newPorts.end();) {
        if (StopRequested()) {
            return true;
        }
        const TProbeResult probe = ProbePort(port, it->path);
        if (probe.outcome == TProbeOutcome::Found) {
            const std::string path = it->path;
            Reattach(path);
            return true;
        }
        if (probe.opened == TOpenResult::Busy && !it->namedInUse) {
            it->namedInUse = true;
            if (onPortInUse) {
                onPortInUse(it->path);
            }
        }
        if (probe.opened == TOpenResult::Busy || probe.opened == TOpenResult::NoPermission) {
            ++it;
            continue;
        }
        it = newPorts.erase(it);
    }
    return false;
}

void TRead::Reattach(const std::string& path) {
    linkLost = false;
    newPorts.clear();
    lastPortPath = path;
    {
        TDeviceState::TLocked model(state);
        model->portPath = path;
    }
    SetLinkState(TLinkState::Connected);
    BeginReattachRefresh();
}

// The same 19 requests as at start, behind the changes still waiting (those go out first, and the
// refresh reads them back). A refresh that was itself interrupted before it could raise
// OnRefreshComplete (the one at start, or after a reset) is finished as that refresh would have
// been; so is one that gave up on some block, since the front ends still wait for a refresh that
// is read. Otherwise the user's mask and powers go back to the device afterwards.
void TRead::BeginReattachRefresh() {
    const bool ordinaryRefreshUnfinished =
        (refreshPending && refreshKind == TRefreshKind::Ordinary) || refreshIncomplete;
    queue.DropRequests();
    BeginFullRefresh();
    refreshKind = ordinaryRefreshUnfinished ? TRefreshKind::Ordinary : TRefreshKind::Reattach;
    discardBeforeNextRequest = false;
}

// The steady time (CLOCK_MONOTONIC) stands still while the machine sleeps, the time since boot
// (CLOCK_BOOTTIME) does not: their gap grows by the time asleep.
bool TRead::SleptSinceLastPass() {
    const std::chrono::nanoseconds suspended = SuspendedSoFar();
    const bool slept = lastSuspended && suspended - *lastSuspended > SleepJumpLimit;
    lastSuspended = suspended;
    return slept;
}

std::chrono::nanoseconds TRead::SuspendedSoFar() const {
    return clock.SinceBoot() - clock.Now().time_since_epoch();
}

// The refresh's queue has run empty. After the 19 requests come the user's settings; once those
// have gone out too, the exchange goes on as usual, the effects included.
void TRead::FinishReattachStage() {
    // The model holds the device's state again, with the user's modes and powers kept: changes are
    // safe from here on, unless some block was never read.
    SetRefreshStage(refreshIncomplete ? TRefreshStage::Incomplete : TRefreshStage::Done);
    if (refreshKind == TRefreshKind::Reattach) {
        refreshKind = TRefreshKind::Restoring;
        RestoreUserSettings();
        if (queue.Count() > 0) {
            return;
        }
    }
    refreshKind = TRefreshKind::Ordinary;
    refreshPending = false;
}

// Command 22 with the mask of every channel that is not Auto, and for every Manual channel its
// power as the user left it (the slider's value), whatever the returning device reported. The
// queue sends the power commands first.
void TRead::RestoreUserSettings() {
    int mask = 0;
    std::array<int, ChannelCount> powers{};
    powers.fill(-1);
    {
        TDeviceState::TReadLocked model(state);
        mask = ManualMask(*model);
        for (int c = 0; c < ChannelCount; ++c) {
            if (model->channels[c].mode == cmManual) {
                powers[c] = std::clamp<int>(model->channels[c].manualPower, 0, 100);
            }
        }
    }
    queue.Enqueue(cmdSetManualMask, mask);
    for (int c = 0; c < ChannelCount; ++c) {
        if (powers[c] >= 0) {
            queue.Enqueue(PowerCommand(c + 1), powers[c]);
        }
    }
}

// Told to the front ends, except Read: OnRefreshComplete follows it. The end of the refresh after
// a reset ends the model's resetting too.
void TRead::SetRefreshStage(TRefreshStage stage) {
    const bool endsReset = readingAfterReset && stage != TRefreshStage::Reading;
    readingAfterReset = readingAfterReset && !endsReset;
    {
        TDeviceState::TLocked model(state);
        if (endsReset) {
            model->resetting = false;
        } else if (model->refreshStage == stage) {
            return;
        }
        model->refreshStage = stage;
    }
    if (onStageChange && stage != TRefreshStage::Read) {
        onStageChange();
    }
}

void TRead::SetLinkState(TLinkState linkState) {
    if (linkState == shownLinkState) {
        return;
    }
    shownLinkState = linkState;
    {
        TDeviceState::TLocked model(state);
        model->linkState = linkState;
    }
    if (onLinkChange) {
        onLinkChange();
    }
}

} // namespace kovarin
