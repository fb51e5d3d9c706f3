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
inline constexpr int cmdRequestOutputLevels = 49; // block 17
inline constexpr int cmdProbe = 50;               // block 18, used only by the port scan
inline constexpr int cmdRequestRpm = 51;          // block 19
inline constexpr int cmdRequestGeneral = 52;      // block 20
inline constexpr int cmdResetHardware = 53;
inline constexpr int cmdRequestInitialPower = 55; // block 22
inline constexpr int cmdRequestRawTemps = 56;     // block 23
inline constexpr int cmdRequestScaledTemps = 57;  // block 24
inline constexpr int cmdRequestScaleFactors = 58; // block 25
inline constexpr int cmdRequestTempMaxWarn = 59;  // block 26
inline constexpr int cmdRequestAssignments = 60;  // block 27
inline constexpr int cmdRequestHysteresis = 61;   // block 28
inline constexpr int cmdRequestBlockage = 62;     // block 29

// Bases of the per-channel and per-sensor command families (channel c = 1..4, sensor s = 1..8).
inline constexpr int cmdSetPowerBase = 16;          // 16 + c
inline constexpr int cmdSetInitialPowerBase = 22;   // 22 + c
inline constexpr int cmdSetScaleFactorBase = 33;    // 33 + s
inline constexpr int cmdRequestCurveTempBase = 63;  // 63 + c, block 31 + c
inline constexpr int cmdRequestCurvePowerBase = 67; // 67 + c, block 35 + c
inline constexpr int cmdSetCurveTempBase = 64;      // 64 + 16c + j
inline constexpr int cmdSetCurvePowerBase = 70;     // 70 + 16c + j
inline constexpr int cmdSetTempMaxBase = 143;       // 143 + c
inline constexpr int cmdSetHysteresisBase = 159;    // 159 + c
inline constexpr int cmdSetTempWarnBase = 175;      // 175 + c
inline constexpr int cmdSetSensorBase = 191;        // 191 + c

// Answer blocks.
inline constexpr int BlockSize = 10;
inline constexpr int blkOutputLevels = 17;
inline constexpr int blkProbe = 18;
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

// Commands after which the worker reads an answer: 49..52, 54..62 and 64..71.
constexpr bool IsReadCommand(int command) {
    return (command >= 49 && command <= 52) || (command >= 54 && command <= 62) ||
           (command >= 64 && command <= 71);
}

// The setting a set command changes, for the queue's one-waiting-command-per-setting rule: the
// command itself, except that each alarm's on and off commands (1 and 2, 3 and 4) are one setting.
// NoSetting for the requests, the probe and the reset, which change no setting.
inline constexpr int NoSetting = -1;
constexpr int SettingOf(int command) {
    if (IsReadCommand(command) || command == cmdProbe || command == cmdResetHardware || command < 1 ||
        command > 255) {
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

// The block a request brings: 49..52 bring 17..20, 54..62 bring 21..29, 64..71 bring 32..39.
// Only meaningful for a command in the read set.
constexpr int AnswerBlockOf(int request) {
    return request >= 54 && request <= 62 ? request - 33 : request - 32;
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

// Bit c - 1 set for each channel that is not in Auto mode (Manual or Effect). Caller holds the lock.
int ManualMask(const TDeviceState& state);
// Bit c - 1 set for each channel whose RPM monitoring is off. Caller holds the lock.
int MonitoringOffMask(const TDeviceState& state);

// rpm from a block 19 period: 0 when the high byte is 0 (periods below 256) or the period is 0.
constexpr int32_t RpmFromPeriod(int low, int high) {
    const int period = low + 256 * high;
    return period > 0 && high > 0 ? 30000000 / period : 0;
}

inline constexpr std::array<int, 19> FullRefreshRequests = {49, 55, 56, 57, 58, 59, 60, 61, 62, 64,
                                                            65, 66, 67, 68, 69, 70, 71, 52, 51};
inline constexpr std::array<int, 3> PeriodicRefreshRequests = {49, 57, 60};

// Whether DecodeBlock has a decoder for an answer whose byte 0 is `firstByte`.
bool HasDecoder(int firstByte);

// Stores one answer block into the model. `values` are the 10 positions as 0..255. The caller
// holds the model's lock. Returns false when the block number has no decoder (the caller beeps).
bool DecodeBlock(TDeviceState& state, const std::array<int32_t, BlockSize>& values);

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
