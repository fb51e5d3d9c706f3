// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/SoftwareCurve.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// A software curve as the bus carries it (SoftwareCurve and SaveSoftwareCurve), a map of named
// values:
//   inputs             as  1 to 8 input ids ("probe:3", "hwmon:k10temp/Tctl")
//   mix                s   "max", "average" or "min"
//   pointTemperatures  ai  2 to 8 whole °C, 0 to 125, rising
//   pointPowers        ai  as many powers, 0 to 100 %, not falling
//   hysteresis         d   0 to 20 °C in half degrees
//   failsafe           s   "auto", or a power "0" to "100"
// The service reads what a client sends and the client what the service answers through the same
// two functions, so the two sides cannot spell a key differently.
namespace kovarin {

namespace curvekey {
inline constexpr const char* Inputs = "inputs";
inline constexpr const char* Mix = "mix";
inline constexpr const char* PointTemperatures = "pointTemperatures";
inline constexpr const char* PointPowers = "pointPowers";
inline constexpr const char* Hysteresis = "hysteresis";
inline constexpr const char* Failsafe = "failsafe";
} // namespace curvekey

QVariantMap CurveToMap(const TSoftwareCurve& curve);

struct TCurveFromMap {
    std::optional<TSoftwareCurve> curve;
    // Why the map holds no curve that can run, in English, naming the key and its value
    // ("pointPowers[2] must be 0 to 100, not 120"); empty with a curve.
    QString problem;
};

// Every key must be there, and no other; a value as the bus delivers it (a list inside a variant
// comes as a QDBusArgument) or as a plain QVariant.
TCurveFromMap CurveFromMap(const QVariantMap& map);

} // namespace kovarin
