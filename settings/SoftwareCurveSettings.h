// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceState.h"
#include "device/SoftwareCurve.h"
#include "settings/IniText.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// A channel's software curve in the settings file's format, one section per channel:
//   [Software curve 1]
//   Input 1=hwmon:k10temp/Tctl     (Input 1 ... Input 8; absent or empty: unused)
//   Input 2=probe:3
//   Mix=max                        (max, average or min; max when absent)
//   Point 1=40:25                  (Point 1 ... Point 8, TEMP:POWER in whole °C and %)
//   Point 2=70:100
//   Hysteresis=2.5                 (°C on the way down, 0 to 20 in half degrees; 2 when absent)
//   Failsafe=auto                  (auto, or a power from 0 to 100; auto when absent)
// Profiles carry the same sections.
namespace kovarin {

// "Software curve N", N from 1 to 4.
std::string SoftwareCurveSection(int channel);

struct TSoftwareCurveRead {
    std::optional<TSoftwareCurve> curve; // the section's curve; nullopt when absent or refused
    // Why the section is refused, naming the section and the key: "[Software curve 2] Point 3:
    // ...". Empty when the curve was read or the section is absent.
    std::string problem;
    bool Refused() const { return !problem.empty(); }
};

// Reads channel `channel`'s section (1 to 4). A section without any key is absent; any key with a
// value that does not parse or breaks the curve's rules refuses the whole section.
TSoftwareCurveRead ReadSoftwareCurve(const TIniText& text, int channel);

// Writes every key of the section. Unused inputs and points are written empty, which reads as
// absent, so that a shorter curve never keeps the keys of a longer one.
void WriteSoftwareCurve(TIniBatch& batch, int channel, const TSoftwareCurve& curve);

// Empties every key of the section: it then reads as absent.
void ClearSoftwareCurve(TIniBatch& batch, int channel);

// The four channels' curves as the program starts with them.
struct TCurvesAtStart {
    std::array<std::optional<TSoftwareCurve>, ChannelCount> curves; // channels 1..4 at 0..3
    // Saved in Curve mode ("Mode for channel N" 3) with a valid section: the channel resumes its
    // curve, whatever mode the device reports (the program handed it back itself at its end).
    std::array<bool, ChannelCount> resume{};
    // One English line per refused section, and per channel saved in Curve mode without a curve
    // to resume, for stderr.
    std::vector<std::string> problems;
};
TCurvesAtStart ReadCurvesAtStart(const TIniText& text);

} // namespace kovarin
