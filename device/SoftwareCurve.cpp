// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/SoftwareCurve.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kovarin {

namespace {

// Checks a fan curve's definition, turns temperatures into a power, and carries one channel's
// state from one evaluation to the next. CurveProblem is the gate: the arithmetic and
// TCurveChannel index and divide without checks of their own and rely on a curve that has passed
// it. An evaluation first feeds the readings into the per-input runs, then mixes the usable
// temperatures, and then either orders the failsafe or steps along the curve with hysteresis. The
// resulting order leaves only when it differs from the one remembered in `sent`.
constexpr std::string_view ProbePrefix = "probe:";
constexpr std::string_view HwmonPrefix = "hwmon:";
constexpr std::size_t MaxInputIdLength = 512;
constexpr int HighestPointCelsius = 125;

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20, so
        // UTF-8 text would be refused without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// The power may not fall by less than the hysteresis: a little slack for the sums of halves.
constexpr double CelsiusSlack = 1e-9;

std::string Numbered(std::string_view what, std::size_t index) {
    return std::string(what) + " " + std::to_string(index + 1);
}

// Returns the first problem found, or an empty string when the points are usable.
std::string PointsProblem(const std::vector<TCurvePoint>& points) {
    if (points.size() < MinCurvePoints || points.size() > MaxCurvePoints) {
        return "a curve has 2 to 8 points, not " + std::to_string(points.size());
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TCurvePoint& point = points[i];
        if (point.celsius < 0 || point.celsius > HighestPointCelsius) {
            return Numbered("point", i) + ": the temperature must lie from 0 to 125 °C";
        }
        if (point.percent < 0 || point.percent > 100) {
            return Numbered("point", i) + ": the power must lie from 0 to 100 %";
        }
        // Strictly rising temperatures keep the divisor in CurvePower above zero.
        if (i > 0 && point.celsius <= points[i - 1].celsius) {
            return Numbered("point", i) + ": the temperature must be above the point before";
        }
        // Equal powers are allowed, so a curve may have flat stretches. Because powers never fall,
        // a lower target in SteppedPower always means a lower temperature.
        if (i > 0 && point.percent < points[i - 1].percent) {
            return Numbered("point", i) + ": the power must not fall below the point before";
        }
    }
    return {};
}

} // namespace

std::string ProbeInputId(int probe) {
    return std::string(ProbePrefix) + std::to_string(probe);
}

std::optional<int> ProbeOfInputId(std::string_view id) {
    // The exact length leaves room for one digit only: "probe:10" is refused here instead of being
    // read by its last character.
    if (id.size() != ProbePrefix.size() + 1 || !id.starts_with(ProbePrefix)) {
        return std::nullopt;
    }
    const char digit = id.back();
    if (digit < '1' || digit > '8') {
        return std::nullopt;
    }
    return digit - '0';
}

bool ValidInputId(std::string_view id) {
    if (id.size() > MaxInputIdLength || HasControlCharacter(id)) {
        return false;
    }
    if (ProbeOfInputId(id)) {
        return true;
    }
    if (!id.starts_with(HwmonPrefix)) {
        return false;
    }
    const std::string_view chipAndLabel = id.substr(HwmonPrefix.size());
    const std::size_t slash = chipAndLabel.find('/');
    // Both sides of the first slash must be non-empty: "hwmon:a/b" passes, "hwmon:/b" and
    // "hwmon:a/" do not. Further slashes count as part of the label.
    return slash != std::string_view::npos && slash > 0 && slash + 1 < chipAndLabel.size();
}

std::string_view MixName(TCurveMix mix) {
    switch (mix) {
    case TCurveMix::Max:
        return "max";
    case TCurveMix::Average:
        return "average";
    case TCurveMix::Min:
        return "min";
    }
    return "max";
}

// Compares with MixName's own results, so the two directions cannot drift apart. The match is
// exact, including case.
std::optional<TCurveMix> MixOfName(std::string_view name) {
    for (const TCurveMix mix : {TCurveMix::Max, TCurveMix::Average, TCurveMix::Min}) {
        if (name == MixName(mix)) {
            return mix;
        }
    }
    return std::nullopt;
}

