// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Beeper.h"
#include "device/Clock.h"
#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "device/LightEffects.h"
#include "device/PortWatch.h"
#include "device/Protocol.h"
#include "device/SerialPort.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kovarin {

// What one pass of the worker's loop did; handed to an optional observer (tests, the benchmark).
// A stretch of idle passes that the worker slept through is one report (see TRead). A pass that left
// its pause to the sleep after it is reported before its pause has ended.
struct TPassInfo {
    uint64_t number = 0;         // 1 for the first pass after Start; a sleep's first pass
    int command = -1;            // the command sent in this pass, -1 when the queue was empty
    int bytesRead = -1;          // bytes of the answer, -1 when no answer was read
    bool paused = false;         // whether the pass ended with the ordinary pause
    bool refreshPending = false; // after the pass
    bool slept = false;          // idle passes slept through in one wait instead of one by one
    int32_t passes = 1;          // how many of the loop's passes this report stands for
    IClock::TTimePoint started;  // times on the worker's clock
    IClock::TTimePoint pauseDue; // when the pause was to end, if the pass paused; a sleep's last
    IClock::TTimePoint ended;
};

// The worker's timing. A pass is the program's clock tick; the light effects count in passes.
inline constexpr std::chrono::milliseconds PassPause{20};     // at the end of an ordinary pass
inline constexpr std::chrono::milliseconds ResetPause{15000}; // after the hardware reset command
inline constexpr int AnswerTimeoutMs = 25;                    // the read of a request's answer
// A periodic refresh is queued once this many passes have been counted, i.e. on every 101st pass.
inline constexpr int32_t PeriodicRefreshTicks = 100;
// A full refresh is read only once every one of its blocks has been decoded whole. A block whose
// answer was refused (another block's number) or short is asked for again in the same refresh,
// up to this many times in all; after that the periodic refresh goes on asking for it.
inline constexpr int RefreshAsks = 4;

// Keeping the link: how often a lost device is looked for, how long without a good answer makes a
// device count as not responding, and how far CLOCK_BOOTTIME may run ahead of CLOCK_MONOTONIC
// between two passes before it counts as a system sleep.
inline constexpr std::chrono::milliseconds SearchInterval{2000};
inline constexpr std::chrono::milliseconds NotRespondingAfter{5000};
inline constexpr std::chrono::milliseconds SleepJumpLimit{2000};

// Called on the worker thread at the end of every pass. Must return quickly and must not call
// back into the worker.
class IPassObserver {
public:
    virtual ~IPassObserver() = default;
    virtual void OnPassEnd(const TPassInfo& pass) = 0;
};

// The worker that owns the serial port after the scan: one command per pass, answers decoded into
// the model, a periodic refresh, the light effects, and the channel handover when it stops.
//
// While nothing can happen (the queue empty, no full refresh under way, no channel in Effect mode,
// the port not lost) an idle pass would only pause and count towards the periodic refresh. The
// worker then sleeps in one wait until the pass that queues the periodic refresh would end (or the
// one after which a silent device counts as not responding), instead of waking every 20 ms. A
// command arriving in the queue, a channel becoming an Effect channel (both through the queue's
// waker) or a stop wakes it early. Either way its passes keep the moments that the loop's passes
// would have had, pass by pass. A pass whose end would only count it (the one before such a sleep,
// typically the last request of a periodic refresh) leaves its pause to the sleep, so that the
// worker wakes once instead of twice. Likewise, while the device answers in full, a request that
// another pass follows at once waits for its answer's time on the line and its pause together, and
// reads the answer when that wait ends. A loss of the port shows at the next request, as it does
// pass by pass; a system sleep shows at the end of the wait under way when the machine resumes.
class TRead {
public:
    // All pauses are waits on `clock`; Terminate wakes the wait under way.
    // onRefreshComplete runs on the worker thread, at the end of the pass that completed a full
    // refresh (Read), or that gave up on a block the device never answered in full (Incomplete;
    // it runs again once the periodic refresh has read that block). It must not block, throw or call Join:
    // the UI hands it on to its own thread as a queued call (QMetaObject::invokeMethod with
    // Qt::QueuedConnection) and returns at once. Calling it never allocates; the function is stored once,
    // here.
    TRead(TDeviceState& state, TCommandQueue& queue, ISerialPort& port, IBeeper& beeper, IClock& clock,
          std::function<void()> onRefreshComplete);
    ~TRead(); // Terminate and Join

    TRead(const TRead&) = delete;
    TRead& operator=(const TRead&) = delete;

    void Start();     // runs Execute on a new thread; a worker runs once, later calls do nothing
    void Terminate(); // asks the loop to stop; wakes a pause early
    void Join();      // waits for the thread to end; harmless when never started or already joined

    // Optional, not owned; set before Start. Costs nothing when unset.
    void SetPassObserver(IPassObserver* observer);

    // Where to look for a lost device besides the port it had: the ports that appeared after the
    // link last answered well (adapters come back under new names). A port that was there while the
    // device was connected is never opened by the search. Unset: only the port it had is tried.
    // Set before Start.
    void SetPortWatch(std::unique_ptr<IPortWatch> watch);

    // Called on the worker thread with a port's path when a port that appeared is held by another
    // program; once for each appearance. Must return at once, like onRefreshComplete. Set before
    // Start.
    void SetPortInUseObserver(std::function<void(const std::string& path)> onPortInUse);

