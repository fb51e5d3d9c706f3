// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/Worker.h"

#include <algorithm>
#include <array>
#include <utility>

#include <pthread.h>

namespace kovarin {

namespace {

// A read that gives up in less than this share of its time-out did not wait for the device at all
// (a hung-up or closed port returns at once); such a pass pauses like an idle one so that a dead
// line cannot turn the loop into a busy loop.
constexpr int EarlyReadDivisor = 2;

uint8_t LowByte(int value) {
    return static_cast<uint8_t>(value & 0xFF);
}

static_assert(FullRefreshRequests.size() < 32, "one bit per block of the full refresh");
constexpr uint32_t EveryRefreshBlock = (uint32_t{1} << FullRefreshRequests.size()) - 1;

constexpr uint32_t RefreshBit(std::size_t index) {
    return uint32_t{1} << index;
}

// The bit of `request` among the full refresh's blocks; 0 for a request that is not one of them.
constexpr uint32_t RefreshBitOf(int request) {
    for (std::size_t i = 0; i < FullRefreshRequests.size(); ++i) {
        if (FullRefreshRequests[i] == request) {
            return RefreshBit(i);
        }
    }
    return 0;
}

constexpr bool IsPeriodicRequest(int request) {
    return std::find(PeriodicRefreshRequests.begin(), PeriodicRefreshRequests.end(), request) !=
           PeriodicRefreshRequests.end();
}

} // namespace

TRead::TRead(TDeviceState& state, TCommandQueue& queue, ISerialPort& port, IBeeper& beeper, IClock& clock,
             std::function<void()> onRefreshComplete)
    : state(state), queue(queue), port(port), beeper(beeper), clock(clock),
      onRefreshComplete(std::move(onRefreshComplete)) {}

TRead::~TRead() {
    Terminate();
    Join();
    queue.RemoveWaker(&clock);
}

void TRead::SetPassObserver(IPassObserver* observer) {
    passObserver = observer;
}

void TRead::SetPortWatch(std::unique_ptr<IPortWatch> watch) {
    portWatch = std::move(watch);
}

void TRead::SetPortInUseObserver(std::function<void(const std::string& path)> onPortInUse) {
    this->onPortInUse = std::move(onPortInUse);
}

void TRead::SetLinkObserver(std::function<void()> onLinkChange) {
    this->onLinkChange = std::move(onLinkChange);
}

void TRead::SetRefreshStageObserver(std::function<void()> onStageChange) {
    this->onStageChange = std::move(onStageChange);
}

void TRead::SetUnansweredBlockObserver(std::function<void(int block)> onUnanswered) {
    this->onUnanswered = std::move(onUnanswered);
}

void TRead::Start() {
    if (started) {
        return;
    }
    started = true;
    queue.SetWaker(&clock);
    thread = std::thread([this] { Execute(); });
    // Named, so that top, a debugger, strace and the benchmarks' figures per thread tell it from
    // the controller's thread, whose name it would otherwise inherit.
    ::pthread_setname_np(thread.native_handle(), "kovarin-worker");
}

void TRead::Terminate() {
    stopRequested.store(true, std::memory_order_release);
    // A pause that is about to start waiting keeps the wake and returns at once.
    clock.Wake();
}

void TRead::Join() {
    // The worker itself must never wait for its own end (e.g. from a callback it raised).
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
        thread.join();
    }
}

