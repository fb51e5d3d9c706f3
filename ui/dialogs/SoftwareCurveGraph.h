// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/SoftwareCurve.h"

#include <QImage>

#include <optional>
#include <span>

namespace kovarin {

// The software curve's picture in the channel dialog. The device's graph (CurveGraph.h) has seven
// points on a scale that ends at the full-power temperature; a software curve has two to eight
// points anywhere from 0 to 125 °C, so it gets a scale of its own: 0 to 125 °C across, 0 to 100 %
// up.
inline constexpr int SoftwareGraphWidth = 337;
inline constexpr int SoftwareGraphHeight = 161;
inline constexpr int SoftwareGraphHighestCelsius = 125;

// Where a temperature (clamped to the scale) and a power stand on the picture.
int SoftwareGraphX(double celsius);
int SoftwareGraphY(int percent);

// The picture: silver, with the scale's grid and labels; when `valid`, the curve through its points
// (flat before the first and after the last, as the curve runs) with a marker at each; and, when
// there is one, a yellow vertical line at the `mixed` input's temperature with its value at the top.
// Pure: the same input always gives the same pixels. The image carries `devicePixelRatio`.
QImage DrawSoftwareCurve(std::span<const TCurvePoint> points, bool valid, std::optional<double> mixed,
                         qreal devicePixelRatio = 1);

} // namespace kovarin
