// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

#include <array>
#include <cstdint>

namespace kovarin {

inline constexpr int CurveImageWidth = 337;
inline constexpr int CurveImageHeight = 225;

// Seven points: 0..5 as the device keeps them, 6 = the full-power temperature at 100 %.
inline constexpr int CurveEditPoints = 7;
using TCurvePoints = std::array<int32_t, CurveEditPoints>;

// Horizontal position of temperature t on a scale whose full-power temperature is fullPowerTemp:
// 0 °C at x = 47, the full-power temperature at x = 317, cut toward zero. With a full-power
// temperature of 0 the scale has no width: 0 °C (and below) sits at x = 47 and anything warmer lies
// off the image to the right, as it would for a tiny positive full-power temperature.
int CurveX(long double t, int32_t fullPowerTemp);
// Vertical position of a power in percent: 0 % at y = 207, 100 % at y = 7.
int CurveY(int32_t power);

// The response-curve picture: a silver 337 × 225 image, and when the curve is valid, the power
// scale, the curve through its seven points with their markers and temperature labels, and a
// yellow line at currentTemp (the selected sensor's temperature, 0 for no sensor). Pure: the same
// input always gives the same pixels.
//
// The image has (337 × ratio) × (225 × ratio) device pixels and carries the ratio, so that a
// high-density screen shows it at full resolution; everything is painted in the 337 × 225 logical
// coordinates above. At ratio 1 the picture is aliased, one pixel per unit; above it, the curve,
// its markers and the labels are smoothed at device resolution.
QImage DrawCurve(const TCurvePoints& workTemp, const TCurvePoints& workPower, bool curveValid,
                 float currentTemp, qreal devicePixelRatio = 1);

} // namespace kovarin
