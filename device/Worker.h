#pragma once

#include "device/Beeper.h"
#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "device/LightEffects.h"
#include "device/Protocol.h"
#include "device/SerialPort.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace kovarin {

// What one pass of the worker's loop did; handed to an optional observer (tests, the benchmark).
struct TPassInfo {
    uint64_t number = 0;         // 1 for the first pass after Start
    int command = -1;            // the command sent in this pass, -1 when the queue was empty
    int bytesRead = -1;          // bytes of the answer, -1 when no answer was read
    bool paused = false;         // whether the pass ended with the ordinary pause
    bool refreshPending = false; // after the pass
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point pauseDue; // when the pause was to end, if the pass paused
    std::chrono::steady_clock::time_point ended;
};

// The worker's pauses and read time-out; tests shorten them.
struct TWorkerTiming {
    std::chrono::milliseconds passPause{20};
    std::chrono::milliseconds resetPause{15000};
    int readTimeoutMs = 25;
};

// Called on the worker thread at the end of every pass. Must return quickly and must not call
// back into the worker.
class IPassObserver {
public:
    virtual ~IPassObserver() = default;
    virtual void OnPassEnd(const TPassInfo& pass) = 0;
};

// The worker that owns the serial port after the scan: one command per pass, answers decoded into
// the model, a periodic refresh, the light effects, and the channel handover when it stops.
class TRead {
public:
    // Declared outside the class so that it can serve as a default argument of the constructor.
    using TTiming = TWorkerTiming;

    // onRefreshComplete runs on the worker thread, at the end of the pass that completed a full
    // refresh. It must not block, throw or call Join: the UI hands it on to its own thread as a
    // queued call (QMetaObject::invokeMethod with Qt::QueuedConnection) and returns at once.
    // Calling it never allocates; the function is stored once, here.
    TRead(TDeviceState& state, TCommandQueue& queue, ISerialPort& port, IBeeper& beeper,
          std::function<void()> onRefreshComplete, TTiming timing = {});
    ~TRead(); // Terminate and Join

    TRead(const TRead&) = delete;
    TRead& operator=(const TRead&) = delete;

    void Start();     // runs Execute on a new thread; a worker runs once, later calls do nothing
    void Terminate(); // asks the loop to stop; wakes a pause early
    void Join();      // waits for the thread to end; harmless when never started or already joined

    // Optional, not owned; set before Start. Costs nothing when unset.
    void SetPassObserver(IPassObserver* observer);

private:
    enum class TPassEnd { Continue, Abandon };

    void Execute();
    void BeginFullRefresh();
    TPassEnd RunPass(TPassInfo& pass);
    void SendCommand(const TCommandPair& pair);
    bool ReadAnswer(TPassInfo& pass); // true when the pass should pause afterwards
    void NoteAnswerShape(int request, int received);
    void DiscardNoiseBeforeRequest(int command);
    void StoreAnswer(int received);
    void FinishPass();
    std::chrono::steady_clock::time_point PassPauseEnd(bool keepsRhythm);
    bool PauseUntil(std::chrono::steady_clock::time_point end); // true when a stop cut it short
    bool StopRequested() const { return stopRequested.load(std::memory_order_acquire); }
    void HandOverChannels();

    TDeviceState& state;
    TCommandQueue& queue;
    ISerialPort& port;
    IBeeper& beeper;
    const std::function<void()> onRefreshComplete;
    const TTiming timing;
    IPassObserver* passObserver = nullptr;

    // Worker-thread state: touched only by Execute and what it calls.
    TLightEffects effects;
    TReceiveBuffer receiveBuffer;
    bool refreshPending = true;
    int32_t refreshTicks = 0;
    uint64_t passCount = 0;
    bool discardBeforeNextRequest = false; // the last answer was short or not the request's block
    std::optional<std::chrono::steady_clock::time_point> rhythm; // when the last pause was due to end

    // The stop request; the mutex only pairs with the condition variable that ends a pause early.
    std::atomic<bool> stopRequested{false};
    std::mutex pauseLock;
    std::condition_variable pauseWake;

    std::thread thread;
    bool started = false; // touched by the owning thread only
};

} // namespace kovarin
