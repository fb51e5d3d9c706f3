// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/Protocol.h"

namespace kovarin {

namespace {

using TValues = std::array<int32_t, BlockSize>;

// Halves are exact in a float: 81 becomes 40.5.
float HalfDegreesToFloat(int32_t value) {
    return static_cast<float>(value) * 0.5f;
}

// Element 0 is the block number, so the data starts at 1: levels in 1..4, the rotating flags in
// 5..8.
void DecodeOutputLevels(TDeviceModel& s, const TValues& v) {
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].outputLevel = static_cast<int16_t>(v[1 + c]);
        s.channels[c].isRotating = v[5 + c] != 0;
    }
    // Counts every decoded block, even one with unchanged levels, so a repeated reading can be
    // told from no reading.
    ++s.outputLevelReadings;
}

// Each channel takes two neighbouring values: index 2 reads elements 5 and 6.
void DecodeRpm(TDeviceModel& s, const TValues& v) {
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].rpm = RpmFromPeriod(v[1 + 2 * c], v[2 + 2 * c]);
    }
}

void DecodeGeneral(TDeviceModel& s, const TValues& v) {
    s.pwmFrequency = v[6];
    s.visualAlarm = v[7] != 0;
    s.audibleAlarm = v[8] != 0;
}

// The flag is stored in the device's sense, where non-zero means not monitored;
// TProfileChannel::monitorRpm has the opposite sense.
void DecodeInitialPower(TDeviceModel& s, const TValues& v) {
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].isNotMonitoringRPM = v[1 + c] != 0;
        s.channels[c].manualPower = static_cast<int16_t>(v[5 + c]);
    }
}

void DecodeRawTemps(TDeviceModel& s, const TValues& v) {
    for (int k = 0; k < SensorCount; ++k) {
        s.sensors[k].rawTemp = HalfDegreesToFloat(v[1 + k]);
    }
}

void DecodeScaledTemps(TDeviceModel& s, const TValues& v) {
    for (int k = 0; k < SensorCount; ++k) {
        s.sensors[k].scaledTemp = HalfDegreesToFloat(v[1 + k]);
    }
}

// Unlike the temperatures, the factor is not halved: 200 stays 200.
void DecodeScaleFactors(TDeviceModel& s, const TValues& v) {
    for (int k = 0; k < SensorCount; ++k) {
        s.sensors[k].scaleFactor = static_cast<float>(v[1 + k]);
    }
}

// An element of 120 is stored as 60 degrees, while a profile keeps the same temperature as 120
// half degrees.
void DecodeTempMaxWarn(TDeviceModel& s, const TValues& v) {
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].tempMax = HalfDegreesToFloat(v[1 + c]);
    }
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].tempWarn = HalfDegreesToFloat(v[5 + c]);
    }
}

// The device names a channel's sensor by a mask, which is turned into the index the model holds.
void DecodeAssignments(TDeviceModel& s, const TValues& v) {
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].sensorIndex = static_cast<int16_t>(SensorFromMask(v[1 + c]));
    }
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].relevantTemp = HalfDegreesToFloat(v[5 + c]);
    }
}

void DecodeHysteresis(TDeviceModel& s, const TValues& v) {
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].hysteresis = HalfDegreesToFloat(v[1 + c]);
    }
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].mode = static_cast<int16_t>(v[5 + c]); // overwrites Effect with the device's 1
    }
    // Set once modes have really come from the device; nothing here clears it again.
    s.modesRead = true;
}

void DecodeBlockage(TDeviceModel& s, const TValues& v) {
    for (int c = 0; c < ChannelCount; ++c) {
        s.channels[c].blockageLevel = static_cast<int16_t>(v[1 + c]);
    }
    // The block's order is down, limit, up, with element 5 left unread; it differs from the order
    // in which FanGroup sends them.
    s.stepDown = v[6];
    s.stepLimit = v[7];
    s.stepUp = v[8];
}

// `channelIndex` counts from 0. The division drops the remainder, so 81 is stored as 40 and would
// go back as 80.
void DecodeCurveTemps(TDeviceModel& s, const TValues& v, int channelIndex) {
    for (int j = 0; j < CurvePointCount; ++j) {
        s.channels[channelIndex].curveTemp[j] =
            static_cast<int16_t>(v[1 + j] / 2); // an odd byte loses its half degree
    }
}

void DecodeCurvePower(TDeviceModel& s, const TValues& v, int channelIndex) {
    for (int j = 0; j < CurvePointCount; ++j) {
        s.channels[channelIndex].curvePower[j] = static_cast<int16_t>(v[1 + j]);
    }
}

// The decoder table holds plain function pointers that take no channel, so the index is built into
// a function of its own for each channel.
template <int ChannelIndex> void DecodeCurveTempsOf(TDeviceModel& s, const TValues& v) {
    DecodeCurveTemps(s, v, ChannelIndex);
}