std::string CurveProblem(const TSoftwareCurve& curve) {
    if (curve.inputs.empty() || curve.inputs.size() > MaxCurveInputs) {
        return "a curve has 1 to 8 inputs, not " + std::to_string(curve.inputs.size());
    }
    for (std::size_t i = 0; i < curve.inputs.size(); ++i) {
        if (!ValidInputId(curve.inputs[i])) {
            return Numbered("input", i) + ": not a sensor id";
        }
    }
    if (std::string problem = PointsProblem(curve.points); !problem.empty()) {
        return problem;
    }
    // Doubling turns half degrees into whole numbers: 2.5 gives 5 and passes, 2.3 gives 4.6 and
    // does not.
    const double halves = curve.hysteresis * 2;
    // The range is written as a negated "inside" test so that NaN, which fails every comparison,
    // is refused too.
    if (!(curve.hysteresis >= 0 && curve.hysteresis <= MaxCurveHysteresis) || halves != std::floor(halves)) {
        return "hysteresis: 0 to 20 °C in half degrees";
    }
    if (!curve.failsafe.automatic && (curve.failsafe.percent < 0 || curve.failsafe.percent > 100)) {
        return "failsafe: auto or a power from 0 to 100 %";
    }
    return {};
}

int CurvePower(std::span<const TCurvePoint> points, double celsius) {
    if (celsius <= points.front().celsius) {
        return points.front().percent;
    }
    if (celsius >= points.back().celsius) {
        return points.back().percent;
    }
    // The two returns above leave only temperatures strictly between the first and last point, so
    // a higher point exists and has one before it.
    const auto above = std::find_if(points.begin(), points.end(),
                                    [&](const TCurvePoint& point) { return point.celsius > celsius; });
    const TCurvePoint& high = *above;
    const TCurvePoint& low = *(above - 1);
    // With points 40 °C/30 % and 60 °C/70 %, 45 °C gives a share of 0.25 and a power of 30 + 0.25
    // * 40 = 40 %.
    const double share = (celsius - low.celsius) / (high.celsius - low.celsius);
    return static_cast<int>(std::lround(low.percent + share * (high.percent - low.percent)));
}

std::optional<double> MixTemperatures(TCurveMix mix, std::span<const double> celsius) {
    if (celsius.empty()) {
        return std::nullopt;
    }
    switch (mix) {
    case TCurveMix::Max:
        return *std::max_element(celsius.begin(), celsius.end());
    case TCurveMix::Min:
        return *std::min_element(celsius.begin(), celsius.end());
    case TCurveMix::Average:
        return std::accumulate(celsius.begin(), celsius.end(), 0.0) / static_cast<double>(celsius.size());
    }
    return std::nullopt;
}

// The parameter `curve` has been moved from by the time `runs` is sized, hence `this->curve`. It
// also needs `curve` to be declared before `runs`.
TCurveChannel::TCurveChannel(int channel, TSoftwareCurve curve)
    : channel(channel), curve(std::move(curve)), runs(this->curve.inputs.size()) {}

TCurveDecision TCurveChannel::Evaluate(std::span<const TSensorReading> readings, bool channelHasProbe) {
    TCurveDecision decision;
    // Runs over the curve's inputs, not the readings: a span that is too short yields "missing"
    // readings, and surplus readings are ignored.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const TSensorReading missing = InvalidReading("missing");
        Track(i, i < readings.size() ? readings[i] : missing, decision.alarms);
    }
    decision.mixed = Mixed();

    std::optional<TOrder> wanted;
    // One failed input is enough, even while others still deliver; the mix of those others is then
    // only reported.
    if (AnyFailed()) {
        decision.state = TCurveState::Failsafe;
        wanted = FailsafeOrder(channelHasProbe);
        // Back on the curve, the power starts afresh from the temperature of that moment.
        power.reset();
    } else if (decision.mixed) {
        wanted = TOrder{TCurveAction::SetPower, SteppedPower(*decision.mixed)};
    }
    // With no input left to read (all asleep), the channel holds what it was told last.
    if (wanted && sent != wanted) {
        // Remembered as soon as it is decided, so the caller has to deliver it or call ForgetSent;
        // the same order is not returned twice in a row.
        sent = wanted;
        decision.action = wanted->action;
        decision.percent = wanted->percent;
    }
    return decision;
}

