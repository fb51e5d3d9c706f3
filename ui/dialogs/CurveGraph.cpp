// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/CurveGraph.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kovarin {

namespace {

const QColor Silver(192, 192, 192);
const QColor Blue(0, 0, 255);
const QColor Red(255, 0, 0);
const QColor Yellow(255, 255, 0);

constexpr int ScaleLeft = 47;   // x of 0 °C
constexpr int ScaleWidth = 270; // 0 °C .. full-power temperature
constexpr int GridEnd = 315;    // the grid's end point, itself left unpainted
constexpr int ZeroPowerY = 207;
constexpr int CurrentTempTop = 5; // the yellow line's end point, itself left unpainted
constexpr int ScaleLabelX = 11;
constexpr int ScaleLabelAbove = 5; // a label's top stands this far above its grid line

constexpr int SelectionReach = 5;      // half the side of the selected point's square
constexpr int CurrentTempLabelGap = 3; // between the yellow line and its reading
constexpr int GrabReach = 6;           // how near a press must come to a point to grab it
constexpr int32_t MaxPower = 100;
constexpr int32_t MaxFullPowerTemp = 127;

// Far enough outside the image to be clipped, small enough to stay well inside an int.
constexpr long double OffImage = 1.0e6L;

// How the picture is painted. At one device pixel per unit it is aliased, so that every pixel is
// one of the colours; on a high-density screen the curve, its markers and the labels are smoothed
// at device resolution, and the straight lines fill exactly the logical pixels they cover at ratio 1.
enum class TRendering { Aliased, Smooth };

// A fixed-pitch font keeps the right-aligned "%4d%" labels in line.
QFont LabelFont(TRendering rendering) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    if (rendering == TRendering::Aliased) {
        font.setStyleStrategy(QFont::NoAntialias);
    }
    return font;
}

// The centre of a logical pixel, where smooth strokes run so that they stand where the aliased
// ones do.
QPointF Centre(QPoint pixel) {
    return QPointF(pixel) + QPointF(0.5, 0.5);
}

// Writes text with its top left corner at (x, y).
void DrawTextAt(QPainter& painter, int x, int y, const QString& text) {
    painter.drawText(QRect(x, y, CurveImageWidth, CurveImageHeight), Qt::AlignLeft | Qt::AlignTop, text);
}

// Straight lines here leave their end point unpainted (the grid covers x = 47..314); a flat cap
// gives exactly that, where QPainter's default square cap would paint it.
QPen LinePen(const QColor& colour, int width) {
    return QPen(colour, width, Qt::SolidLine, Qt::FlatCap);
}

// The yellow line, two pixels wide, drawn upward: it paints its start pixel and stops before the end
// point, rows toY + 1 .. fromY, in columns x - 1 and x.
void DrawUpwardLine(QPainter& painter, TRendering rendering, int x, int fromY, int toY) {
    if (rendering == TRendering::Smooth) {
        painter.fillRect(QRect(x - 1, toY + 1, 2, fromY - toY), Yellow);
        return;
    }
    // QPainter fills the rows between the two y values, which is that span once both move down one row.
    painter.setPen(LinePen(Yellow, 2));
    painter.drawLine(x, fromY + 1, x, toY + 1);
}

// A grid line: row y from x = 47 up to, not including, the end point.
void DrawGridLine(QPainter& painter, TRendering rendering, int y) {
    if (rendering == TRendering::Smooth) {
        painter.fillRect(QRect(ScaleLeft, y, GridEnd - ScaleLeft, 1), Blue);
        return;
    }
    painter.setPen(LinePen(Blue, 1));
    painter.drawLine(ScaleLeft, y, GridEnd, y);
}

void DrawPowerScale(QPainter& painter, TRendering rendering) {
    for (int power = 0; power <= 100; power += 10) {
        // The labels stand on the silver background, as text over a filled canvas does.
        painter.setPen(Qt::black);
        painter.setBackgroundMode(Qt::OpaqueMode);
        DrawTextAt(painter, ScaleLabelX, CurveY(power) - ScaleLabelAbove, QString::asprintf("%4d%%", power));
        painter.setBackgroundMode(Qt::TransparentMode);
        DrawGridLine(painter, rendering, CurveY(power));
    }
}