void TRead::Execute() {
    queue.Clear();
    BeginLinkWatch();
    BeginFullRefresh();
    if (withoutDevice) {
        EnterLost(); // the refresh waits in the queue for the device that the search finds
    }
    while (!StopRequested()) {
        if (linkLost) {
            SearchRound(); // sends nothing on the lost port, and waits between rounds
            continue;
        }
        if (SleptSinceLastPass()) {
            BeginReattachRefresh(); // the device may have lost its power meanwhile
        }
        TPassInfo pass;
        pass.number = passCount + 1;
        if (passObserver != nullptr) {
            pass.started = clock.Now();
        }
        if (RunPass(pass) == TPassEnd::Abandon) {
            // Stopped during the reset pause: the application closes the port a fixed 250 ms after
            // its stop request, so a handover now could only be written late or lost. Leave quietly.
            return;
        }
        passCount += static_cast<uint64_t>(pass.passes);
        WatchLinkAfterPass();
        if (passObserver != nullptr && pass.passes > 0) {
            pass.refreshPending = refreshPending;
            pass.ended = clock.Now();
            passObserver->OnPassEnd(pass);
        }
    }
    if (!linkLost) { // a lost device has nothing to be handed
        HandOverChannels();
    }
}

void TRead::BeginFullRefresh() {
    for (const int request : FullRefreshRequests) {
        queue.Enqueue(request);
    }
    refreshPending = true;
    refreshTicks = 0;
    refreshKind = TRefreshKind::Ordinary;
    unreadBlocks = EveryRefreshBlock;
    asks.fill(1);
    refreshIncomplete = false;
    SetRefreshStage(TRefreshStage::Reading);
    lastGoodAnswer = clock.Now(); // a device gets its full time to answer the first request
}

TRead::TPassEnd TRead::RunPass(TPassInfo& pass) {
    if (deferredPauseEnd) {
        if (queue.Count() == 0 && NothingCanHappen()) {
            SleepThroughIdlePasses(pass); // the sleep takes the deferred pause in
            return TPassEnd::Continue;
        }
        FinishDeferredPause();
        if (StopRequested()) {
            pass.passes = 0; // the loop would have ended with the pass before
            return TPassEnd::Continue;
        }
    }
    bool pauseAfter = true;
    bool keepsRhythm = true; // nothing in this pass waited for the device
    if (const std::optional<TCommandPair> next = queue.TakeNext()) {
        pass.command = next->command;
        DiscardNoiseBeforeRequest(next->command);
        SendCommand(*next);
        if (next->command == cmdResetHardware) {
            keepsRhythm = false;
            // The front ends show the device as resetting until its refresh has ended.
            readingAfterReset = true;
            SetRefreshStage(TRefreshStage::Reading);
            if (PauseUntil(clock.Now() + ResetPause)) {
                return TPassEnd::Abandon;
            }
            BeginFullRefresh();
        }
        if (IsReadCommand(next->command)) {
            keepsRhythm = false;
            if (PausesBeforeTheAnswer()) {
                ReadAnswerAfterPause(pass);
                FinishPass(); // the pause came first
                return TPassEnd::Continue;
            }
            pauseAfter = ReadAnswer(pass);
        }
    } else if (NothingCanHappen()) {
        SleepThroughIdlePasses(pass);
        return TPassEnd::Continue;
    }
    if (pauseAfter) {
        pass.paused = true;
        pass.pauseDue = PassPauseEnd(keepsRhythm);
        if (EndOfPassOnlyCounts(pass.pauseDue)) {
            deferredPauseEnd = pass.pauseDue; // the next pass waits for it, in its sleep if it sleeps
        } else {
            PauseUntil(pass.pauseDue);
        }
    } else {
        rhythm.reset();
    }
    FinishPass();
    return TPassEnd::Continue;
}

// Whether the end of this pass, due at `end`, would only count it, and the next pass would sleep:
// then there is no need to wake at `end` at all. Pass by pass the end would also queue the periodic
// refresh, complete a refresh, tick an effect, or find the device not responding; none of these may
// be due. A loss, a stop or a queued command makes the pause an ordinary one.
bool TRead::EndOfPassOnlyCounts(IClock::TTimePoint end) {
    if (refreshTicks + 1 > PeriodicRefreshTicks || queue.Count() > 0 || port.IsLost() ||
        !NothingCanHappen()) {
        return false; // NothingCanHappen covers a refresh under way, a stop and the Effect channels
    }
    return shownLinkState != TLinkState::Connected || answeredWell ||
           end - lastGoodAnswer <= NotRespondingAfter;
}

