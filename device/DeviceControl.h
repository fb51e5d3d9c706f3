// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "device/Profile.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kovarin {

// The highest temperature one byte of half degrees can carry, in whole degrees.
inline constexpr int32_t MaxWholeDegrees = 127;
inline constexpr int MinPwmFrequency = 100;
inline constexpr int MaxPwmFrequency = 250;
inline constexpr int MaxScaleFactor = 255;
// The effects dialog's ranges: its bars and spinners cannot leave them.
inline constexpr int MaxEffectRandomness = 50;
inline constexpr int MinEffectTicks = 1;
inline constexpr int MaxEffectTicks = 100;
// The fan dialog's step fields take two digits; a name field of either dialog, 16 characters.
inline constexpr int MaxTypedStepValue = 99;
inline constexpr int MaxTypedNameLength = 16;

// A channel's response curve, alarm, hysteresis and sensor in whole degrees, as the channel dialog
// edits them. The curve has seven points: 0..5 live in the device, point 6 is the full-power
// temperature at 100 %.
struct TChannelSettings {
    std::array<int32_t, CurvePointCount> curveTemp{};  // points 0..5, °C; point 0 is always 0 °C
    std::array<int32_t, CurvePointCount> curvePower{}; // points 0..5, percent
    int32_t fullPowerTemp = 0;                         // point 6: tempMax
    int32_t alarmTemp = 0;                             // tempWarn ("Activate alarm at:")
    int32_t hysteresis = 0;
    int32_t sensorIndex = 0; // 0 = no sensor, 1..8 = sensor number
};

// The channel dialog's rules (CheckCurveSetup with TCurveRules::Dialog) on whole degrees.
TChannelCheck CheckChannelSettings(const TChannelSettings& settings);

// Degrees from the model as whole degrees, cut toward zero: 45.5 gives 45. A negative value gives 0,
// and a value beyond any meaningful one stops at 99999, so that doubling it cannot overflow.
int32_t WholeDegrees(float degrees);

// What the sensor dialog saves: sensors 1..8 at indices 0..7.
struct TSensorSettings {
    std::array<std::string, SensorCount> names;  // UTF-8; cut to 16 characters when stored
    std::array<int, SensorCount> scaleFactors{}; // 0..255
};

// What the fan dialog saves. A step value is nullopt when its field holds no number; an absent
// or too small value falls back: step limit below 10 to 30, step-up below 1 to 8, step-down
// below 1 to 1.
struct TFanSetup {
    std::array<std::string, ChannelCount> names; // UTF-8; cut to 16 characters when stored
    std::array<bool, ChannelCount> monitorRpm{};
    std::optional<int> stepLimit;
    std::optional<int> stepUp;
    std::optional<int> stepDown;
};

struct TGeneralSettings {
    bool visualAlarm = false;
    bool audibleAlarm = false;
    int pwmFrequency = MinPwmFrequency; // 100..250
    bool loadHidden = false;
};

// Writes what the settings file keeps of a save (names, "Load hidden") and says whether that
// worked. A save calls it at its fixed step; when it returns false the save stops there. It runs
// without any lock held. An empty function keeps nothing and counts as success.
using TKeepSettings = std::function<bool()>;

// What the main window shows at a readings refresh, taken under the model's lock in one go.
struct TReadings {
    std::array<float, SensorCount> sensorTemps{};   // scaledTemp
    std::array<float, ChannelCount> channelTemps{}; // relevantTemp
    std::array<int16_t, ChannelCount> modes{};
    std::array<int16_t, ChannelCount> shownPower{};
};

// What the main window shows of the channels' set-up after a full refresh or a channel save.
struct TChannelSetup {
    std::array<int16_t, ChannelCount> modes{};
    std::array<int16_t, ChannelCount> shownPower{};
    std::array<int16_t, ChannelCount> sensorIndex{};
};

