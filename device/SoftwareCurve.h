// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/SensorReading.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A channel steered by the program from the computer's own sensors and the device's probes: the
// curve's definition, its arithmetic and its failsafe. Plain values in, one decision out; the
// caller reads the sensors and turns the decision into commands and alarms.
namespace kovarin {

inline constexpr std::size_t MaxCurveInputs = 8;
inline constexpr std::size_t MinCurvePoints = 2;
inline constexpr std::size_t MaxCurvePoints = 8;
inline constexpr double MaxCurveHysteresis = 20;
inline constexpr double DefaultCurveHysteresis = 2;
// An input that is invalid this many evaluations in a row has failed; a failed input needs this
// many valid readings in a row before the curve trusts it again.
inline constexpr int FailAfterInvalid = 3;
inline constexpr int RecoverAfterValid = 3;

// "probe:1" ... "probe:8", the device's own probes.
std::string ProbeInputId(int probe);
// The probe (1 to 8) that `id` names; nullopt when it names none.
std::optional<int> ProbeOfInputId(std::string_view id);
// Whether `id` can name an input: "probe:1" ... "probe:8", or "hwmon:CHIP/LABEL" with an optional
// "@DEVICE", at most 512 bytes of printable text without control characters.
bool ValidInputId(std::string_view id);

enum class TCurveMix { Max, Average, Min };
// "max", "average", "min".
std::string_view MixName(TCurveMix mix);
std::optional<TCurveMix> MixOfName(std::string_view name);

struct TCurvePoint {
    int celsius = 0;
    int percent = 0;
    bool operator==(const TCurvePoint&) const = default;
};

// What a channel does while one of its inputs has failed, and at the ordered shutdown.
struct TCurveFailsafe {
    bool automatic = true; // the device's own curve; a fixed power when false
    int percent = 100;     // the fixed Manual power, 0 to 100
    bool operator==(const TCurveFailsafe&) const = default;
};

struct TSoftwareCurve {
    std::vector<std::string> inputs; // 1 to 8 ids
    TCurveMix mix = TCurveMix::Max;
    std::vector<TCurvePoint> points;            // 2 to 8, temperatures rising, powers not falling
    double hysteresis = DefaultCurveHysteresis; // °C on the way down, 0 to 20 in half degrees
    TCurveFailsafe failsafe;
    bool operator==(const TSoftwareCurve&) const = default;
};

// Why `curve` cannot run, in English with the field named ("input 2: ...", "point 3: ..."); empty
// when it can.
std::string CurveProblem(const TSoftwareCurve& curve);

// The curve's power at `celsius`: the first point's below it, the last point's above the last, and
// linear in between, rounded to the nearest percent. `points` must satisfy CurveProblem.
int CurvePower(std::span<const TCurvePoint> points, double celsius);

// The temperatures of the valid readings mixed into one; nullopt when there are none.
std::optional<double> MixTemperatures(TCurveMix mix, std::span<const double> celsius);

// What one evaluation asks of the channel.
enum class TCurveAction {
    Nothing,    // keep what the device was told last
    SetPower,   // Manual at `percent`
    HandToAuto, // clear the channel's manual bit: the device follows its own curve
};

enum class TCurveState {
    Active,   // the curve steers the channel
    Failsafe, // an input has failed
};

// The start or the end of a `sensor` alarm: channel `channel`, input `input`.
struct TCurveAlarm {
    bool started = false; // false: the all-clear
    int channel = 0;      // 1 to 4
    std::string input;
    std::string reason; // why the input failed (its last reading's reason); empty for the all-clear
    bool operator==(const TCurveAlarm&) const = default;
};

struct TCurveDecision {
    TCurveAction action = TCurveAction::Nothing;
    int percent = 0; // for SetPower
    TCurveState state = TCurveState::Active;
    std::optional<double> mixed; // the mixed input temperature, when there is one
    std::vector<TCurveAlarm> alarms;
};

// One channel's curve from one evaluation to the next: the inputs' runs of valid and invalid
// readings, the power reached and the temperature it was reached at (for the hysteresis), and
// what the device was told last, so that a decision is only sent when it changes.
class TCurveChannel {
public:
    // `curve` must satisfy CurveProblem. `channel` (1 to 4) only names the channel in alarms.
    TCurveChannel(int channel, TSoftwareCurve curve);

    const TSoftwareCurve& Curve() const { return curve; }

    // One evaluation. `readings` holds one reading per input, in the curve's order.
    // `channelHasProbe`: whether the device reports a probe for the channel now; without one a
    // failsafe of `auto` would leave the fan to a curve without a temperature, so it runs at 100.
    TCurveDecision Evaluate(std::span<const TSensorReading> readings, bool channelHasProbe);

    // What the channel gets when the program ends in order, the same as in the failsafe.
    TCurveDecision Handover(bool channelHasProbe) const;

    // The device was told something else (the channel was reset or read again): the next
    // decision is sent whatever it is.
    void ForgetSent() { sent.reset(); }

private:
    struct TInputRun {
        int invalidInRow = 0;
        int validInRow = 0;
        bool failed = false;
        std::optional<double> lastValid;
    };
    struct TOrder {
        TCurveAction action = TCurveAction::Nothing;
        int percent = 0;
        bool operator==(const TOrder&) const = default;
    };

    void Track(std::size_t input, const TSensorReading& reading, std::vector<TCurveAlarm>& alarms);
    bool AnyFailed() const;
    std::optional<double> Mixed() const;
    int SteppedPower(double mixed);
    TOrder FailsafeOrder(bool channelHasProbe) const;

    int channel;
    TSoftwareCurve curve;
    std::vector<TInputRun> runs;
    std::optional<int> power;   // the curve's power as last decided
    double reachedAt = 0;       // the mixed temperature at which `power` was reached
    std::optional<TOrder> sent; // what the device was told last
};

} // namespace kovarin