// The pause that the pass before deferred, waited for now that the next pass has something to do;
// then what the end of that pass could still do as the loop would have done it: a channel that
// became an Effect channel during the pause has its first tick there.
void TRead::FinishDeferredPause() {
    if (!deferredPauseEnd) {
        return;
    }
    const IClock::TTimePoint end = *deferredPauseEnd;
    deferredPauseEnd.reset();
    PauseUntil(end); // a stop ends it at once
    if (!refreshPending) {
        effects.RunEffects(state, port); // no Effect channel was there when the pass deferred its end
    }
}

// Called when this pass took nothing from the queue.
bool TRead::NothingCanHappen() {
    if (refreshPending || StopRequested()) {
        return false; // the pass that completes a refresh raises OnRefreshComplete at its end
    }
    TDeviceState::TReadLocked model(state);
    return std::none_of(model->channels.begin(), model->channels.end(),
                        [](const TChannelData& channel) { return channel.mode == cmEffect; });
}

// The idle passes from this one on, up to the one that queues the periodic refresh, lie on the
// rhythm of 20 ms pauses; the worker waits once, until the last of them would end. Woken earlier,
// it lets the pass under way run to its end, as the loop would have: a command is taken, and a
// new Effect channel has its first tick, at the very moment they would have been pass by pass.
void TRead::SleepThroughIdlePasses(TPassInfo& pass) {
    // The pause of the pass before, when that pass left it to this sleep: the first idle pass
    // begins only when it ends.
    const std::optional<IClock::TTimePoint> deferred = std::exchange(deferredPauseEnd, std::nullopt);
    const IClock::TTimePoint firstEnd = PassPauseEnd(true);
    // Up to the pass that queues the periodic refresh, this one included ...
    int32_t planned = PeriodicRefreshTicks + 1 - refreshTicks;
    // ... or to the one after which a silent device counts as not responding, should that be earlier.
    if (shownLinkState == TLinkState::Connected) {
        const IClock::TTimePoint silentFrom = lastGoodAnswer + NotRespondingAfter;
        const int32_t untilSilent =
            silentFrom < firstEnd ? 1 : static_cast<int32_t>((silentFrom - firstEnd) / PassPause) + 2;
        planned = std::min(planned, untilSilent);
    }
    int32_t passes = planned;
    IClock::TTimePoint lastEnd = firstEnd + (planned - 1) * PassPause;
    if (clock.WaitUntil(lastEnd) == TWaitEnd::Woken) {
        const IClock::TTimePoint now = clock.Now();
        if (deferred && now < *deferred) {
            // Woken within the pause of the pass before: that pass ends as it would have, and no
            // idle pass has begun.
            rhythm = deferred;
            deferredPauseEnd = deferred;
            FinishDeferredPause();
            pass.passes = 0;
            return;
        }
        const int32_t ended = now < firstEnd ? 0 : static_cast<int32_t>((now - firstEnd) / PassPause) + 1;
        passes = std::min(ended + 1, planned);
        lastEnd = firstEnd + (passes - 1) * PassPause;
        PauseUntil(lastEnd); // a stop ends it at once
    }
    rhythm = lastEnd;
    refreshTicks += passes - 1; // the passes before the last one only counted
    pass.slept = true;
    pass.passes = passes;
    pass.paused = true;
    pass.pauseDue = lastEnd;
    FinishPass(); // the last one
}

// Passes that only pause keep a steady rhythm: each pause ends one pause length after the previous
// one was due to end, so the thread's wake-up delays do not add up from pass to pass and the light
// effects keep their timing. A pause after a read starts afresh. No pause is cut below half its
// length, so a long stall is not made up for with a burst of short passes.
IClock::TTimePoint TRead::PassPauseEnd(bool keepsRhythm) {
    const IClock::TTimePoint now = clock.Now();
    IClock::TTimePoint end = now + PassPause;
    if (keepsRhythm && rhythm) {
        end = std::max(*rhythm + PassPause, now + PassPause / 2);
    }
    rhythm = end;
    return end;
}

