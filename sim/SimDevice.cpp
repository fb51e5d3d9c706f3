// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/SimDevice.h"

#include "device/Protocol.h"

#include <algorithm>
#include <limits>

namespace kovarin::sim {

namespace {

using TBlock = std::array<uint8_t, BlockSize>;

// Computes what the emulated device answers to each byte it is sent. Receive is the entry point:
// it takes a byte as the argument of a waiting command, as the start of a new one, or as a
// complete command or request. Set commands go through the SetCommands table into TSimState;
// requests go to BuildAnswer, which derives levels, fan periods and scaled temperatures afresh
// from that state, so the blocks agree with each other. Faults alter the finished answer, not the
// state. The caller supplies the time, and heating is worked out from it.
constexpr int FanRpmAtFullPower = 2400;
constexpr int DriftRange = 16; // half degrees either side of the start value
constexpr uint8_t BadSignatureByte = 17;
constexpr std::array<uint8_t, 2> UnknownBlockNumbers = {30, 200};

// Start values, sensor 1 first: a mix of case, CPU, GPU and drive temperatures.
constexpr std::array<uint8_t, SimSensors> StartTemps = {57, 70, 84, 62, 50, 46, 90, 66};

uint8_t Byte(int value) {
    return static_cast<uint8_t>(value);
}

// ---- Blocks, filled from the state ------------------------------------------------------------

TBlock ProbeBlock() {
    // Bytes 2..4 and 6..9 are the device's own business; the program looks at 0, 1 and 5 only.
    return {blkProbe, ProbeSignature1, 1, 2, 0, ProbeSignature5, 0, 0, 0, 0};
}

// A stalled fan keeps its output level but does not count as turning, so blocks 17, 19 and 20 all
// show the stall.
bool IsRotating(const TSimState& s, int c) {
    return OutputLevel(s, c) > 0 && !s.fanStalled[c];
}

TBlock OutputLevelsBlock(const TSimState& s) { // 17
    // Elements without an initializer are zero, which is what the bytes left unwritten here and in
    // the other blocks send.
    TBlock b{blkOutputLevels};
    for (int c = 0; c < SimChannels; ++c) {
        b[1 + c] = OutputLevel(s, c);
        b[5 + c] = IsRotating(s, c);
    }
    return b;
}

// Fan period for rpm = 30000000 / period; 0 when the fan stands, is not monitored, or turns too
// slowly for a 16-bit period.
int FanPeriod(const TSimState& s, int c) {
    // At 50 % this gives 1200 rpm and a period of 25000. At 20 % it is 480 rpm and 62500, which
    // still fits 16 bits; at 19 % it is 456 rpm and 65789, so the result becomes 0 although the
    // fan turns.
    const int rpm = IsRotating(s, c) ? FanRpmAtFullPower * OutputLevel(s, c) / 100 : 0;
    if (s.channels[c].notMonitoring || rpm == 0) {
        return 0;
    }
    const int period = 30000000 / rpm;
    return period <= 0xFFFF ? period : 0;
}

TBlock RpmBlock(const TSimState& s) { // 19
    TBlock b{19};
    for (int c = 0; c < SimChannels; ++c) {
        const int period = FanPeriod(s, c);
        // Each period takes two bytes, low byte first: 25000 is 0x61A8, so channel 0 sends 0xA8 in
        // byte 1 and 0x61 in byte 2.
        b[1 + 2 * c] = Byte(period & 0xFF);
        b[2 + 2 * c] = Byte(period >> 8);
    }
    return b;
}

TBlock GeneralBlock(const TSimState& s) { // 20
    TBlock b{20};
    for (int c = 0; c < SimChannels; ++c) {
        b[1 + c] = IsRotating(s, c);
    }
    b[5] = 0; // no errors
    b[6] = s.pwmFrequency;
    b[7] = s.visualAlarm;
    b[8] = s.audibleAlarm;
    return b;
}

TBlock InitialPowerBlock(const TSimState& s) { // 22
    TBlock b{22};
    for (int c = 0; c < SimChannels; ++c) {
        b[1 + c] = s.channels[c].notMonitoring;
        b[5 + c] = s.channels[c].initialPower;
    }
    return b;
}

TBlock SensorBlock(int number, const TSimState& s, uint8_t (*value)(const TSimState&, int)) { // 23..25
    TBlock b{Byte(number)};
    for (int k = 0; k < SimSensors; ++k) {
        b[1 + k] = value(s, k);
    }
    return b;
}

uint8_t RawTemp(const TSimState& s, int k) {
    return s.rawTemp[k];
}
uint8_t ScaleFactor(const TSimState& s, int k) {
    return s.scaleFactor[k];
}

TBlock TempMaxWarnBlock(const TSimState& s) { // 26
    TBlock b{26};
    for (int c = 0; c < SimChannels; ++c) {
        b[1 + c] = s.channels[c].tempMax;
        b[5 + c] = s.channels[c].tempWarn;
    }
    return b;
}

TBlock AssignmentsBlock(const TSimState& s) { // 27
    TBlock b{27};
    for (int c = 0; c < SimChannels; ++c) {
        b[1 + c] = s.channels[c].sensorMask;
        b[5 + c] = RelevantTemp(s, c);
    }
    return b;
}

TBlock HysteresisBlock(const TSimState& s) { // 28
    TBlock b{28};
    for (int c = 0; c < SimChannels; ++c) {
        b[1 + c] = s.channels[c].hysteresis;
        b[5 + c] = s.channels[c].manual;
    }
    return b;
}

TBlock BlockageBlock(const TSimState& s) { // 29
    TBlock b{29};
    for (int c = 0; c < SimChannels; ++c) {
        b[1 + c] = s.channels[c].notMonitoring ? 0 : Byte(2 * OutputLevel(s, c)); // feedback level
    }
    b[6] = s.stepDown;
    b[7] = s.stepLimit;
    b[8] = s.stepUp;
    return b;
}

TBlock CurveBlock(int number, const std::array<uint8_t, SimCurvePoints>& points) { // 32..39
    TBlock b{Byte(number)};
    std::copy(points.begin(), points.end(), b.begin() + 1);
    return b;
}

// The block a request brings, or nothing for codes without one (54 and 63).
std::optional<TBlock> BuildAnswer(const TSimState& s, int request) {
    // The base code itself belongs to no channel: base + 1 to base + 4 stand for channels 0 to 3,
    // hence the strict lower bound and the extra - 1.
    if (request > cmdRequestCurveTempBase && request <= cmdRequestCurveTempBase + SimChannels) {
        const int c = request - cmdRequestCurveTempBase - 1;
        return CurveBlock(32 + c, s.channels[c].curveTemp);
    }
    if (request > cmdRequestCurvePowerBase && request <= cmdRequestCurvePowerBase + SimChannels) {
        const int c = request - cmdRequestCurvePowerBase - 1;
        return CurveBlock(36 + c, s.channels[c].curvePower);
    }
    switch (request) {
    case cmdRequestOutputLevels:
        return OutputLevelsBlock(s);
    case cmdProbe:
        return ProbeBlock();
    case cmdRequestRpm:
        return RpmBlock(s);
    case cmdRequestGeneral:
        return GeneralBlock(s);
    case cmdRequestInitialPower:
        return InitialPowerBlock(s);
    case cmdRequestRawTemps:
        return SensorBlock(23, s, RawTemp);
    case cmdRequestScaledTemps:
        return SensorBlock(24, s, ScaledTemp);
    case cmdRequestScaleFactors:
        return SensorBlock(25, s, ScaleFactor);
    case cmdRequestTempMaxWarn:
        return TempMaxWarnBlock(s);
    case cmdRequestAssignments:
        return AssignmentsBlock(s);
    case cmdRequestHysteresis:
        return HysteresisBlock(s);
    case cmdRequestBlockage:
        return BlockageBlock(s);
    default:
        return std::nullopt;
    }
}

// ---- Set commands -----------------------------------------------------------------------------

// A family of set commands: `count` consecutive codes from `first`; `apply` gets the offset.
struct TSetCommand {
    int first;
    int count;
    void (*apply)(TSimState& s, int offset, uint8_t argument);
};

void ApplyCurvePoint(TSimState& s, int offset, uint8_t argument) {
    // 80 + 16 (c - 1) + j: temperatures at j = 0..5, powers at 6..11; 12..15 are unused codes.
    const int c = offset / 16;
    // Command 103 has offset 23, so c is 1 and j is 7, which sets curvePower[1] of channel 1.
    const int j = offset % 16;
    if (j < SimCurvePoints) {
        s.channels[c].curveTemp[j] = argument;
    } else if (j < 2 * SimCurvePoints) {
        s.channels[c].curvePower[j - SimCurvePoints] = argument;
    }
}

bool Bit(uint8_t mask, int n) {
    return (mask >> n) & 1;
}

// ApplySetCommand takes the first family that matches, so the ranges must not overlap. `count` is
// also the only bound on the offset the functions use as an array index: a family per channel must
// not exceed SimChannels, one per sensor not SimSensors. Arguments are stored as they arrive;
// limits such as 100 % are applied when the state is read.
constexpr TSetCommand SetCommands[] = {
    {17, 4, [](TSimState& s, int c, uint8_t a) { s.channels[c].power = a; }},
    {21, 1, [](TSimState& s, int, uint8_t a) { s.pwmFrequency = a; }},
    {22, 1,
     [](TSimState& s, int, uint8_t a) {
         // One argument sets all channels at once: 5 (binary 101) makes channels 0 and 2 manual
         // and puts 1 and 3 back on their curves.
         for (int c = 0; c < SimChannels; ++c) {
             s.channels[c].manual = Bit(a, c);
         }
     }},
    {23, 4, [](TSimState& s, int c, uint8_t a) { s.channels[c].initialPower = a; }},
    {33, 1,
     [](TSimState& s, int, uint8_t a) {
         for (int c = 0; c < SimChannels; ++c) {
             s.channels[c].notMonitoring = Bit(a, c);
         }
     }},
    {34, 8, [](TSimState& s, int k, uint8_t a) { s.scaleFactor[k] = a; }},
    {42, 1, [](TSimState& s, int, uint8_t a) { s.stepUp = a; }},
    {43, 1, [](TSimState& s, int, uint8_t a) { s.stepLimit = a; }},
    {44, 1, [](TSimState& s, int, uint8_t a) { s.stepDown = a; }},
    {80, 4 * 16, ApplyCurvePoint},
    {144, 4, [](TSimState& s, int c, uint8_t a) { s.channels[c].tempMax = a; }},
    {160, 4, [](TSimState& s, int c, uint8_t a) { s.channels[c].hysteresis = a; }},
    {176, 4, [](TSimState& s, int c, uint8_t a) { s.channels[c].tempWarn = a; }},
    {192, 4, [](TSimState& s, int c, uint8_t a) { s.channels[c].sensorMask = a; }},
};

} // namespace

// ---- State --------------------------------------------------------------------------------------

TSimState DefaultSimState() {
    TSimState s;
    for (int c = 0; c < SimChannels; ++c) {
        TSimChannel& ch = s.channels[c];
        ch.curveTemp = {0, 50, 60, 70, 80, 90}; // 0, 25, 30, 35, 40, 45 degrees
        ch.curvePower = {0, 20, 35, 50, 65, 80};
        ch.tempMax = 100;  // 50 degrees
        ch.tempWarn = 110; // 55 degrees
        ch.hysteresis = 4; // 2 degrees
        // Each channel starts on its own sensor. Channel 0 reads 57, between the points 50 and 60,
        // and so runs at 20 + 15 * 7 / 10 = 30 %.
        ch.sensorMask = Byte(1 << c);
        ch.initialPower = 50;
        ch.power = ch.initialPower;
    }
    s.rawTemp = StartTemps;
    s.scaleFactor.fill(100);
    s.pwmFrequency = 150;
    s.visualAlarm = true;
    s.audibleAlarm = false;
    s.stepUp = 8;
    s.stepLimit = 30;
    s.stepDown = 5;
    return s;
}

uint8_t ScaledTemp(const TSimState& s, int sensor) {
    // The product is computed as int and only then limited: 200 at 150 % gives 300 and is sent as
    // 255. Fractions are dropped, so 57 at 110 % gives 62.
    return Byte(std::min(255, s.rawTemp[sensor] * s.scaleFactor[sensor] / 100));
}

uint8_t RelevantTemp(const TSimState& s, int channel) {
    const uint8_t mask = s.channels[channel].sensorMask;
    for (int k = 0; k < SimSensors; ++k) {
        if (Bit(mask, k)) {
            return ScaledTemp(s, k);
        }
    }
    return 0;
}

uint8_t CurvePower(const TSimChannel& ch, int temp) {
    // Comes first so that tempMax overrides the curve, even where points lie above it.
    if (temp >= ch.tempMax) {
        return 100;
    }
    if (temp <= ch.curveTemp[0]) {
        return std::min<uint8_t>(ch.curvePower[0], 100);
    }
    // The points 0..5, then (tempMax, 100 %).
    for (int i = 0; i < SimCurvePoints; ++i) {
        const bool last = i + 1 == SimCurvePoints;
        const int t0 = ch.curveTemp[i];
        const int p0 = ch.curvePower[i];
        const int t1 = last ? ch.tempMax : ch.curveTemp[i + 1];
        const int p1 = last ? 100 : ch.curvePower[i + 1];
        // The first segment whose upper end lies above temp is the right one: earlier segments
        // have been ruled out, so temp is not below t0. Two points at the same temperature form a
        // segment that is passed over. On the factory curve 95 falls in the last segment: 80 + 20
        // * 5 / 10 = 90 %.
        if (temp < t1) {
            const int power = t1 > t0 ? p0 + (p1 - p0) * (temp - t0) / (t1 - t0) : p1;
            return Byte(std::clamp(power, 0, 100));
        }
    }
    return 100;
}

uint8_t OutputLevel(const TSimState& s, int channel) {
    const TSimChannel& ch = s.channels[channel];
    return ch.manual ? std::min<uint8_t>(ch.power, 100) : CurvePower(ch, RelevantTemp(s, channel));
}

// ---- The device ---------------------------------------------------------------------------------

TSimDevice::TSimDevice(TSimFaults faults)
    : faults(faults), state(DefaultSimState()), startTemp(state.rawTemp),
      quietUntilMs(std::numeric_limits<int64_t>::min()) {}

std::vector<uint8_t> TSimDevice::Receive(uint8_t byte, int64_t nowMs) {
    // Runs before the quiet check, so the temperature keeps following the time even when the byte
    // is dropped.
    ApplyHeat(nowMs);
    if (nowMs < quietUntilMs) {
        return {}; // still rebooting after a reset
    }
    // The byte after such a command is its argument whatever its value: 17 followed by 49 sets the
    // power of channel 0 to 49 and is not a request. There is no timeout; the wait lasts until the
    // next byte or DropPartialCommand.
    if (pendingCommand) {
        const int command = *pendingCommand;
        pendingCommand.reset();
        ApplySetCommand(command, byte);
        return {};
    }
    if (TakesArgument(byte)) {
        pendingCommand = byte;
        return {};
    }
    switch (byte) {
    case cmdVisualAlarmOn:
    case cmdVisualAlarmOff:
        state.visualAlarm = byte == cmdVisualAlarmOn;
        return {};
    case cmdAudibleAlarmOn:
    case cmdAudibleAlarmOff:
        state.audibleAlarm = byte == cmdAudibleAlarmOn;
        return {};
    case cmdResetHardware:
        Reset(nowMs);
        return {};
    default:
        return Answer(byte);
    }
}

std::vector<uint8_t> TSimDevice::Answer(int request) {
    const std::optional<TBlock> block = BuildAnswer(state, request);
    if (!block) {
        return {};
    }
    std::vector<uint8_t> bytes(block->begin(), block->end());
    if (request == cmdProbe) {
        if (faults.badSignature) {
            bytes[5] = BadSignatureByte;
        }
        return bytes;
    }
    return WithFaults(std::move(bytes));
}

std::vector<uint8_t> TSimDevice::WithFaults(std::vector<uint8_t> bytes) {
    if (faults.silent) {
        return {};
    }
    if (faults.unknownBlocks) {
        // The flag serves as the index: false picks 30, true 200. The number is replaced before
        // the cut below, so an answer shortened to one byte still carries it.
        bytes[0] = UnknownBlockNumbers[nextUnknownIsHigh];
        nextUnknownIsHigh = !nextUnknownIsHigh;
    }
    // The clamp keeps a negative length from turning into a huge size_t and a large one from
    // padding the answer with zeros.
    bytes.resize(static_cast<size_t>(std::clamp(faults.answerLength, 0, BlockSize)));
    return bytes;
}

void TSimDevice::ApplySetCommand(int command, uint8_t argument) {
    for (const TSetCommand& family : SetCommands) {
        if (command >= family.first && command < family.first + family.count) {
            family.apply(state, command - family.first, argument);
            return;
        }
    }
    // Unknown codes: the argument has been consumed, nothing changes.
}

void TSimDevice::Reset(int64_t nowMs) {
    // Both must be copied before DefaultSimState overwrites them. A running heat is not part of
    // the state and carries on through the reset.
    const auto temperatures = state.rawTemp; // the room does not cool down with a reboot
    const auto stalled = state.fanStalled;
    state = DefaultSimState();
    state.rawTemp = temperatures;
    state.fanStalled = stalled;
    pendingCommand.reset();
    quietUntilMs = nowMs + ResetQuietMs;
}

void TSimDevice::DriftTemperatures(std::mt19937& random) {
    std::uniform_int_distribution<int> step(-1, 1);
    for (int k = 0; k < SimSensors; ++k) {
        // ApplyHeat sets this sensor. Skipping it draws no random number, so the later sensors get
        // other steps from the same seed than without heating.
        if (heat && heat->sensor == k) {
            continue;
        }
        // The limits follow the start value, not the last one, so small steps cannot add up: a
        // start of 57 stays within 41 to 73.
        const int low = std::max(0, startTemp[k] - DriftRange);
        const int high = std::min(255, startTemp[k] + DriftRange);
        state.rawTemp[k] = Byte(std::clamp(state.rawTemp[k] + step(random), low, high));
    }
}

void TSimDevice::StartHeating(const TSimHeat& newHeat, int64_t nowMs) {
    heat = newHeat;
    heatStartMs = nowMs;
    heatBase = state.rawTemp[newHeat.sensor];
}

// A triangle over time: up from the base to the peak, down again, then back at the base and done.
void TSimDevice::ApplyHeat(int64_t nowMs) {
    if (!heat) {
        return;
    }
    const int rise = 2 * heat->peakDegrees - heatBase; // half degrees
    // Half degrees travelled since the start, up and down together. It is computed from the start
    // time rather than added up, so the interval between calls does not matter.
    const double moved = 2.0 * heat->degreesPerSecond * static_cast<double>(nowMs - heatStartMs) / 1000.0;
    // A base already at or above the peak ends the heating at once.
    if (rise <= 0 || moved >= 2.0 * rise) {
        state.rawTemp[heat->sensor] = heatBase;
        heat.reset();
        return;
    }
    // From 57 to a peak of 65 degrees (130) the rise is 73. At one degree a second, 10 s give 77,
    // 50 s give 146 - 100 = 46 above the base, that is 103, and from 73 s on the heating is over.
    const double offset = moved < rise ? moved : 2.0 * rise - moved;
    state.rawTemp[heat->sensor] = Byte(std::min(255, heatBase + static_cast<int>(offset)));
}

} // namespace kovarin::sim