void DrawCurveLine(QPainter& painter, TRendering rendering,
                   const std::array<QPoint, CurveEditPoints>& points) {
    painter.setPen(QPen(Blue, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (rendering == TRendering::Smooth) {
        std::array<QPointF, CurveEditPoints> centres;
        for (int i = 0; i < CurveEditPoints; ++i) {
            centres[i] = Centre(points[i]);
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawPolyline(centres.data(), static_cast<int>(centres.size()));
        painter.setRenderHint(QPainter::Antialiasing, false);
        return;
    }
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
}

// The marker ring around a point: the aliased one fills the 5 × 5 box centred on the point's pixel.
void DrawMarkerRing(QPainter& painter, TRendering rendering, QPoint p) {
    if (rendering == TRendering::Smooth) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawEllipse(Centre(p), 2.5, 2.5);
        painter.setRenderHint(QPainter::Antialiasing, false);
        return;
    }
    painter.drawEllipse(QRect(QPoint(p.x() - 2, p.y() - 2), QPoint(p.x() + 2, p.y() + 2)));
}

std::array<QPoint, CurveEditPoints> CurvePixels(const TCurvePoints& workTemp, const TCurvePoints& workPower) {
    std::array<QPoint, CurveEditPoints> points;
    for (int i = 0; i < CurveEditPoints; ++i) {
        points[i] = QPoint(CurveX(workTemp[i], workTemp[6]), CurveY(workPower[i]));
    }
    return points;
}

void DrawMarkers(QPainter& painter, TRendering rendering, const std::array<QPoint, CurveEditPoints>& points) {
    painter.setPen(QPen(Red, 2));
    painter.setBrush(Qt::NoBrush);
    for (const QPoint p : points) {
        DrawMarkerRing(painter, rendering, p);
    }
}

// The point the keys move: a thin black square around its marker.
void DrawSelection(QPainter& painter, QPoint p) {
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(
        QRect(p.x() - SelectionReach, p.y() - SelectionReach, 2 * SelectionReach, 2 * SelectionReach));
}

void DrawPointLabels(QPainter& painter, const std::array<QPoint, CurveEditPoints>& points,
                     const TCurvePoints& workTemp) {
    painter.setPen(Qt::black);
    for (int i = 0; i < CurveEditPoints; ++i) {
        DrawTextAt(painter, points[i].x() + 5, points[i].y() - 4, QString::asprintf("%2d", workTemp[i]));
    }
}

// The sensor's reading at the top of the yellow line, to its right, or to its left where the right
// has no room; on the silver, so that the 100 % line does not strike it through.
void DrawCurrentTempLabel(QPainter& painter, int lineX, float currentTemp) {
    const QString text = QString::asprintf("%0.1f °C", static_cast<double>(currentTemp));
    const int width = painter.fontMetrics().horizontalAdvance(text);
    int x = lineX + CurrentTempLabelGap;
    if (x + width > CurveImageWidth) {
        x = lineX - 1 - CurrentTempLabelGap - width;
    }
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::OpaqueMode);
    DrawTextAt(painter, x, 0, text);
    painter.setBackgroundMode(Qt::TransparentMode);
}

} // namespace

int CurveX(long double t, int32_t fullPowerTemp) {
    // The arithmetic order and precision decide on which pixel a point lands: t / T with T as a
    // float, then × 270, then + 47, all in extended precision, cut toward zero.
    const float scaleEnd = static_cast<float>(fullPowerTemp);
    long double x = 0;
    if (scaleEnd > 0) {
        x = t / static_cast<long double>(scaleEnd) * ScaleWidth + ScaleLeft;
    } else {
        x = t > 0 ? OffImage : ScaleLeft;
    }
    if (!std::isfinite(x) || x > OffImage) {
        x = OffImage;
    } else if (x < -OffImage) {
        x = -OffImage;
    }
    return static_cast<int>(x);
}

int CurveY(int32_t power) {
    return ZeroPowerY - 2 * power;
}

int32_t CurveTempAt(int x, int32_t fullPowerTemp) {
    if (fullPowerTemp <= 0) {
        return 0;
    }
    return static_cast<int32_t>(std::lround(static_cast<double>(x - ScaleLeft) * fullPowerTemp / ScaleWidth));
}

