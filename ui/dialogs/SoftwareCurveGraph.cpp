// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/SoftwareCurveGraph.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace kovarin {

namespace {

// Paints a software curve into an image in layers: the scale first, then the curve with its
// markers, then the mixed input's line over both. SoftwareGraphX() and SoftwareGraphY() turn
// temperatures and powers into pixels for all three layers, so the grid, the curve and the line
// agree. Nothing is kept between calls; the layers share the painter, and the label font set while
// drawing the scale still holds when the input's value is written.
const QColor Silver(192, 192, 192);
const QColor Grid(150, 150, 150);
const QColor Blue(0, 0, 255);
const QColor Yellow(255, 255, 0);

constexpr int ScaleLeft = 40;    // x of 0 °C
constexpr int ScaleRight = 327;  // x of 125 °C
constexpr int ScaleTop = 8;      // y of 100 %
constexpr int ScaleBottom = 141; // y of 0 %
constexpr int LabelHeight = 12;
constexpr int MarkerReach = 2; // half the side of a point's square

QFont LabelFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Pixels rather than points: the text has to fit label boxes 12 pixels high whatever the
    // screen's font resolution.
    font.setPixelSize(10);
    return font;
}

void DrawScale(QPainter& painter) {
    painter.setFont(LabelFont());
    for (int percent = 0; percent <= 100; percent += 25) {
        const int y = SoftwareGraphY(percent);
        painter.setPen(Grid);
        painter.drawLine(ScaleLeft, y, ScaleRight, y);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, y - LabelHeight / 2, ScaleLeft - 4, LabelHeight),
                         Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1%").arg(percent));
    }
    for (int celsius = 0; celsius <= SoftwareGraphHighestCelsius; celsius += 25) {
        const int x = SoftwareGraphX(celsius);
        painter.setPen(Grid);
        painter.drawLine(x, ScaleTop, x, ScaleBottom);
        painter.setPen(Qt::black);
        // Centred under its line, but never past the picture's right edge.
        QRect box(x - 20, ScaleBottom + 3, 40, LabelHeight);
        // The 125 °C line is at x 327, so its box would end at 346; moved back, it ends at 336,
        // the last column.
        box.moveRight(std::min(box.right(), SoftwareGraphWidth - 1));
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("%1 °C").arg(celsius));
    }
}

// `points` must not be empty, since front() and back() are read unchecked; DrawSoftwareCurve()
// tests for it. Points of 30 % at 30 °C and 100 % at 70 °C give the line (40,101), (109,101),
// (201,8), (327,8).
void DrawCurveThrough(QPainter& painter, std::span<const TCurvePoint> points) {
    QPolygonF line;
    line << QPointF(SoftwareGraphX(0), SoftwareGraphY(points.front().percent));
    for (const TCurvePoint& point : points) {
        line << QPointF(SoftwareGraphX(point.celsius), SoftwareGraphY(point.percent));
    }
    line << QPointF(SoftwareGraphX(SoftwareGraphHighestCelsius), SoftwareGraphY(points.back().percent));
    painter.setPen(QPen(Blue, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
    for (const TCurvePoint& point : points) {
        painter.fillRect(QRect(SoftwareGraphX(point.celsius) - MarkerReach,
                               SoftwareGraphY(point.percent) - MarkerReach, 2 * MarkerReach + 1,
                               2 * MarkerReach + 1),
                         Blue);
    }
}

// The line over the curve, so that the eye finds where the input stands on it.
void DrawMixedInput(QPainter& painter, double celsius) {
    const int x = SoftwareGraphX(celsius);
    painter.fillRect(QRect(x - 1, ScaleTop, 2, ScaleBottom - ScaleTop + 1), Yellow);
    const QString value = QStringLiteral("%1 °C").arg(celsius, 0, 'f', 1);
    // The value is written on the roomier side: 62 °C falls at x 182, left of the middle (183),
    // and gets its text on the right; 63 °C falls at 185 and gets it on the left.
    const bool rightOfLine = x < (ScaleLeft + ScaleRight) / 2;
    const QRect box =
        rightOfLine ? QRect(x + 4, ScaleTop, 80, LabelHeight) : QRect(x - 84, ScaleTop, 80, LabelHeight);
    painter.setPen(Qt::black);
    painter.drawText(box, (rightOfLine ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, value);
}

} // namespace

int SoftwareGraphX(double celsius) {
    const double clamped = std::clamp(celsius, 0.0, static_cast<double>(SoftwareGraphHighestCelsius));
    return ScaleLeft +
           static_cast<int>(std::lround(clamped * (ScaleRight - ScaleLeft) / SoftwareGraphHighestCelsius));
}

int SoftwareGraphY(int percent) {
    const int clamped = std::clamp(percent, 0, 100);
    // y grows downwards, so the power is taken off the bottom: 25 % is 33.25 pixels, rounded to
    // 33, which gives y 108.
    return ScaleBottom - static_cast<int>(std::lround(clamped * (ScaleBottom - ScaleTop) / 100.0));
}

QImage DrawSoftwareCurve(std::span<const TCurvePoint> points, bool valid, std::optional<double> mixed,
                         qreal devicePixelRatio) {
    const qreal ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
    // Rounded up so that a fractional ratio loses no edge: at 1.5 the image is 506 by 242 pixels.
    QImage image(static_cast<int>(std::ceil(SoftwareGraphWidth * ratio)),
                 static_cast<int>(std::ceil(SoftwareGraphHeight * ratio)), QImage::Format_RGB32);
    // Set before the painter is opened, so that the drawing code works in the same 337 by 161
    // coordinates at any ratio.
    image.setDevicePixelRatio(ratio);
    image.fill(Silver);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, ratio != 1);
    DrawScale(painter);
    if (valid && !points.empty()) {
        DrawCurveThrough(painter, points);
    }
    if (mixed && std::isfinite(*mixed)) {
        DrawMixedInput(painter, *mixed);
    }
    return image;
}

} // namespace kovarin