// What the sensor dialog shows: what it saves, and the raw temperatures it scales. A scale factor
// is cut toward zero.
struct TSensorView {
    TSensorSettings settings;
    std::array<float, SensorCount> rawTemps{};
};

// What the fan dialog shows: what it saves (every step value holds the model's), and the fans'
// live feedback levels and speeds.
struct TFanView {
    TFanSetup setup;
    std::array<int16_t, ChannelCount> feedbackLevels{}; // blockageLevel
    std::array<int32_t, ChannelCount> rpm{};
};

// The channels' light effects, as the effects dialog shows them and the settings file keeps them.
struct TEffectSettings {
    std::array<int16_t, ChannelCount> kinds{}; // TEffectKind; a value outside 0..2 is kept as it is
    std::array<TEffectData, ChannelCount> effects{};
};

// What the main window, the history and the remote interface show of the device besides the
// readings: the names, the channels' levels and sensors, where the link stands.
struct TDeviceOverview {
    TReadings readings; // as the model holds them: no power control moves
    std::array<TName, SensorCount> sensorNames{};
    std::array<TName, ChannelCount> channelNames{};
    std::array<int16_t, ChannelCount> outputLevels{};
    std::array<int16_t, ChannelCount> sensorIndex{}; // 0 = no sensor, 1..8 = sensor number
    std::array<bool, ChannelCount> rotating{};
    std::array<int32_t, ChannelCount> rpm{};     // the fan's speed at its last reading
    std::array<bool, ChannelCount> monitorRpm{}; // the device watches the fan's speed
    std::array<bool, ChannelCount> hasCurve{};   // a software curve: the channel may be in Curve mode
    TLinkState linkState = TLinkState::Connected;
    std::string portPath;
    bool refreshDone = false; // as TDeviceControl::RefreshDone
    TRefreshStage refreshStage = TRefreshStage::Reading;
    bool resetting = false; // "Reset hardware" asked for, the device not yet read again
};

// What the settings file holds of the model. Of each effect only its settings count: the running
// state (tickCounter, isOn, effectPower) stays as the model holds it.
struct TFileSettings {
    TEffectSettings effectSettings;
    std::array<TName, ChannelCount> channelNames{};
    std::array<TName, SensorCount> sensorNames{};
    std::array<int32_t, ChannelCount> savedModes{};
    bool loadHidden = false;
};

// Stores what the settings file holds in the model, in one go under its lock.
void StoreFileSettings(TDeviceState& state, const TFileSettings& settings);

// The model's readers: each copies its picture under the model's lock in one go, so that it never
// mixes values from before and after a change. A reader is a view of the model, as a string_view
// is of a string: it is made from the model wherever one is at hand, and must not outlive it.
class TDeviceReader {
public:
    TDeviceReader(const TDeviceState& state) : model(&state) {} // NOLINT: a view, converts implicitly

    TSensorView Sensors() const;
    TFanView Fans() const;
    TGeneralSettings GeneralSettings() const;
    TEffectSettings EffectSettings() const;
    TDeviceOverview Overview() const;
    // The device's modes have been read at least once (TDeviceModel::modesRead).
    bool ModesRead() const;

private:
    const TDeviceState* model;
};

// Why the device takes no change now. A change made before the device's state has been read would
// be overwritten by the refresh's answers; one made while the device is away or deaf would not
// reach it. The front ends refuse changes for these reasons, or hold them where the return of the
// device hands them back (the window's modes and powers). Once the program is ending, the worker
// sends what is queued and then stops: a change made after that would never reach the device.
enum class TChangeRefusal { None, NotReady, NotResponding, Disconnected, Ending };

// The refusal of a model whose link, refresh and reset stand so, the program's end aside: one rule
// for the model itself and for a copy of it that a window behind the bus holds.
TChangeRefusal RefusalFor(TLinkState link, TRefreshStage refresh, bool resetting);

