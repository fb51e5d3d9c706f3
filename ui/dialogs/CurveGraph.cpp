#include "ui/dialogs/CurveGraph.h"

#include <QFontDatabase>
#include <QPainter>

#include <cmath>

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

// Far enough outside the image to be clipped, small enough to stay well inside an int.
constexpr long double OffImage = 1.0e6L;

// A fixed-pitch font keeps the right-aligned "%4d%" labels in line; no antialiasing so that every
// pixel is either the text colour or the background.
QFont LabelFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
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

// A line drawn upward paints its start pixel and stops before the end point: rows toY + 1 .. fromY.
// QPainter fills the rows between the two y values, which is that span once both move down one row.
void DrawUpwardLine(QPainter& painter, int x, int fromY, int toY) {
    painter.drawLine(x, fromY + 1, x, toY + 1);
}

void DrawPowerScale(QPainter& painter) {
    for (int power = 0; power <= 100; power += 10) {
        // The labels stand on the silver background, as text over a filled canvas does.
        painter.setPen(Qt::black);
        painter.setBackgroundMode(Qt::OpaqueMode);
        DrawTextAt(painter, ScaleLabelX, CurveY(power) - ScaleLabelAbove, QString::asprintf("%4d%%", power));
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.setPen(LinePen(Blue, 1));
        painter.drawLine(ScaleLeft, CurveY(power), GridEnd, CurveY(power));
    }
}

std::array<QPoint, CurveEditPoints> CurvePixels(const TCurvePoints& workTemp, const TCurvePoints& workPower) {
    std::array<QPoint, CurveEditPoints> points;
    for (int i = 0; i < CurveEditPoints; ++i) {
        points[i] = QPoint(CurveX(workTemp[i], workTemp[6]), CurveY(workPower[i]));
    }
    return points;
}

void DrawMarkers(QPainter& painter, const std::array<QPoint, CurveEditPoints>& points,
                 const TCurvePoints& workTemp) {
    painter.setPen(QPen(Red, 2));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < CurveEditPoints; ++i) {
        const QPoint p = points[i];
        painter.drawEllipse(QRect(QPoint(p.x() - 2, p.y() - 2), QPoint(p.x() + 2, p.y() + 2)));
        painter.setPen(Qt::black);
        DrawTextAt(painter, p.x() + 5, p.y() - 4, QString::asprintf("%2d", workTemp[i]));
        painter.setPen(QPen(Red, 2));
    }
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

QImage DrawCurve(const TCurvePoints& workTemp, const TCurvePoints& workPower, bool curveValid,
                 float currentTemp) {
    QImage image(CurveImageWidth, CurveImageHeight, QImage::Format_RGB32);
    image.fill(Silver);
    if (!curveValid) {
        return image;
    }

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(LabelFont());
    painter.setBackground(Silver);

    DrawPowerScale(painter);

    const auto points = CurvePixels(workTemp, workPower);
    painter.setPen(QPen(Blue, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));

    DrawMarkers(painter, points, workTemp);

    // Drawn last so that it stays visible over the curve and its labels.
    const int currentX = CurveX(currentTemp, workTemp[6]);
    painter.setPen(LinePen(Yellow, 2));
    DrawUpwardLine(painter, currentX, ZeroPowerY, CurrentTempTop);
    return image;
}

} // namespace kovarin
