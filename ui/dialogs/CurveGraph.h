// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPoint>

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

// Inverse of CurveX and CurveY, to the nearest whole degree and percent: where a pointer at x or y
// puts a point. With a full-power temperature of 0 every x means 0 °C.
int32_t CurveTempAt(int x, int32_t fullPowerTemp);
int32_t CurvePowerAt(int y);

// One curve point in whole degrees and percent.
struct TGraphPoint {
    int32_t temp = 0;
    int32_t power = 0;
    friend bool operator==(const TGraphPoint&, const TGraphPoint&) = default;
};

// Where point `index` (0..6) may go when the user moves it towards `wanted`: no further than its
// neighbours, so that the curve cannot fall. Point 0 stays at 0 °C and point 6 at 100 %; point 6's
// temperature, the full-power temperature, goes no higher than 127 °C.
TGraphPoint ClampedPoint(const TCurvePoints& temps, const TCurvePoints& powers, int index,
                         TGraphPoint wanted);

// The point a press at `at` grabs: the nearest of points 0..5 within a few pixels, or -1. Point 6
// stands at the scale's end whatever its temperature, so it is moved with the keys only.
int PointNear(const TCurvePoints& temps, const TCurvePoints& powers, QPoint at);

// The first reason why a curve cannot be saved, with `point` the index (0..6) it names: a power above
// 100 % or a temperature above the full-power temperature at that point, or a point that lies below
// the one before it.
enum class TCurveFault { None, PowerAbove100, TempAboveFullPower, PowerFalls, TempFalls };
struct TCurveProblem {
    TCurveFault fault = TCurveFault::None;
    int point = 0;
    friend bool operator==(const TCurveProblem&, const TCurveProblem&) = default;
};
TCurveProblem FindCurveProblem(const TCurvePoints& temps, const TCurvePoints& powers);

// What the picture shows besides the curve: the point the keyboard moves, ringed while the graph has
// the focus (-1: none), and whether the yellow line stands for a chosen sensor, whose reading is
// then written at the line's top.
struct TCurveMarks {
    int selectedPoint = -1;
    bool sensorChosen = false;
};

// The response-curve picture: a silver 337 × 225 image, and when the curve is valid, the power
// scale, the curve through its seven points with their markers and temperature labels, and a
// yellow line at currentTemp (the selected sensor's temperature, 0 for no sensor). The point labels
// are written over the yellow line, so that it never hides one. Pure: the same input always gives
// the same pixels.
//
// The image has (337 × ratio) × (225 × ratio) device pixels and carries the ratio, so that a
// high-density screen shows it at full resolution; everything is painted in the 337 × 225 logical
// coordinates above. At ratio 1 the picture is aliased, one pixel per unit; above it, the curve,
// its markers and the labels are smoothed at device resolution.
QImage DrawCurve(const TCurvePoints& workTemp, const TCurvePoints& workPower, bool curveValid,
                 float currentTemp, qreal devicePixelRatio = 1, const TCurveMarks& marks = {});

} // namespace kovarin