// What became of a profile's application.
enum class TProfileOutcome {
    Applied,   // the model holds the profile and the differing commands are queued (maybe none)
    NotTaken,  // the device takes no change now (see the refusal)
    Invalid,   // a value lies outside its range or a curve falls (CheckProfile)
    QueueFull, // the queue has no room for the whole batch; nothing changed
    NoCurve,   // it puts a channel without a software curve into Curve mode; nothing changed
};
// Where a profile to apply comes from. A profile from a file or a front end must pass CheckProfile;
// one captured from the model (the setup a timed profile returns to) holds what the device and the
// settings file gave, and goes back as it is.
enum class TProfileSource { Outside, Captured };

struct TProfileApplied {
    TProfileOutcome outcome = TProfileOutcome::Applied;
    TChangeRefusal refusal = TChangeRefusal::None;
    // The modes or the light effects changed: they live in the settings file too.
    bool programSideChanged = false;
    int commandCount = 0;
};

// One copy of the whole model, taken under its lock in one go, for everyone who reads the model at
// the same moment (the heartbeat's consumers). Its own lock is never contended: the readers of
// TDeviceReader read it as they read the model, without touching the model's lock again.
using TDeviceSnapshot = std::shared_ptr<const TDeviceState>;

// The device operations: one call per thing a user does. Each stores the change in the model under
// its lock, releases it, and then queues the device's commands in the device's order. Every front
// end (the windows, the remote interface) goes through these and reads the model through the
// readers of TDeviceReader; none of them names a command or takes the model's lock.
//
// A channel is given as its index 0..3. An operation given a channel or a value out of range does
// nothing, queues nothing and returns false. Call from one thread at a time (the UI thread).
class TDeviceControl : public TDeviceReader {
public:
    TDeviceControl(TDeviceState& state, TCommandQueue& queue);

    TDeviceControl(const TDeviceControl&) = delete;
    TDeviceControl& operator=(const TDeviceControl&) = delete;

    // Auto, Manual, Effect or Curve. The device learns which channels are not Auto. A channel that
    // becomes Manual takes its manualPower (0..100) as its power; the power goes out only when that
    // moves the channel's power control (when the control already stands there, the device has it).
    // An Effect channel's control goes to 0. Curve is refused without a software curve (SetCurve);
    // the curve's driver then sets the power.
    bool SetMode(int channelIndex, TChannelMode mode);
    // Whether the channel has a software curve, and its failsafe (CurveFailsafeAuto or 0..100),
    // which the worker applies at the ordered shutdown. A Curve channel that loses its curve
    // becomes Manual.
    bool SetCurve(int channelIndex, bool hasCurve, int failsafe);
    // A channel that was in Curve mode before a full refresh read the device's modes over it is
    // Curve again; not a change by hand. False without a software curve.
    bool ResumeCurve(int channelIndex);
    // The software curve's power for a Curve channel, 0..100; a channel that its failsafe had handed
    // back to the device becomes manual again. False, queueing nothing, for any other channel.
    bool SetCurvePower(int channelIndex, int percent);
    // The failsafe's `auto`: the channel's bit is cleared in the manual mask, so that the device
    // steers it by its own curve, while it stays in Curve mode. False for any other channel.
    bool HandCurveToDevice(int channelIndex);
    // The power of a Manual channel, 0..100. False, queueing nothing, when the channel is not Manual.
    bool SetManualPower(int channelIndex, int percent);
    // The user moved the channel's power control to `percent`: a Manual channel takes it as its
    // power (SetManualPower); any other channel only shows it until the next readings.
    bool MovePowerControl(int channelIndex, int percent);

    // The channel's settings as the channel dialog starts from: half degrees cut, point 0 at 0 °C.
    std::optional<TChannelSettings> ChannelSettings(int channelIndex) const;
    // Refused unless CheckChannelSettings finds the settings valid.
    bool SaveChannelSettings(int channelIndex, const TChannelSettings& settings);