template <int ChannelIndex> void DecodeCurvePowerOf(TDeviceModel& s, const TValues& v) {
    DecodeCurvePower(s, v, ChannelIndex);
}

struct TDecoder {
    TAnswerBlock block;
    void (*decode)(TDeviceModel&, const TValues&);
};

// Looked up by block, so the order of the rows does not matter. Being constexpr lets the table be
// checked while compiling.
constexpr auto Decoders = std::to_array<TDecoder>({
    {TAnswerBlock::OutputLevels, DecodeOutputLevels},
    {TAnswerBlock::Rpm, DecodeRpm},
    {TAnswerBlock::General, DecodeGeneral},
    {TAnswerBlock::InitialPower, DecodeInitialPower},
    {TAnswerBlock::RawTemps, DecodeRawTemps},
    {TAnswerBlock::ScaledTemps, DecodeScaledTemps},
    {TAnswerBlock::ScaleFactors, DecodeScaleFactors},
    {TAnswerBlock::TempMaxWarn, DecodeTempMaxWarn},
    {TAnswerBlock::Assignments, DecodeAssignments},
    {TAnswerBlock::Hysteresis, DecodeHysteresis},
    {TAnswerBlock::Blockage, DecodeBlockage},
    {TAnswerBlock::CurveTemps1, DecodeCurveTempsOf<0>},
    {TAnswerBlock::CurveTemps2, DecodeCurveTempsOf<1>},
    {TAnswerBlock::CurveTemps3, DecodeCurveTempsOf<2>},
    {TAnswerBlock::CurveTemps4, DecodeCurveTempsOf<3>},
    {TAnswerBlock::CurvePower1, DecodeCurvePowerOf<0>},
    {TAnswerBlock::CurvePower2, DecodeCurvePowerOf<1>},
    {TAnswerBlock::CurvePower3, DecodeCurvePowerOf<2>},
    {TAnswerBlock::CurvePower4, DecodeCurvePowerOf<3>},
});

// Every stored block of the request table has exactly one decoder, and nothing else has one.
constexpr bool DecodersMatchTable() {
    for (const TRequestEntry& entry : Requests) {
        int decoders = 0;
        for (const TDecoder& decoder : Decoders) {
            decoders += decoder.block == entry.block ? 1 : 0;
        }
        // A stored block without a row counts 0 and one with two rows counts 2; both fail, as does
        // a row for a block that is not stored.
        if (decoders != (IsStoredBlock(entry.block) ? 1 : 0)) {
            return false;
        }
    }
    // The loop above starts from the requests and can't see a row whose block no request brings;
    // this one finds it.
    for (const TDecoder& decoder : Decoders) {
        if (RequestFor(decoder.block) < 0) {
            return false;
        }
    }
    return true;
}
static_assert(DecodersMatchTable());

} // namespace

// A channel under a software curve counts only until its curve is handed back. Index 1 Manual and
// index 3 on a handed-back curve give 2, not 10.
int ManualMask(const TDeviceModel& model) {
    int mask = 0;
    for (int c = 0; c < ChannelCount; ++c) {
        const TChannelData& channel = model.channels[c];
        if (channel.mode != cmAuto && !(channel.mode == cmCurve && channel.curveHandedBack)) {
            mask |= 1 << c;
        }
    }
    return mask;
}

// Uses the same bits as the mask made from a profile, with bit c set for an unmonitored channel
// index c.
int MonitoringOffMask(const TDeviceModel& model) {
    int mask = 0;
    for (int c = 0; c < ChannelCount; ++c) {
        if (model.channels[c].isNotMonitoringRPM) {
            mask |= 1 << c;
        }
    }
    return mask;
}

bool HasDecoder(int firstByte) {
    // The block number is byte 0 taken as a signed byte, so 128..255 are negative and undecoded.
    const int block = static_cast<int8_t>(static_cast<uint8_t>(firstByte));
    for (const TDecoder& decoder : Decoders) {
        if (BlockNumber(decoder.block) == block) {
            return true;
        }
    }
    return false;
}

// Reads the block number as HasDecoder does, so the two agree: 200 becomes -56 and matches no row.
// When false is returned the model is untouched.
bool DecodeBlock(TDeviceModel& model, const TValues& values) {
    const int block = static_cast<int8_t>(static_cast<uint8_t>(values[0]));
    for (const TDecoder& decoder : Decoders) {
        if (BlockNumber(decoder.block) == block) {
            decoder.decode(model, values);
            return true;
        }
    }
    return false; // blocks that are never stored (see Requests) and numbers no request brings
}

// Puts a zero right after the bytes received. With 3 received, elements 0..2 stand, element 3
// becomes 0 and those from 4 on keep what `held` had before. A full block has no room for the
// zero, and a negative count writes none. The returned reference is to a member that the next call
// overwrites.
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
