#pragma once

#include <QImage>

namespace kovarin {

inline constexpr int CurveImageWidth = 337;
inline constexpr int CurveImageHeight = 225;

} // namespace kovarin