void TRead::SendCommand(const TCommandPair& pair) {
    port.SendByte(LowByte(pair.command));
    // The reset command never takes an argument byte, whatever was queued with it.
    if (pair.argument != NoArgument && pair.command != cmdResetHardware) {
        port.SendByte(LowByte(pair.argument));
    }
}

// Whether this request's pass may take its pause before reading the answer, in the same wait as
// the answer's time on the line: one wake-up instead of two. Only while the device answers in full
// and another pass follows at once; the last request before an idle sleep reads its answer first
// and leaves its pause to that sleep.
bool TRead::PausesBeforeTheAnswer() {
    return lastRequestAnswered && shownLinkState == TLinkState::Connected && !port.IsLost() &&
           (queue.Count() > 0 || !NothingCanHappen());
}

// The pause runs from the moment the answer has crossed the line, as it does after a read that
// returns then; the answer is read when it ends. Pass by pass the wire is the same. A device that
// has fallen silent keeps the rest of the read's time-out, if any is left.
void TRead::ReadAnswerAfterPause(TPassInfo& pass) {
    const IClock::TTimePoint sent = clock.Now();
    pass.paused = true;
    pass.pauseDue = sent + port.AnswerTime(BlockSize) + PassPause;
    rhythm = pass.pauseDue;
    lastRequestAnswered = false;
    if (PauseUntil(pass.pauseDue)) {
        return; // a stop: the loop ends with this pass, and its answer no longer matters
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now() - sent);
    const int leftMs = std::max(0, AnswerTimeoutMs - static_cast<int>(waited.count()));
    const int received = std::clamp(port.Read(receiveBuffer.Data(), BlockSize, leftMs), 0, BlockSize);
    pass.bytesRead = received;
    if (received > 0) {
        StoreAnswer(received, NoteAnswerShape(pass.command, received));
    }
}

bool TRead::ReadAnswer(TPassInfo& pass) {
    lastRequestAnswered = false;
    const IClock::TTimePoint began = clock.Now();
    const int received =
        std::clamp(port.Read(receiveBuffer.Data(), BlockSize, AnswerTimeoutMs), 0, BlockSize);
    pass.bytesRead = received;
    if (received > 0) {
        StoreAnswer(received, NoteAnswerShape(pass.command, received));
        return true;
    }
    // No answer: the read has already waited out its time-out, so the pass goes straight on,
    // unless the read came back far too early to have waited at all.
    const auto earlyLimit = std::chrono::milliseconds(AnswerTimeoutMs) / EarlyReadDivisor;
    return clock.Now() - began < earlyLimit;
}

// Line noise: a stray byte shifts every later answer by one place, and a late answer's tail would
// become the start of the next. An answer that is short, or that carries a block the request cannot
// bring, means the line is out of step: whatever waits in the input is thrown away before the
// next request. On a clean line this never happens and the wire is unchanged. Returns whether the
// answer carries the request's block: only then is it the request's answer, and decoded.
bool TRead::NoteAnswerShape(int request, int received) {
    const bool requestsBlock = receiveBuffer.Data()[0] == AnswerBlockOf(request);
    if (received < BlockSize || !requestsBlock) {
        discardBeforeNextRequest = true;
        return requestsBlock;
    }
    answeredWell = true;
    lastRequestAnswered = true;
    lastGoodAnswer = clock.Now();
    NoteBlockRead(request);
    return true;
}

// A whole answer of the request's own block: that block of the full refresh has been read. A short
// one is decoded all the same (its tail keeps older bytes) but is asked for again.
void TRead::NoteBlockRead(int request) {
    unreadBlocks &= ~RefreshBitOf(request);
}