    // Called on the worker thread whenever it writes a new linkState into the model. Must return
    // at once, like onRefreshComplete. Set before Start.
    void SetLinkObserver(std::function<void()> onLinkChange);
    // The same for a new refreshStage, except Read: OnRefreshComplete follows that one.
    void SetRefreshStageObserver(std::function<void()> onStageChange);
    // No port answered the scan: the worker starts as after a loss, looking for the device only on
    // the ports that appear from now on (through the port watch), and refreshes it once found as
    // at start. Set before Start.
    void StartWithoutDevice() { withoutDevice = true; }

    // Called on the worker thread with a block's number when a full refresh gives up on that block:
    // the device never answered it in full. Once for each block over the worker's run. Must return
    // at once, like onRefreshComplete. Set before Start.
    void SetUnansweredBlockObserver(std::function<void(int block)> onUnanswered);

private:
    enum class TPassEnd { Continue, Abandon };

    // What the full refresh under way is for.
    enum class TRefreshKind {
        Ordinary,  // at start and after a reset: OnRefreshComplete when done
        Reattach,  // after a loss or a sleep: then the user's mask and powers go back to the device
        Restoring, // those commands are on their way; effects and the periodic refresh wait for them
    };

    void Execute();
    void BeginFullRefresh();
    TPassEnd RunPass(TPassInfo& pass);
    bool NothingCanHappen();
    void SleepThroughIdlePasses(TPassInfo& pass);
    bool EndOfPassOnlyCounts(IClock::TTimePoint end);
    void FinishDeferredPause();
    void SendCommand(const TCommandPair& pair);
    bool ReadAnswer(TPassInfo& pass); // true when the pass should pause afterwards
    bool PausesBeforeTheAnswer();
    void ReadAnswerAfterPause(TPassInfo& pass);
    bool NoteAnswerShape(int request, int received);
    void DiscardNoiseBeforeRequest(int command);
    void StoreAnswer(int received, bool requestsBlock);
    void NoteBlockRead(int request);
    bool AskAgainForUnreadBlocks();
    void AskForMissingBlocks(bool rpmAsked);
    bool AnyFanMonitored();
    void EndFullRefresh();
    void CompleteLateRefresh();
    void FinishPass();
    IClock::TTimePoint PassPauseEnd(bool keepsRhythm);
    bool PauseUntil(IClock::TTimePoint end); // true when a stop cut it short
    bool StopRequested() const { return stopRequested.load(std::memory_order_acquire); }
    void HandOverChannels();

    // Keeping the link (WorkerLink.cpp): loss, search, reattach, sleep, responsiveness.
    void BeginLinkWatch();
    void WatchLinkAfterPass();
    void EnterLost();
    void SearchRound();
    void NoteNewPorts();
    bool TryNewPorts();
    void Reattach(const std::string& path);
    void BeginReattachRefresh();
    bool SleptSinceLastPass();
    void FinishReattachStage();
    void RestoreUserSettings();
    void SetLinkState(TLinkState linkState);
    void SetRefreshStage(TRefreshStage stage);
    std::chrono::nanoseconds SuspendedSoFar() const;

    TDeviceState& state;
    TCommandQueue& queue;
    ISerialPort& port;
    IBeeper& beeper;
    IClock& clock;
    const std::function<void()> onRefreshComplete;
    IPassObserver* passObserver = nullptr;
    bool withoutDevice = false;
    std::unique_ptr<IPortWatch> portWatch;
    std::function<void(const std::string&)> onPortInUse;
    std::function<void()> onLinkChange;
    std::function<void()> onStageChange;
    std::function<void(int)> onUnanswered;

    // Worker-thread state: touched only by Execute and what it calls.
    TLightEffects effects;
    TReceiveBuffer receiveBuffer;
    bool refreshPending = true;
    int32_t refreshTicks = 0;
    uint64_t passCount = 0;
    bool discardBeforeNextRequest = false; // the last answer was short or not the request's block
    TRefreshKind refreshKind = TRefreshKind::Ordinary;
    // The full refresh's blocks not yet decoded whole, one bit per entry of FullRefreshRequests,
    // and how often each has been asked for in the refresh under way.
    uint32_t unreadBlocks = 0;
    std::array<uint8_t, FullRefreshRequests.size()> asks{};
    bool refreshIncomplete = false; // gave up on some block: the periodic refresh asks for it
    uint32_t namedUnanswered = 0;   // the blocks already handed to onUnanswered
    bool readingAfterReset = false; // the reset has gone out; its refresh has not ended yet

    // Link keeping, worker thread only.
    bool linkLost = false;
    TLinkState shownLinkState = TLinkState::Connected; // what the model holds
    std::string lastPortPath;                          // tried first when the device is lost
    // Ports that appeared since the link last answered well and are still to be tried. Each is
    // probed once; one that could not be opened for now (in use, no permission yet) stays.
    struct TNewPort {
        std::string path;
        bool namedInUse = false;
    };
    std::vector<TNewPort> newPorts;
    IClock::TTimePoint lastGoodAnswer;
    bool answeredWell = false;        // this pass read a whole block of the request's number
    bool lastRequestAnswered = false; // the last request's answer was a whole block of its number
    std::optional<std::chrono::nanoseconds> lastSuspended; // the clock's SinceBoot() - Now()
    std::optional<IClock::TTimePoint> rhythm;              // when the last pause was due to end
    std::optional<IClock::TTimePoint> deferredPauseEnd;    // a pause left to the next pass

    // The stop request; Terminate sets it, then wakes the clock's wait.
    std::atomic<bool> stopRequested{false};

    std::thread thread;
    bool started = false; // touched by the owning thread only
};

} // namespace kovarin
