// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Guarded.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kovarin {

// Item positions of the main window's mode lists; the device itself only knows 0 and 1. A Curve
// channel is Manual to the device, and the program sets its power from its software curve.
enum TChannelMode : int16_t { cmAuto = 0, cmManual = 1, cmEffect = 2, cmCurve = 3 };

// A software curve's failsafe of `auto` in TChannelData::curveFailsafe: the device's own curve.
inline constexpr int16_t CurveFailsafeAuto = -1;

// Item positions of the effects dialog's radio groups.
enum TEffectKind : int16_t { ekFlicker = 0, ekBlink = 1, ekUpDown = 2 };

// Where the link to the device stands. The worker writes it; the front ends show it.
enum class TLinkState : int8_t { Connected, NotResponding, Lost };

// How far the model holds the device's own state. A full refresh's answers overwrite what a change
// put into the model before they were read, so the front ends take changes only once it is Done.
enum class TRefreshStage : int8_t {
    Reading, // a full refresh is under way (at start, after a reset, after a return or a sleep)
    Read,    // the worker has read it all; the UI has yet to take it in (the saved Effect modes)
    Done,
    // The device never answered some block of the refresh in full, however often it was asked: the
    // model holds no answer of the device there, so it takes no changes. The periodic refresh asks
    // for the missing blocks again, and once they are read the refresh becomes Read.
    Incomplete,
};

inline constexpr int ChannelCount = 4;
inline constexpr int SensorCount = 8;
inline constexpr int CurvePointCount = 6; // points 0..5 live in the device; point 6 is tempMax at 100 %

// A description of at most 16 characters, kept in a fixed buffer so that the model never allocates.
// Text is UTF-8 and is cut on a character boundary, never inside a multi-byte sequence.
class TName {
public:
    static constexpr int MaxCharacters = 16;

    void Set(std::string_view text);
    std::string_view View() const { return {bytes.data(), length}; }
    std::string Str() const { return std::string(View()); }
    bool operator==(std::string_view text) const { return View() == text; }

private:
    std::array<char, MaxCharacters * 4> bytes{};
    std::size_t length = 0;
};

struct TChannelData {
    TName name;
    int16_t outputLevel = 0;
    float tempMax = 0;
    float tempWarn = 0;
    int16_t sensorIndex = 0; // 0 = no sensor, 1..8 = sensor number
    float relevantTemp = 0;
    float hysteresis = 0;
    int16_t mode = cmAuto; // TChannelMode; a device-reported value outside 0..1 is kept as received
    bool isRotating = false;
    int16_t blockageLevel = 0;
    bool isNotMonitoringRPM = false;
    std::array<int16_t, CurvePointCount> curveTemp{};
    std::array<int16_t, CurvePointCount> curvePower{};
    int16_t manualPower = 0;
    int16_t effectKind = ekFlicker; // TEffectKind; any other value makes an Effect channel idle
    int32_t rpm = 0;
    // Where the channel's power control (the main window's slider) stands, 0..100: an Auto channel's
    // output level at the last readings, a Manual channel's power, 0 for a channel switched to
    // Effect. A Manual channel's power goes to the device whenever this moves.
    int16_t shownPower = 0;
    // The channel's software curve, as far as the device link must know it: whether there is one
    // (Curve mode needs it), its failsafe (CurveFailsafeAuto or a power 0..100), which the worker
    // applies at the ordered shutdown, and whether the failsafe has handed the channel back to the
    // device's own curve (its bit is then clear in every manual mask).
    bool hasCurve = false;
    int16_t curveFailsafe = CurveFailsafeAuto;
    bool curveHandedBack = false;
};

struct TSensorData {
    TName name;
    float rawTemp = 0;
    float scaledTemp = 0;
    float scaleFactor = 0;
};

struct TEffectData {
    int32_t randomness = 0;
    int32_t tickCounter = 0;
    bool isOn = false;
    int32_t ticksHigh = 0;
    int32_t ticksLow = 0;
    int32_t effectPower = 0;
    int32_t increment = 0;
    int32_t decrement = 0;
    int32_t ticksPerIncrement = 0;
    int32_t ticksPerDecrement = 0;
};

// The fields of the program's one picture of the device.
struct TDeviceModel {
    std::array<TChannelData, ChannelCount> channels{};
    std::array<TEffectData, ChannelCount> effects{};
    std::array<TSensorData, SensorCount> sensors{};
    std::array<int32_t, ChannelCount> savedMode{};
    int32_t pwmFrequency = 0;
    bool visualAlarm = false;
    bool audibleAlarm = false;
    int32_t stepDown = 0;
    int32_t stepLimit = 0;
    int32_t stepUp = 0;
    bool loadHidden = false;
    // The device's modes have been read (block 28) at least once. Until then `mode` holds no
    // answer of the device, only the start value, and must not be saved over the file's modes.
    bool modesRead = false;
    // Counts the decoded answers of block 17 (every periodic refresh brings one), so that a reader
    // can tell a new rotation report from the one it has already seen. Wraps around.
    uint32_t outputLevelReadings = 0;

    TLinkState linkState = TLinkState::Connected;
    TRefreshStage refreshStage = TRefreshStage::Reading; // the worker writes it; see TRefreshStage
    // "Reset hardware" was asked for and the device has not been read again since: from the moment
    // of the request, so that no change goes out ahead of the reset or to the restarting device.
    // The operation sets it; the worker clears it when the refresh after the reset has ended.
    bool resetting = false;
    std::string portPath; // the port in use: set after the scan and by a reattach, never in a pass
};

// The program's one picture of the device. Its fields are reached only through a lock guard:
//     TDeviceState::TLocked model(state);      // reads and writes
//     TDeviceState::TReadLocked model(state);  // reads
//     model->channels[0].mode = cmManual;
// or in one call with WithLock and Snapshot. A helper that works on a locked model takes a
// TDeviceModel& and is called with the guard held. Nobody holds the lock while talking to the port,
// sleeping, touching the settings file or the command queue's lock.
class TDeviceState : public TGuarded<TDeviceModel> {};

} // namespace kovarin