// The refresh's queue has run empty: the blocks it has not read yet go out again, each up to
// RefreshAsks times in all. False when there is none left to ask for.
bool TRead::AskAgainForUnreadBlocks() {
    bool asked = false;
    for (std::size_t i = 0; i < FullRefreshRequests.size(); ++i) {
        if ((unreadBlocks & RefreshBit(i)) != 0 && asks[i] < RefreshAsks) {
            ++asks[i];
            queue.Enqueue(FullRefreshRequests[i]);
            asked = true;
        }
    }
    return asked;
}

bool TRead::AnyFanMonitored() {
    TDeviceState::TReadLocked model(state);
    return std::any_of(model->channels.begin(), model->channels.end(),
                       [](const TChannelData& channel) { return !channel.isNotMonitoringRPM; });
}

// With a periodic refresh, while a refresh gave up on some blocks: those blocks once more.
void TRead::AskForMissingBlocks(bool rpmAsked) {
    for (std::size_t i = 0; refreshIncomplete && i < FullRefreshRequests.size(); ++i) {
        const int request = FullRefreshRequests[i];
        if ((unreadBlocks & RefreshBit(i)) != 0 && !IsPeriodicRequest(request) &&
            !(rpmAsked && request == cmdRequestRpm)) {
            queue.Enqueue(request);
        }
    }
}

// Every block has been read, or asked for as often as it may be. A block still unread leaves the
// refresh Incomplete: the model holds no answer of the device there, so it takes no changes, and
// the block is named once.
void TRead::EndFullRefresh() {
    refreshIncomplete = unreadBlocks != 0;
    for (std::size_t i = 0; i < FullRefreshRequests.size(); ++i) {
        const uint32_t bit = RefreshBit(i);
        if ((unreadBlocks & bit) != 0 && (namedUnanswered & bit) == 0) {
            namedUnanswered |= bit;
            if (onUnanswered) {
                onUnanswered(AnswerBlockOf(FullRefreshRequests[i]));
            }
        }
    }
    if (refreshKind != TRefreshKind::Ordinary) {
        FinishReattachStage(); // may queue the user's settings and stay pending
        return;
    }
    refreshPending = false;
    // Read: the UI takes it in and makes it Done. Incomplete: the UI starts all the same, and
    // the changes stay refused.
    SetRefreshStage(refreshIncomplete ? TRefreshStage::Incomplete : TRefreshStage::Read);
    if (onRefreshComplete) {
        onRefreshComplete();
    }
}

// A refresh that gave up on some block has read it at last, through the periodic refresh.
void TRead::CompleteLateRefresh() {
    refreshIncomplete = false;
    SetRefreshStage(TRefreshStage::Read);
    if (onRefreshComplete) {
        onRefreshComplete();
    }
}

// Not right after the bad answer: its last bytes may still be on their way, and would land in the
// input after a discard made at once.
void TRead::DiscardNoiseBeforeRequest(int command) {
    if (discardBeforeNextRequest && IsReadCommand(command)) {
        port.DiscardInput();
        discardBeforeNextRequest = false;
    }
}

// An answer of another block than the request's is shifted noise (a stray 28 would put the
// following bytes into the modes): nothing of it is stored. The request is asked again: within
// the full refresh by AskAgainForUnreadBlocks, otherwise with the next periodic refresh. A block number
// without any decoder still beeps, as it always did.
void TRead::StoreAnswer(int received, bool requestsBlock) {
    const std::array<int32_t, BlockSize>& values = receiveBuffer.Accept(received);
    if (!requestsBlock) {
        if (!HasDecoder(values[0])) {
            beeper.Beep();
        }
        return;
    }
    bool decoded = false;
    {
        TDeviceState::TLocked model(state);
        // While reattaching, the device's report of the modes and the manual powers (blocks 28
        // and 22) must not replace what the user set: that goes back to the device afterwards.
        std::array<int16_t, ChannelCount> modes{};
        std::array<int16_t, ChannelCount> powers{};
        const bool keepUserSettings = refreshKind != TRefreshKind::Ordinary;
        for (int c = 0; keepUserSettings && c < ChannelCount; ++c) {
            modes[c] = model->channels[c].mode;
            powers[c] = model->channels[c].manualPower;
        }
        decoded = DecodeBlock(*model, values);
        for (int c = 0; keepUserSettings && c < ChannelCount; ++c) {
            model->channels[c].mode = modes[c];
            model->channels[c].manualPower = powers[c];
        }
    }
    if (!decoded) {
        beeper.Beep(); // after the model's lock is released: the beep may take its time
    }
}

