// SPDX-License-Identifier: GPL-3.0-or-later
// A software curve's settings section on arbitrary text, then the curve on arbitrary readings:
// a section that is taken satisfies the curve's rules and reads back the same after it is written;
// a refused one names its section; and evaluating a taken curve on readings made from the input's
// bytes never leaves 0 to 100 %.
#include "device/SoftwareCurve.h"
#include "settings/SoftwareCurveSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kovarin;

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Readings made from bytes: valid temperatures, bad reads and sleeping devices in turn.
TSensorReading ReadingOf(std::uint8_t byte) {
    switch (byte % 4) {
    case 0:
        return InvalidReading("read error: EIO");
    case 1:
        return SuspendedReading();
    default:
        return ReadingOfCelsius(byte / 2.0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TSoftwareCurveRead read = ReadSoftwareCurve(TIniText(text), 1);
    if (read.Refused()) {
        Check(!read.curve && read.problem.starts_with("[Software curve 1] "));
        return 0;
    }
    if (!read.curve) {
        return 0;
    }
    Check(CurveProblem(*read.curve).empty());

    TIniText written;
    TIniBatch batch;
    WriteSoftwareCurve(batch, 3, *read.curve);
    written.Apply(batch);
    const TSoftwareCurveRead again = ReadSoftwareCurve(written, 3);
    Check(again.curve && *again.curve == *read.curve);

    TCurveChannel channel(1, *read.curve);
    std::vector<TSensorReading> readings(read.curve->inputs.size());
    for (std::size_t i = 0; i + readings.size() <= size; i += readings.size()) {
        for (std::size_t input = 0; input < readings.size(); ++input) {
            readings[input] = ReadingOf(data[i + input]);
        }
        const TCurveDecision decision = channel.Evaluate(readings, data[i] % 2 == 0);
        Check(decision.action != TCurveAction::SetPower ||
              (decision.percent >= 0 && decision.percent <= 100));
    }
    return 0;
}