    // Names and scale factors into the model, then `keep`, then the eight scale factors.
    bool SaveSensors(const TSensorSettings& settings, const TKeepSettings& keep);
    // Names into the model, then `keep`, then the RPM monitoring and the three step values.
    bool SaveFanSetup(const TFanSetup& setup, const TKeepSettings& keep);
    // Alarms and PWM frequency into the model and to the device, then "Load hidden" into the
    // model, then `keep`. False when `keep` failed: the device has the new values all the same.
    bool SaveGeneralSettings(const TGeneralSettings& settings, const TKeepSettings& keep);
    // The current setup as a profile, taken under the model's lock in one go.
    TProfile CaptureProfile() const;
    // Stores the profile in the model and queues what differs from the current setup
    // (ProfileCommands) as one batch. Refused while the device takes no change. Applying a profile
    // the device already matches queues nothing. A light effect that changes starts afresh.
    TProfileApplied ApplyProfile(const TProfile& profile, TProfileSource source = TProfileSource::Outside);
    // Counts the changes made through this door other than ApplyProfile (modes, powers, dialog
    // saves, the effects dialog's edits, reset), so that a timed profile can tell that the user
    // changed something by hand.
    uint64_t ManualChanges() const { return manualChanges; }

    // The device resets itself; the worker then pauses and refreshes everything. From this call
    // until that refresh has been read, changes are refused as not ready.
    void ResetHardware();

    // The live values of an open dialog: the sensors' raw temperatures, the fans' feedback levels
    // and speeds. The answers reach the model a few passes later.
    void RequestRawTemperatures();
    void RequestFanFeedback();

    // Whether the device takes changes now: its last full refresh has been read and taken in, the
    // link is connected and the program is not ending. None when it does.
    TChangeRefusal ChangeRefusal() const;
    // The ordered shutdown has begun: from now on every change is refused as Ending. Safe to read
    // from any thread.
    void RefuseChangesForTheEnd() { ending.store(true, std::memory_order_release); }
    // The main window's mode lists and sliders: the changes they make are held while the device is
    // away (the return hands modes and Manual powers back), but a full refresh under way would
    // overwrite them. True while the last full refresh has been read and taken in.
    bool RefreshDone() const;
    // At the end of a full refresh (OnRefreshComplete): RestoreChannelSetup, and from then on the
    // device takes changes, unless a new refresh has begun meanwhile.
    TChannelSetup CompleteRefresh();

    // The readings to show. An Auto channel's power control follows its output level (0..100).
    TReadings TakeReadings();
    // The same step as TakeReadings (Auto channels' controls follow their output levels), and then
    // a copy of the whole model, all under one lock.
    TDeviceSnapshot TakeSnapshot();
    // After a full refresh and after a channel save: channels saved in Effect mode that the device
    // reports as manual are Effect again (the device already holds them as manual, so nothing is
    // sent); a Manual channel's power control moves to its output level, and when that moves it, the
    // level goes to the device as the channel's power.
    TChannelSetup RestoreChannelSetup();

    // The effects dialog edits the model live, as the user picks. A new kind on any channel starts
    // every effect afresh, so that none plays on with an old running state; a kind below 0 keeps
    // the channel's kind.
    void ChooseEffectKinds(const std::array<int, ChannelCount>& kinds);
    bool SetEffectRandomness(int channelIndex, int randomness);
    // One of an effect's six tick settings (ticksHigh, ticksLow, increment, decrement,
    // ticksPerIncrement, ticksPerDecrement) for all four channels; false for any other field.
    bool SetEffectSetting(int32_t TEffectData::*setting, const std::array<int, ChannelCount>& values);

    // The port that the scan found, before the worker starts.
    void SetPortPath(const std::string& path);

private:
    bool ChangeMode(int channelIndex, TChannelMode mode, bool byHand);

    TDeviceState& state;
    TCommandQueue& queue;
    uint64_t manualChanges = 0;
    std::atomic<bool> ending{false};
};

} // namespace kovarin