void TRead::FinishPass() {
    if (!refreshPending) {
        ++refreshTicks;
    }
    if (refreshPending && queue.Count() == 0 && !AskAgainForUnreadBlocks()) {
        EndFullRefresh();
    } else if (refreshIncomplete && !refreshPending && unreadBlocks == 0) {
        CompleteLateRefresh();
    }
    if (refreshTicks > PeriodicRefreshTicks) {
        refreshTicks = 0;
        // A monitored fan's speed goes with the group, ahead of the rotation flags: an alarm that
        // sees a fan turn again names the speed it turns at now.
        const bool rpmAsked = AnyFanMonitored();
        if (rpmAsked) {
            queue.Enqueue(cmdRequestRpm);
        }
        for (const int request : PeriodicRefreshRequests) {
            queue.Enqueue(request);
        }
        AskForMissingBlocks(rpmAsked);
    }
    if (!refreshPending) {
        effects.RunEffects(state, port);
    }
}

bool TRead::PauseUntil(IClock::TTimePoint end) {
    // A wake that is not a stop request leaves the pause as it was.
    while (!StopRequested()) {
        if (clock.WaitUntil(end) == TWaitEnd::Deadline) {
            return false;
        }
    }
    return true;
}

void TRead::HandOverChannels() {
    // Read every channel under the lock first; the bytes go out after it has been released.
    std::array<int16_t, ChannelCount> modes{};
    std::array<int16_t, ChannelCount> levels{};
    std::array<int, ChannelCount> curvePowers{};
    int manualMask = 0;
    bool curveHandedBack = false;
    {
        TDeviceState::TLocked model(state);
        for (int c = 0; c < ChannelCount; ++c) {
            TChannelData& channel = model->channels[c];
            modes[c] = channel.mode;
            levels[c] = channel.outputLevel;
            if (channel.mode != cmCurve) {
                continue;
            }
            // A Curve channel goes to its failsafe, not to its last power: nobody steers it any
            // more. `auto` leaves it to the device's own curve, which needs a probe; without one
            // the fan runs at full power.
            curvePowers[c] = channel.curveFailsafe != CurveFailsafeAuto ? channel.curveFailsafe
                             : channel.sensorIndex == 0                 ? 100
                                                                        : CurveFailsafeAuto;
            if (curvePowers[c] == CurveFailsafeAuto && !channel.curveHandedBack) {
                channel.curveHandedBack = true;
                curveHandedBack = true;
            }
        }
        manualMask = ManualMask(*model);
    }
    if (curveHandedBack) {
        port.SendByte(LowByte(cmdSetManualMask));
        port.SendByte(LowByte(manualMask));
    }
    for (int c = 0; c < ChannelCount; ++c) {
        const int channel = c + 1;
        if (modes[c] == cmManual) {
            // The device keeps the channel at the level it has now.
            port.SendByte(LowByte(InitialPowerCommand(channel)));
            port.SendByte(LowByte(levels[c]));
        } else if (modes[c] == cmEffect) {
            // The program no longer drives the lamp: switch it off.
            port.SendByte(LowByte(PowerCommand(channel)));
            port.SendByte(0);
        } else if (modes[c] == cmCurve && curvePowers[c] != CurveFailsafeAuto) {
            // Manual at the failsafe's power, now and after the device's next start.
            port.SendByte(LowByte(PowerCommand(channel)));
            port.SendByte(LowByte(curvePowers[c]));
            port.SendByte(LowByte(InitialPowerCommand(channel)));
            port.SendByte(LowByte(curvePowers[c]));
        }
    }
}

} // namespace kovarin
