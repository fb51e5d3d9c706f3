#include "device/Protocol.h"

namespace kovarin {

namespace {

using TValues = std::array<int32_t, BlockSize>;

float HalfDegreesToFloat(int32_t value) {
    return static_cast<float>(value) * 0.5f;
}

void DecodeOutputLevels(TDeviceState& s, const TValues& v) { // block 17
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].outputLevel = static_cast<int16_t>(v[1 + c]);
        s.channels[c].isRotating = v[5 + c] != 0;
    }
    ++s.outputLevelReadings;
}

void DecodeRpm(TDeviceState& s, const TValues& v) { // block 19
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].rpm = RpmFromPeriod(v[1 + 2 * c], v[2 + 2 * c]);
    }
}

void DecodeGeneral(TDeviceState& s, const TValues& v) { // block 20
    s.pwmFrequency = v[6];
    s.visualAlarm = v[7] != 0;
    s.audibleAlarm = v[8] != 0;
}

void DecodeInitialPower(TDeviceState& s, const TValues& v) { // block 22
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].isNotMonitoringRPM = v[1 + c] != 0;
        s.channels[c].manualPower = static_cast<int16_t>(v[5 + c]);
    }
}

void DecodeRawTemps(TDeviceState& s, const TValues& v) { // block 23
    for (int k = 0; k < SensorCount; ++k) {
        s.sensors[k].rawTemp = HalfDegreesToFloat(v[1 + k]);
    }
}

void DecodeScaledTemps(TDeviceState& s, const TValues& v) { // block 24
    for (int k = 0; k < SensorCount; ++k) {
        s.sensors[k].scaledTemp = HalfDegreesToFloat(v[1 + k]);
    }
}

void DecodeScaleFactors(TDeviceState& s, const TValues& v) { // block 25
    for (int k = 0; k < SensorCount; ++k) {
        s.sensors[k].scaleFactor = static_cast<float>(v[1 + k]);
    }
}

void DecodeTempMaxWarn(TDeviceState& s, const TValues& v) { // block 26
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].tempMax = HalfDegreesToFloat(v[1 + c]);
    }
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].tempWarn = HalfDegreesToFloat(v[5 + c]);
    }
}

void DecodeAssignments(TDeviceState& s, const TValues& v) { // block 27
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].sensorIndex = static_cast<int16_t>(SensorFromMask(v[1 + c]));
    }
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].relevantTemp = HalfDegreesToFloat(v[5 + c]);
    }
}

void DecodeHysteresis(TDeviceState& s, const TValues& v) { // block 28
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].hysteresis = HalfDegreesToFloat(v[1 + c]);
    }
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].mode = static_cast<int16_t>(v[5 + c]); // overwrites Effect with the device's 1
    }
    s.modesRead = true;
}

void DecodeBlockage(TDeviceState& s, const TValues& v) { // block 29
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].blockageLevel = static_cast<int16_t>(v[1 + c]);
    }
    s.stepDown = v[6];
    s.stepLimit = v[7];
    s.stepUp = v[8];
}

void DecodeCurveTemps(TDeviceState& s, const TValues& v, int channelIndex) { // blocks 32..35
    for (int j = 0; j < CurvePointCount; ++j) {
        s.channels[channelIndex].curveTemp[j] =
            static_cast<int16_t>(v[1 + j] / 2); // an odd byte loses its half degree
    }
}

void DecodeCurvePower(TDeviceState& s, const TValues& v, int channelIndex) { // blocks 36..39
    for (int j = 0; j < CurvePointCount; ++j) {
        s.channels[channelIndex].curvePower[j] = static_cast<int16_t>(v[1 + j]);
    }
}

} // namespace

int ManualMask(const TDeviceState& state) {
    int mask = 0;
    for (int c = 0; c < ChannelCount; ++c) {
        if (state.channels[c].mode != cmAuto) {
            mask |= 1 << c;
        }
    }
    return mask;
}

int MonitoringOffMask(const TDeviceState& state) {
    int mask = 0;
    for (int c = 0; c < ChannelCount; ++c) {
        if (state.channels[c].isNotMonitoringRPM) {
            mask |= 1 << c;
        }
    }
    return mask;
}

bool DecodeBlock(TDeviceState& state, const TValues& values) {
    // The block number is byte 0 taken as a signed byte, so 128..255 are negative and undecoded.
    const int block = static_cast<int8_t>(static_cast<uint8_t>(values[0]));
    switch (block) {
    case 17:
        DecodeOutputLevels(state, values);
        return true;
    case 19:
        DecodeRpm(state, values);
        return true;
    case 20:
        DecodeGeneral(state, values);
        return true;
    case 22:
        DecodeInitialPower(state, values);
        return true;
    case 23:
        DecodeRawTemps(state, values);
        return true;
    case 24:
        DecodeScaledTemps(state, values);
        return true;
    case 25:
        DecodeScaleFactors(state, values);
        return true;
    case 26:
        DecodeTempMaxWarn(state, values);
        return true;
    case 27:
        DecodeAssignments(state, values);
        return true;
    case 28:
        DecodeHysteresis(state, values);
        return true;
    case 29:
        DecodeBlockage(state, values);
        return true;
    case 32:
    case 33:
    case 34:
    case 35:
        DecodeCurveTemps(state, values, block - 32);
        return true;
    case 36:
    case 37:
    case 38:
    case 39:
        DecodeCurvePower(state, values, block - 36);
        return true;
    default:
        return false; // 18, 21, 30, 31 and everything outside 17..39
    }
}

const std::array<int32_t, BlockSize>& TReceiveBuffer::Accept(int received) {
    if (received >= 0 && received < BlockSize) {
        held[received] = 0;
    }
    for (int i = 0; i < BlockSize; ++i) {
        values[i] = held[i];
    }
    return values;
}

} // namespace kovarin
