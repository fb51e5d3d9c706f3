// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

// The emulated Kovarin device, without any terminal or timing: bytes in, answer bytes out.
namespace kovarin::sim {

inline constexpr int SimChannels = 4;
inline constexpr int SimSensors = 8;
inline constexpr int SimCurvePoints = 6;
// After a hardware reset the device reboots and ignores the line for this long.
inline constexpr int64_t ResetQuietMs = 3000;

// Everything the device keeps. Temperatures are in half degrees, as on the wire.
struct TSimChannel {
    std::array<uint8_t, SimCurvePoints> curveTemp{};
    std::array<uint8_t, SimCurvePoints> curvePower{};
    uint8_t tempMax = 0;  // full power at and above this temperature
    uint8_t tempWarn = 0; // alarm temperature
    uint8_t hysteresis = 0;
    uint8_t sensorMask = 0;     // steering sensor: bit s - 1; the lowest set bit counts
    uint8_t power = 0;          // power of a manual channel (commands 17..20)
    uint8_t initialPower = 0;   // commands 23..26; a manual channel's power after a reset
    bool manual = false;        // command 22
    bool notMonitoring = false; // command 33
};

struct TSimState {
    std::array<TSimChannel, SimChannels> channels{};
    std::array<uint8_t, SimSensors> rawTemp{};
    std::array<uint8_t, SimSensors> scaleFactor{}; // percent
    uint8_t pwmFrequency = 0;
    bool visualAlarm = false;
    bool audibleAlarm = false;
    uint8_t stepUp = 0;
    uint8_t stepLimit = 0;
    uint8_t stepDown = 0;
    // Fans held still, whatever their power: a fault of the world, not a setting, so a hardware
    // reset keeps it.
    std::array<bool, SimChannels> fanStalled{};
};

// A sensor warming up and cooling down again: from where it stands it climbs by degreesPerSecond
// to peakDegrees, falls back at the same pace to where it started, and then drifts as usual.
struct TSimHeat {
    int sensor = 0; // 0..7
    double degreesPerSecond = 1;
    int peakDegrees = 65;
};

// Factory settings and plausible room-temperature readings.
TSimState DefaultSimState();

// What the device derives from its state (channel and sensor indexes from 0).
uint8_t ScaledTemp(const TSimState& state, int sensor);    // raw × factor / 100, at most 255
uint8_t RelevantTemp(const TSimState& state, int channel); // scaled temp of the steering sensor, or 0
uint8_t OutputLevel(const TSimState& state, int channel);  // percent
// Auto mode: power at `temp` on the curve, linear between points, 100 % at and above tempMax.
uint8_t CurvePower(const TSimChannel& channel, int temp);

// Misbehaviour for testing the program. The probe is always answered (with --bad-signature,
// wrongly), so the program finds the device and meets the fault in its exchange loop.
struct TSimFaults {
    bool silent = false;        // requests get no answer
    int answerLength = 10;      // requests' answers carry only their first answerLength bytes
    bool badSignature = false;  // the probe's answer has byte 5 = 17
    bool unknownBlocks = false; // requests' answers carry block 30, then 200, alternating
};

// Commands sent alone: the alarm switches 1..4 and everything from 49 to 71 (requests and the
// hardware reset). Every other command is followed by one argument byte.
constexpr bool TakesArgument(int command) {
    return !((command >= 1 && command <= 4) || (command >= 49 && command <= 71));
}

class TSimDevice {
public:
    explicit TSimDevice(TSimFaults faults = {});

    // One byte from the line at nowMs (any monotonic millisecond count); returns the answer to
    // send, usually empty.
    std::vector<uint8_t> Receive(uint8_t byte, int64_t nowMs);
    // Forgets a command still waiting for its argument byte (the line was not usable meanwhile).
    void DropPartialCommand() { pendingCommand.reset(); }
    // Moves each temperature by at most half a degree, staying near its start value. A sensor
    // being heated follows its heat instead.
    void DriftTemperatures(std::mt19937& random);
    // Starts heating a sensor at nowMs; its temperature then follows the time given to Receive.
    void StartHeating(const TSimHeat& heat, int64_t nowMs);
    bool Heating() const { return heat.has_value(); }
    void SetFanStalled(int channel, bool stalled) { state.fanStalled[channel] = stalled; }

    const TSimState& State() const { return state; }

private:
    std::vector<uint8_t> Answer(int request);
    std::vector<uint8_t> WithFaults(std::vector<uint8_t> block);
    void ApplySetCommand(int command, uint8_t argument);
    void Reset(int64_t nowMs);
    void ApplyHeat(int64_t nowMs);

    TSimFaults faults;
    TSimState state;
    std::array<uint8_t, SimSensors> startTemp{};
    std::optional<uint8_t> pendingCommand;
    int64_t quietUntilMs = 0;
    bool nextUnknownIsHigh = false;
    std::optional<TSimHeat> heat;
    int64_t heatStartMs = 0;
    uint8_t heatBase = 0; // half degrees
};

} // namespace kovarin::sim
