// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceState.h"

#include <array>
#include <cstdint>

// The wire protocol: one-byte commands, most with one argument byte, and 10-byte answer blocks
// whose byte 0 is the block number. No framing, no checksum, no acknowledgement.
namespace kovarin {

// Commands with a fixed code.
inline constexpr int cmdVisualAlarmOn = 1;
inline constexpr int cmdVisualAlarmOff = 2;
inline constexpr int cmdAudibleAlarmOn = 3;
inline constexpr int cmdAudibleAlarmOff = 4;
inline constexpr int cmdSetPwmFrequency = 21;
inline constexpr int cmdSetManualMask = 22;
inline constexpr int cmdSetMonitoringOffMask = 33;
inline constexpr int cmdSetStepUp = 42;
inline constexpr int cmdSetStepLimit = 43;
inline constexpr int cmdSetStepDown = 44;
inline constexpr int cmdRequestOutputLevels = 49;
inline constexpr int cmdProbe = 50; // used only by the port scan
inline constexpr int cmdRequestRpm = 51;
inline constexpr int cmdRequestGeneral = 52;
inline constexpr int cmdResetHardware = 53;
inline constexpr int cmdRequestInitialPower = 55;
inline constexpr int cmdRequestRawTemps = 56;
inline constexpr int cmdRequestScaledTemps = 57;
inline constexpr int cmdRequestScaleFactors = 58;
inline constexpr int cmdRequestTempMaxWarn = 59;
inline constexpr int cmdRequestAssignments = 60;
inline constexpr int cmdRequestHysteresis = 61;
inline constexpr int cmdRequestBlockage = 62;
inline constexpr int cmdRequestUnused54 = 54; // never sent, yet answered like any request

// Bases of the per-channel and per-sensor command families (channel c = 1..4, sensor s = 1..8).
inline constexpr int cmdSetPowerBase = 16;          // 16 + c
inline constexpr int cmdSetInitialPowerBase = 22;   // 22 + c
inline constexpr int cmdSetScaleFactorBase = 33;    // 33 + s
inline constexpr int cmdRequestCurveTempBase = 63;  // 63 + c
inline constexpr int cmdRequestCurvePowerBase = 67; // 67 + c
inline constexpr int cmdSetCurveTempBase = 64;      // 64 + 16c + j
inline constexpr int cmdSetCurvePowerBase = 70;     // 70 + 16c + j
inline constexpr int cmdSetTempMaxBase = 143;       // 143 + c
inline constexpr int cmdSetHysteresisBase = 159;    // 159 + c
inline constexpr int cmdSetTempWarnBase = 175;      // 175 + c
inline constexpr int cmdSetSensorBase = 191;        // 191 + c

// Answer blocks: byte 0 of an answer is its number.
inline constexpr int BlockSize = 10;
enum class TAnswerBlock : uint8_t {
    OutputLevels = 17,
    Probe = 18,
    Rpm = 19,
    General = 20,
    Unused21 = 21,
    InitialPower = 22,
    RawTemps = 23,
    ScaledTemps = 24,
    ScaleFactors = 25,
    TempMaxWarn = 26,
    Assignments = 27,
    Hysteresis = 28,
    Blockage = 29,
    CurveTemps1 = 32, // 31 + channel
    CurveTemps2 = 33,
    CurveTemps3 = 34,
    CurveTemps4 = 35,
    CurvePower1 = 36, // 35 + channel
    CurvePower2 = 37,
    CurvePower3 = 38,
    CurvePower4 = 39,
};

constexpr int BlockNumber(TAnswerBlock block) {
    return static_cast<int>(block);
}

inline constexpr int blkOutputLevels = BlockNumber(TAnswerBlock::OutputLevels);
inline constexpr int blkProbe = BlockNumber(TAnswerBlock::Probe);
inline constexpr uint8_t ProbeSignature1 = 16; // byte 1 of the probe's answer
inline constexpr uint8_t ProbeSignature5 = 16; // byte 5 of the probe's answer

constexpr int PowerCommand(int channel) {
    return cmdSetPowerBase + channel;
}
constexpr int InitialPowerCommand(int channel) {
    return cmdSetInitialPowerBase + channel;
}
constexpr int ScaleFactorCommand(int sensor) {
    return cmdSetScaleFactorBase + sensor;
}
constexpr int CurveTempRequest(int channel) {
    return cmdRequestCurveTempBase + channel;
}
constexpr int CurvePowerRequest(int channel) {
    return cmdRequestCurvePowerBase + channel;
}
constexpr int CurveTempCommand(int channel, int point) {
    return cmdSetCurveTempBase + 16 * channel + point;
}
constexpr int CurvePowerCommand(int channel, int point) {
    return cmdSetCurvePowerBase + 16 * channel + point;
}
constexpr int TempMaxCommand(int channel) {
    return cmdSetTempMaxBase + channel;
}
constexpr int HysteresisCommand(int channel) {
    return cmdSetHysteresisBase + channel;
}
constexpr int TempWarnCommand(int channel) {
    return cmdSetTempWarnBase + channel;
}
constexpr int SensorCommand(int channel) {
    return cmdSetSensorBase + channel;
}

constexpr bool IsPowerCommand(int command) {
    return command > cmdSetPowerBase && command <= cmdSetPowerBase + ChannelCount;
}

// Every request the device answers, with the block it brings and the name the program knows that
// block by. The worker reads an answer after exactly these commands. Blocks 18 and 21 are never
// stored: 18 only identifies the device to the port scan, and 21 would answer a code never sent.
struct TRequestEntry {
    int request;
    TAnswerBlock block;
    const char* label;
};

inline constexpr auto Requests = std::to_array<TRequestEntry>({
    {cmdRequestOutputLevels, TAnswerBlock::OutputLevels, "Get PWM values + rotation indication"},
    {cmdProbe, TAnswerBlock::Probe, "not implemented"},
    {cmdRequestRpm, TAnswerBlock::Rpm, "RPM measurements for Mobo feedback"},
    {cmdRequestGeneral, TAnswerBlock::General, "isRotating, errors, freq, LED/BUZZ override"},
    {cmdRequestUnused54, TAnswerBlock::Unused21, "not implemented"},
    {cmdRequestInitialPower, TAnswerBlock::InitialPower, "Get isNotMonitoringRPM / initial power"},
    {cmdRequestRawTemps, TAnswerBlock::RawTemps, "Get raw temperatures"},
    {cmdRequestScaledTemps, TAnswerBlock::ScaledTemps, "Get scaled temperatures"},
    {cmdRequestScaleFactors, TAnswerBlock::ScaleFactors, "Get scale factors"},
    {cmdRequestTempMaxWarn, TAnswerBlock::TempMaxWarn, "Get TempMax,TempWarns"},
    {cmdRequestAssignments, TAnswerBlock::Assignments, "Get assignments, relevant temp"},
    {cmdRequestHysteresis, TAnswerBlock::Hysteresis, "Get Hysteresis, isManual"},
    {cmdRequestBlockage, TAnswerBlock::Blockage, "Values for blockage recognition"},
    {CurveTempRequest(1), TAnswerBlock::CurveTemps1, "Response Curve Temps 1"},
    {CurveTempRequest(2), TAnswerBlock::CurveTemps2, "Response Curve Temps 2"},
    {CurveTempRequest(3), TAnswerBlock::CurveTemps3, "Response Curve Temps 3"},
    {CurveTempRequest(4), TAnswerBlock::CurveTemps4, "Response Curve Temps 4"},
    {CurvePowerRequest(1), TAnswerBlock::CurvePower1, "Response Curve Power 1"},
    {CurvePowerRequest(2), TAnswerBlock::CurvePower2, "Response Curve Power 2"},
    {CurvePowerRequest(3), TAnswerBlock::CurvePower3, "Response Curve Power 3"},
    {CurvePowerRequest(4), TAnswerBlock::CurvePower4, "Response Curve Power 4"},
});

// Where `request` stands in the table, or -1 when the device does not answer it. An index rather
// than a pointer: GCC's sanitizer builds refuse to compare a pointer into the table with nullptr in
// a constant expression, and the checks below run at compile time.
constexpr int RequestIndex(int request) {
    for (std::size_t i = 0; i < Requests.size(); ++i) {
        if (Requests[i].request == request) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The request that brings `block`.
constexpr int RequestFor(TAnswerBlock block) {
    for (const TRequestEntry& entry : Requests) {
        if (entry.block == block) {
            return entry.request;
        }
    }
    return -1;
}

// Commands after which the worker reads an answer: the requests of the table.
constexpr bool IsReadCommand(int command) {
    return RequestIndex(command) >= 0;
}

// Whether `command` changes one of the settings the device keeps: the alarms, the powers, the PWM
// frequency, the masks, the Manual powers after a restart, the scale factors, the fan steps and,
// per channel, its curve, alarm, full-power temperature, hysteresis and sensor.
constexpr bool IsSetCommand(int command) {
    const auto within = [command](int first, int count) {
        return command >= first && command < first + count;
    };
    if (within(cmdVisualAlarmOn, 4) || within(PowerCommand(1), ChannelCount) ||
        command == cmdSetPwmFrequency || command == cmdSetManualMask ||
        within(InitialPowerCommand(1), ChannelCount) || command == cmdSetMonitoringOffMask ||
        within(ScaleFactorCommand(1), SensorCount) || within(cmdSetStepUp, 3) ||
        within(TempMaxCommand(1), ChannelCount) || within(HysteresisCommand(1), ChannelCount) ||
        within(TempWarnCommand(1), ChannelCount) || within(SensorCommand(1), ChannelCount)) {
        return true;
    }
    for (int channel = 1; channel <= ChannelCount; ++channel) {
        if (within(CurveTempCommand(channel, 0), CurvePointCount) ||
            within(CurvePowerCommand(channel, 0), CurvePointCount)) {
            return true;
        }
    }
    return false;
}

// The setting a set command changes, for the queue's one-waiting-command-per-setting rule: the
// command itself, except that each alarm's on and off commands (1 and 2, 3 and 4) are one setting.
// NoSetting for the requests, the probe, the reset and any code the device does not know.
inline constexpr int NoSetting = -1;
constexpr int SettingOf(int command) {
    if (!IsSetCommand(command)) {
        return NoSetting;
    }
    if (command == cmdVisualAlarmOff) {
        return cmdVisualAlarmOn;
    }
    if (command == cmdAudibleAlarmOff) {
        return cmdAudibleAlarmOn;
    }
    return command;
}

// The number of the block a request brings; -1, which no byte matches, for a command the device
// does not answer.
constexpr int AnswerBlockOf(int request) {
    const int index = RequestIndex(request);
    return index >= 0 ? BlockNumber(Requests[index].block) : -1;
}

// Whole degrees travel as half-degree steps; only the low 8 bits of any argument reach the wire.
constexpr int HalfDegrees(int degrees) {
    return degrees * 2;
}

// Sensor assignment: bit s - 1 for sensor s, 0 for no sensor.
constexpr int SensorMask(int sensorIndex) {
    return sensorIndex >= 1 && sensorIndex <= SensorCount ? 1 << (sensorIndex - 1) : 0;
}

// 1-based number of the lowest set bit, 0 when no bit is set.
constexpr int SensorFromMask(int mask) {
    for (int k = 0; k < SensorCount; ++k) {
        if (mask & (1 << k)) {
            return k + 1;
        }
    }
    return 0;
}

// Bit c - 1 set for each channel that is not in Auto mode (Manual, Effect, or Curve unless its
// failsafe has handed it back to the device's own curve). Caller holds the lock.
int ManualMask(const TDeviceModel& model);
// Bit c - 1 set for each channel whose RPM monitoring is off. Caller holds the lock.
int MonitoringOffMask(const TDeviceModel& model);

// rpm from a block 19 period: 0 when the high byte is 0 (periods below 256) or the period is 0.
constexpr int32_t RpmFromPeriod(int low, int high) {
    const int period = low + 256 * high;
    return period > 0 && high > 0 ? 30000000 / period : 0;
}

// Whether the program stores what `block` carries; DecodeBlock handles exactly these blocks.
constexpr bool IsStoredBlock(TAnswerBlock block) {
    return block != TAnswerBlock::Probe && block != TAnswerBlock::Unused21;
}

// The full refresh asks for every stored block once, in this order; the periodic refresh for the
// output levels, the scaled temperatures and the assignments.
inline constexpr std::array<int, 19> FullRefreshRequests = {
    cmdRequestOutputLevels, cmdRequestInitialPower, cmdRequestRawTemps,    cmdRequestScaledTemps,
    cmdRequestScaleFactors, cmdRequestTempMaxWarn,  cmdRequestAssignments, cmdRequestHysteresis,
    cmdRequestBlockage,     CurveTempRequest(1),    CurveTempRequest(2),   CurveTempRequest(3),
    CurveTempRequest(4),    CurvePowerRequest(1),   CurvePowerRequest(2),  CurvePowerRequest(3),
    CurvePowerRequest(4),   cmdRequestGeneral,      cmdRequestRpm};
inline constexpr std::array<int, 3> PeriodicRefreshRequests = {cmdRequestOutputLevels, cmdRequestScaledTemps,
                                                               cmdRequestAssignments};

namespace protocol_checks {

// Each request and each block appear once in the table.
constexpr bool TableIsOneToOne() {
    for (std::size_t i = 0; i < Requests.size(); ++i) {
        for (std::size_t j = i + 1; j < Requests.size(); ++j) {
            if (Requests[i].request == Requests[j].request || Requests[i].block == Requests[j].block) {
                return false;
            }
        }
    }
    return true;
}

// The full refresh brings every stored block exactly once.
constexpr bool FullRefreshBringsEveryStoredBlockOnce() {
    for (const TRequestEntry& entry : Requests) {
        int times = 0;
        for (const int request : FullRefreshRequests) {
            times += request == entry.request ? 1 : 0;
        }
        if (times != (IsStoredBlock(entry.block) ? 1 : 0)) {
            return false;
        }
    }
    return true;
}

constexpr bool AllAreStoredRequests(const auto& requests) {
    for (const int request : requests) {
        const int index = RequestIndex(request);
        if (index < 0 || !IsStoredBlock(Requests[index].block)) {
            return false;
        }
    }
    return true;
}

static_assert(TableIsOneToOne());
static_assert(FullRefreshBringsEveryStoredBlockOnce());
static_assert(AllAreStoredRequests(PeriodicRefreshRequests));

} // namespace protocol_checks

// Whether DecodeBlock has a decoder for an answer whose byte 0 is `firstByte`.
bool HasDecoder(int firstByte);

// Stores one answer block into the model. `values` are the 10 positions as 0..255. The caller
// holds the model's lock. Returns false when the block number has no decoder (the caller beeps).
bool DecodeBlock(TDeviceModel& model, const std::array<int32_t, BlockSize>& values);

// The worker's receive buffer. A short answer overwrites only its own positions; the position
// just after it reads 0 and the rest keep what earlier answers left there.
class TReceiveBuffer {
public:
    // Where the next read puts its bytes, up to BlockSize of them.
    uint8_t* Data() { return held.data(); }
    // Takes the `received` bytes (1..10) just read into Data() and returns the decoded values.
    const std::array<int32_t, BlockSize>& Accept(int received);

private:
    std::array<uint8_t, BlockSize> held{};
    std::array<int32_t, BlockSize> values{};
};

} // namespace kovarin