// Leaves `sent` alone and returns an order every time, even one the device already has.
TCurveDecision TCurveChannel::Handover(bool channelHasProbe) const {
    const TOrder order = FailsafeOrder(channelHasProbe);
    TCurveDecision decision;
    decision.action = order.action;
    decision.percent = order.percent;
    decision.state = AnyFailed() ? TCurveState::Failsafe : TCurveState::Active;
    decision.mixed = Mixed();
    return decision;
}

void TCurveChannel::Track(std::size_t input, const TSensorReading& reading,
                          std::vector<TCurveAlarm>& alarms) {
    TInputRun& run = runs[input];
    switch (reading.state) {
    case TReadingState::Valid:
        run.invalidInRow = 0;
        ++run.validInRow;
        run.lastValid = reading.celsius;
        // The alarm and its all-clear are each raised once, on the change of `failed`. A single
        // bad or suspended reading in between starts the count of valid ones again.
        if (run.failed && run.validInRow >= RecoverAfterValid) {
            run.failed = false;
            alarms.push_back({false, channel, curve.inputs[input], {}});
        }
        break;
    case TReadingState::Invalid:
        // One or two bad reads keep the last good value, so that a glitch neither drops the power
        // nor raises it.
        run.validInRow = 0;
        ++run.invalidInRow;
        if (!run.failed && run.invalidInRow >= FailAfterInvalid) {
            run.failed = true;
            alarms.push_back({true, channel, curve.inputs[input], reading.reason});
        }
        break;
    case TReadingState::Suspended:
        // A sleeping device is absent, not failing: it breaks a run of bad reads, and it does not
        // count towards the recovery of an input that has failed.
        run.invalidInRow = 0;
        run.validInRow = 0;
        // A sleeping input drops out of the mix, and a bad read after it wakes cannot bring back
        // its old temperature. `failed` stays set, so sleep does not end a failsafe.
        run.lastValid.reset();
        break;
    }
}

bool TCurveChannel::AnyFailed() const {
    return std::any_of(runs.begin(), runs.end(), [](const TInputRun& run) { return run.failed; });
}

// Uses each input's last good value, which may be older than this evaluation; failed inputs are
// left out.
std::optional<double> TCurveChannel::Mixed() const {
    double celsius[MaxCurveInputs];
    std::size_t count = 0;
    for (const TInputRun& run : runs) {
        if (!run.failed && run.lastValid && count < MaxCurveInputs) {
            celsius[count++] = *run.lastValid;
        }
    }
    return MixTemperatures(curve.mix, std::span<const double>(celsius, count));
}

// Rises at once but falls only after enough cooling. With a hysteresis of 2 and a power reached at
// 50 °C, 49 °C keeps it and 48 °C lowers it to the curve's value there, which becomes the new
// reference.
int TCurveChannel::SteppedPower(double mixed) {
    const int target = CurvePower(curve.points, mixed);
    const bool rises = !power || target > *power;
    const bool fallsFarEnough =
        power && target < *power && mixed <= reachedAt - curve.hysteresis + CelsiusSlack;
    // `reachedAt` moves only together with `power`; updating it on held evaluations would let a
    // slow cooling never reach the threshold.
    if (rises || fallsFarEnough) {
        power = target;
        reachedAt = mixed;
    }
    return *power;
}

TCurveChannel::TOrder TCurveChannel::FailsafeOrder(bool channelHasProbe) const {
    if (!curve.failsafe.automatic) {
        return {TCurveAction::SetPower, curve.failsafe.percent};
    }
    if (!channelHasProbe) {
        return {TCurveAction::SetPower, 100};
    }
    // The fixed 0 makes repeated hand-backs compare equal in Evaluate.
    return {TCurveAction::HandToAuto, 0};
}

} // namespace kovarin