int32_t CurvePowerAt(int y) {
    return static_cast<int32_t>(std::lround((ZeroPowerY - y) / 2.0));
}

TGraphPoint ClampedPoint(const TCurvePoints& temps, const TCurvePoints& powers, int index,
                         TGraphPoint wanted) {
    const int last = CurveEditPoints - 1;
    if (index < 0 || index > last) {
        return {};
    }
    const int32_t lowestTemp = index == 0 ? 0 : temps[index - 1];
    const int32_t highestTemp = index == 0 ? 0 : index == last ? MaxFullPowerTemp : temps[index + 1];
    const int32_t lowestPower = index == last ? MaxPower : index == 0 ? 0 : powers[index - 1];
    const int32_t highestPower = index == last ? MaxPower : powers[index + 1];
    // A curve that falls already leaves no room between its neighbours; the point stays then.
    if (lowestTemp > highestTemp || lowestPower > highestPower) {
        return {temps[index], powers[index]};
    }
    return {std::clamp(wanted.temp, lowestTemp, highestTemp),
            std::clamp(wanted.power, lowestPower, highestPower)};
}

int PointNear(const TCurvePoints& temps, const TCurvePoints& powers, QPoint at) {
    const auto points = CurvePixels(temps, powers);
    int nearest = -1;
    int nearestDistance = 0;
    for (int i = 0; i < CurveEditPoints - 1; ++i) {
        const QPoint offset = points[i] - at;
        const int distance = std::max(std::abs(offset.x()), std::abs(offset.y()));
        if (distance <= GrabReach && (nearest < 0 || distance < nearestDistance)) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    return nearest;
}

TCurveProblem FindCurveProblem(const TCurvePoints& temps, const TCurvePoints& powers) {
    const int last = CurveEditPoints - 1;
    // Values beyond the curve's end first: they say what to type, where a falling pair only says where.
    for (int i = 0; i < last; ++i) {
        if (powers[i] > MaxPower) {
            return {TCurveFault::PowerAbove100, i};
        }
    }
    for (int i = 1; i < last; ++i) {
        if (temps[i] > temps[last]) {
            return {TCurveFault::TempAboveFullPower, i};
        }
    }
    for (int i = 1; i <= last; ++i) {
        if (powers[i] < powers[i - 1]) {
            return {TCurveFault::PowerFalls, i};
        }
        if (temps[i] < temps[i - 1]) {
            return {TCurveFault::TempFalls, i};
        }
    }
    return {};
}

QImage DrawCurve(const TCurvePoints& workTemp, const TCurvePoints& workPower, bool curveValid,
                 float currentTemp, qreal devicePixelRatio, const TCurveMarks& marks) {
    const qreal ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
    const TRendering rendering = ratio == 1 ? TRendering::Aliased : TRendering::Smooth;
    QImage image(static_cast<int>(std::ceil(CurveImageWidth * ratio)),
                 static_cast<int>(std::ceil(CurveImageHeight * ratio)), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Silver);
    if (!curveValid) {
        return image;
    }

    // The painter maps the logical 337 × 225 coordinates onto the device pixels by itself.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, rendering == TRendering::Smooth);
    painter.setFont(LabelFont(rendering));
    painter.setBackground(Silver);

    DrawPowerScale(painter, rendering);

    const auto points = CurvePixels(workTemp, workPower);
    DrawCurveLine(painter, rendering, points);

    DrawMarkers(painter, rendering, points);
    if (marks.selectedPoint >= 0 && marks.selectedPoint < CurveEditPoints) {
        DrawSelection(painter, points[marks.selectedPoint]);
    }

    // Over the curve and its markers, under the labels, so that it covers none of them.
    const int currentX = CurveX(currentTemp, workTemp[6]);
    DrawUpwardLine(painter, rendering, currentX, ZeroPowerY, CurrentTempTop);
    DrawPointLabels(painter, points, workTemp);
    if (marks.sensorChosen && currentX >= 0 && currentX < CurveImageWidth) {
        DrawCurrentTempLabel(painter, currentX, currentTemp);
    }
    return image;
}

} // namespace kovarin
