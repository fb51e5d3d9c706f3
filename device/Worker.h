#pragma once

#include "device/Beeper.h"
#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "device/SerialPort.h"

#include <chrono>
#include <functional>

namespace kovarin {

// The worker that owns the serial port after the scan: one command per pass, answers decoded into
// the model, a periodic refresh, the light effects, and the channel handover when it stops.
class TRead {
public:
    struct TTiming {
        std::chrono::milliseconds passPause{20};
        std::chrono::milliseconds resetPause{15000};
        int readTimeoutMs = 25;
    };

    // onRefreshComplete runs on the worker thread and must not block: the UI hands it on as a
    // queued call.
    TRead(TDeviceState& state, TCommandQueue& queue, ISerialPort& port, IBeeper& beeper,
          std::function<void()> onRefreshComplete, TTiming timing = {});
    ~TRead(); // Terminate and Join

    TRead(const TRead&) = delete;
    TRead& operator=(const TRead&) = delete;

    void Start();     // runs Execute on a new thread
    void Terminate(); // asks the loop to stop; wakes the reset pause early
    void Join();      // waits for the thread to end; harmless when never started or already joined
};

} // namespace kovarin
