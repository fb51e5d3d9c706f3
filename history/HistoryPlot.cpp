// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryPlot.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kovarin {

namespace {

// Okabe and Ito's palette for colour-blind readers.
constexpr std::array<QRgb, 8> Palette{0x000000, 0xE69F00, 0x56B4E9, 0x009E73,
                                      0xF0E442, 0x0072B2, 0xD55E00, 0xCC79A7};

// Opaque, and filled over the whole image before anything else is drawn, so the widget can promise
// Qt that it paints its full area itself.
const QColor Background(255, 255, 255);
const QColor GridColour(225, 225, 225);
const QColor FrameColour(140, 140, 140);
const QColor TextColour(0, 0, 0);
const QColor CursorColour(80, 80, 80);

// Milliseconds, like the times of the ring and the envelope; the 64-bit type carries over into the
// steps built from it.
constexpr int64_t Minute = 60 * 1000;
constexpr int64_t Hour = 60 * Minute;
// Steps of the time axis, the first one that leaves enough room between two labels is taken.
constexpr std::array<int64_t, 13> TimeSteps{Minute,      2 * Minute, 5 * Minute, 10 * Minute, 15 * Minute,
                                            30 * Minute, Hour,       2 * Hour,   3 * Hour,    4 * Hour,
                                            6 * Hour,    12 * Hour,  24 * Hour};
// In logical pixels, compared with the logical width of a pane, so the choice of step does not
// depend on the screen's density.
constexpr int MinLabelSpacing = 64;

// A size in pixels rather than points keeps the text in proportion to the fixed margins; the
// scaled painter turns it into device pixels.
QFont LabelFont() {
    QFont font;
    font.setPixelSize(11);
    return font;
}

// Rounds to the nearest pixel with halves away from zero: 1 logical pixel at ratio 1.5 gives 2.
int DevicePixels(qreal logical, qreal ratio) {
    return static_cast<int>(std::lround(logical * ratio));
}

// Rounds the two edges and takes the difference, instead of rounding the width, so rectangles that
// touch in logical pixels also touch on the device. At ratio 1.5, left 1 and width 1 give the
// edges 2 and 3, hence a width of 1.
QRect DeviceRect(const QRect& logical, qreal ratio) {
    const int left = DevicePixels(logical.left(), ratio);
    const int top = DevicePixels(logical.top(), ratio);
    return QRect(left, top, DevicePixels(logical.left() + logical.width(), ratio) - left,
                 DevicePixels(logical.top() + logical.height(), ratio) - top);
}

// Lines one logical pixel thick, in whole device pixels.
int LineThickness(qreal ratio) {
    // The lower bound keeps lines visible at ratios below one half, where rounding would give 0.
    return std::max(1, DevicePixels(1, ratio));
}

QString LocalTime(int64_t wallMs, const char* format) {
    return QDateTime::fromMSecsSinceEpoch(wallMs).toLocalTime().toString(format);
}

// The value scale of one pane.
struct TValueScale {
    // low lies on the pane's bottom edge and high on its top edge. They must differ, because
    // DeviceY and DrawSeries divide by their distance.
    float low;
    float high;
    std::vector<float> gridValues;
    QString unit;
};

// Takes the smallest step that cuts the span into at most six parts. For 20 to 50 that is 10,
// since 30 / 10 = 3; for 30 to 100 it is 20, since 70 / 10 = 7 is too many. A span above 600 ends
// with the last candidate, 100.
TValueScale TemperatureScale(const TTemperatureScale& scale) {
    TValueScale values{scale.low, scale.high, {}, QStringLiteral("°C")};
    const float span = scale.high - scale.low;
    float step = 10;
    for (const float candidate : {10.0f, 20.0f, 50.0f, 100.0f}) {
        step = candidate;
        if (span / candidate <= 6) {
            break;
        }
    }
    // Starts at the first multiple of the step that is not below the scale: from 30 with step 20,
    // ceil(1.5) × 20 = 40, then 60, 80 and 100.
    for (float v = std::ceil(scale.low / step) * step; v <= scale.high; v += step) {
        values.gridValues.push_back(v);
    }
    return values;
}

// Fixed, unlike the temperature scale, so heights stay comparable between pictures. A level above
// 100 falls above the pane and is cut off by the clip in TPixelWriter::Fill.
TValueScale LevelScale() {
    return {0, 100, {0, 25, 50, 75, 100}, QStringLiteral("%")};
}

// The device row of a value on a pane, before rounding.
double DeviceY(float value, const TValueScale& scale, const QRect& pane, qreal ratio) {
    // Rows grow downwards, hence high - value. On a pane with top 8 and height 100, the value 35
    // on a scale of 20 to 50 gives 8 + 0.5 × 100 = 58, times the ratio.
    return (pane.top() + static_cast<double>(scale.high - value) / (scale.high - scale.low) * pane.height()) *
           ratio;
}

// Expects an unscaled painter with the label font already set. Background and grid go down in
// device pixels first, then the labels in logical ones.
void DrawPaneDecor(QPainter& painter, const QRect& pane, const TValueScale& scale, qreal ratio) {
    const int thickness = LineThickness(ratio);
    const QRect device = DeviceRect(pane, ratio);
    painter.fillRect(device, Background);
    for (const float v : scale.gridValues) {
        // Centres the line on the value. DrawSeries rounds by the same formula, so a curve resting
        // on a grid value covers the grid line exactly instead of lying a pixel beside it.
        const int row = static_cast<int>(std::floor(DeviceY(v, scale, pane, ratio) - thickness / 2.0 + 0.5));
        painter.fillRect(QRect(device.left(), row, device.width(), thickness), GridColour);
    }
    // The scale must not outlast the labels: the painter's later fills are given in device pixels
    // and would be enlarged a second time.
    painter.save();
    painter.scale(ratio, ratio);
    painter.setPen(TextColour);
    for (const float v : scale.gridValues) {
        // DeviceY already includes the ratio; it is divided out again because the painter now
        // applies it.
        const double y = DeviceY(v, scale, pane, ratio) / ratio;
        // Sixteen pixels high and centred on the grid line, ending 5 pixels before the pane so
        // that right-aligned text stays clear of the frame.
        const QRectF box(0, y - 8, pane.left() - 5, 16);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString("%1 %2").arg(v).arg(scale.unit));
    }
    painter.restore();
}

// The frame lies wholly outside the pane and hides no data. The top and bottom strips reach t
// further on both sides to close the corners. QRect::bottom() and right() name the last pixel
// inside, hence the + 1.
void DrawFrame(QPainter& painter, const QRect& pane, qreal ratio) {
    const int t = LineThickness(ratio);
    const QRect d = DeviceRect(pane, ratio);
    painter.fillRect(QRect(d.left() - t, d.top() - t, d.width() + 2 * t, t), FrameColour);
    painter.fillRect(QRect(d.left() - t, d.bottom() + 1, d.width() + 2 * t, t), FrameColour);
    painter.fillRect(QRect(d.left() - t, d.top(), t, d.height()), FrameColour);
    painter.fillRect(QRect(d.right() + 1, d.top(), t, d.height()), FrameColour);
}

// Device pixels of an image, written directly: the lines of a day are thousands of short spans, and
// setting their pixels is a small part of what a painter call per span would cost.
class TPixelWriter {
public:
    // Needs an image with 32 bits per pixel that outlives the writer. bits() detaches shared image
    // data, so the writes do not show up in other copies. The stride is counted in pixels, not
    // bytes.
    explicit TPixelWriter(QImage& image)
        : bits(reinterpret_cast<QRgb*>(image.bits())),
          stride(image.bytesPerLine() / static_cast<int>(sizeof(QRgb))) {}

    // Fills columns x .. x + width - 1, rows y0 .. y1 - 1, inside `clip`.
    void Fill(const QRect& clip, int x, int width, int y0, int y1, QRgb colour) const {
        // The clip's inclusive right and bottom edges become exclusive ends here, matching the
        // form of the other arguments.
        const int left = std::max(x, clip.left());
        const int right = std::min(x + width, clip.right() + 1);
        const int top = std::max(y0, clip.top());
        const int bottom = std::min(y1, clip.bottom() + 1);
        // Columns need this test before the pointer is formed for them; an empty range of rows
        // simply gives the loop below no turn.
        if (left >= right) {
            return;
        }
        // Widened before multiplying, so that the offset into a large image is computed in pointer
        // width.
        QRgb* pixel = bits + static_cast<std::ptrdiff_t>(top) * stride + left;
        for (int y = top; y < bottom; ++y, pixel += stride) {
            for (int k = 0; k < right - left; ++k) {
                pixel[k] = colour;
            }
        }
    }

private:
    // Borrowed from the image, and invalid as soon as the image gets new memory.
    QRgb* bits;
    int stride;
};

// One line of a pane, column by column: each present column covers the span of its samples and the
// stretch of the straight line that joins it to the previous present column.
void DrawSeries(const TPixelWriter& pixels, const THistoryEnvelope& envelope, int series, const QRect& pane,
                const TValueScale& scale, qreal ratio) {
    const int thickness = LineThickness(ratio);
    const QRect clip = DeviceRect(pane, ratio);
    const QRgb colour = HistoryColour(series).rgb();
    // DeviceY as a straight line y = offset - slope × value, shifted so that a row is the floor.
    const double slope = pane.height() * ratio / (scale.high - scale.low);
    // The scale need not contain 0: DeviceY is linear, so its value there is the right intercept
    // even when it lies far outside the pane.
    const double offset = DeviceY(0, scale, pane, ratio) - thickness / 2.0 + 0.5;
    // The upper end is the first row to fill, the lower end the row after the last. With low equal
    // to high the difference is the thickness, so a flat stretch still shows as a full line.
    const auto row = [&](float value, bool upper) {
        return static_cast<int>(std::floor(offset - slope * value)) + (upper ? 0 : thickness);
    };
    const auto fill = [&](int column, float low, float high) {
        // Envelope column 0 is the pane's first device column. A thickness of 3 starts one column
        // to the left to stay centred, while 1 and 2 start at the column itself.
        pixels.Fill(clip, clip.left() + column - (thickness - 1) / 2, thickness, row(high, true),
                    row(low, false), colour);
    };
    const int columns = static_cast<int>(envelope.columns.size());
    // Stays -1 until a present column has been drawn, so the first one has nothing to be joined
    // to.
    int previous = -1;
    for (int c = 0; c < columns; ++c) {
        const TEnvelopeColumn& column = envelope.columns[c];
        // An empty column is skipped without touching previous; whether it is bridged depends on
        // the next present column.
        if (!column.present) {
            continue;
        }
        float low = column.min[series];
        float high = column.max[series];
        // Without joinsPrevious the columns in between stay blank, which is how a break in the
        // data becomes visible.
        if (column.joinsPrevious && previous >= 0) {
            const float from = envelope.columns[previous].last[series];
            const float to = column.first[series];
            // The joining line is cut into this many equal parts. From 20 at column 10 to 24 at
            // column 14 there are 4: column 11 covers 20 to 21, 12 covers 21 to 22, 13 covers 22
            // to 23, and column 14 itself starts at 23.
            const int steps = c - previous;
            // The columns in between, each with its stretch of the joining line.
            for (int x = previous + 1; x < c; ++x) {
                const float a = from + (to - from) * static_cast<float>(x - 1 - previous) / steps;
                const float b = from + (to - from) * static_cast<float>(x - previous) / steps;
                fill(x, std::min(a, b), std::max(a, b));
            }
            // This column's own stretch starts where the last one ended.
            const float a = from + (to - from) * static_cast<float>(steps - 1) / steps;
            // For neighbouring columns steps is 1 and a equals from, so this column reaches back
            // to the last value of the one before and the line has no vertical break.
            low = std::min({low, a, to});
            high = std::max({high, a, to});
        }
        fill(c, low, high);
        previous = c;
    }
}

void DrawTimeAxis(QPainter& painter, const THistoryScene& scene, const THistoryPlotLayout& layout) {
    const THistoryEnvelope& envelope = *scene.envelope;
    const int64_t span = envelope.toMs - envelope.fromMs;
    // An empty range has no axis, and the span is a divisor below.
    if (span <= 0) {
        return;
    }
    const int width = layout.upper.width();
    // The longest step stands when even it leaves less than the minimum spacing.
    int64_t step = TimeSteps.back();
    for (const int64_t candidate : TimeSteps) {
        // With a width of 580 and a span of 10 minutes, one minute takes 58 pixels, which is too
        // little; two minutes take 116 and are chosen.
        if (static_cast<double>(candidate) / span * width >= MinLabelSpacing) {
            step = candidate;
            break;
        }
    }
    // Ticks on round local times: the offset from UTC is taken at each tick, so a change of daylight
    // saving inside the range only moves the labels.
    const int64_t fromWall = scene.wallClock.WallOf(envelope.fromMs);
    const int64_t toWall = scene.wallClock.WallOf(envelope.toMs);
    // offsetFromUtc() gives seconds, everything else here is in milliseconds.
    const auto offsetAt = [](int64_t wall) {
        return static_cast<int64_t>(QDateTime::fromMSecsSinceEpoch(wall).toLocalTime().offsetFromUtc()) *
               1000;
    };
    const int64_t offsetAtStart = offsetAt(fromWall);
    // The offset at a local time is known only once its wall time is, so the range's starting
    // offset gives a first guess and the offset at that guess gives the result. For 12:00 local
    // with +1 h at the start, the guess is 11:00 UTC; if +2 h holds there, the tick lands on 10:00
    // UTC.
    const auto wallOfLocal = [&](int64_t local) { return local - offsetAt(local - offsetAtStart); };
    const int64_t fromLocal = fromWall + offsetAtStart;
    // Rounds up to a multiple of the step: 10:03 with a step of 5 minutes gives 10:05. Division
    // truncates towards zero, which already rounds negative times up, so one is added for positive
    // remainders alone.
    const int64_t firstTick = (fromLocal / step + (fromLocal % step > 0 ? 1 : 0)) * step;

    const qreal ratio = scene.devicePixelRatio;
    const int thickness = LineThickness(ratio);
    painter.setFont(LabelFont());
    for (int64_t tickLocal = firstTick; wallOfLocal(tickLocal) <= toWall; tickLocal += step) {
        const int64_t wall = wallOfLocal(tickLocal);
        // Envelope times are monotonic, so the tick goes back through the same mapping before it
        // is placed.
        const int64_t t = scene.wallClock.MonotonicOf(wall);
        const double x = layout.upper.left() + static_cast<double>(t - envelope.fromMs) / span * width;
        // Skips rather than stops, because a change of offset can push one tick out of the range
        // while later ones are still inside.
        if (x < layout.upper.left() || x > layout.upper.left() + width) {
            continue;
        }
        // The same centring as for the horizontal grid lines, applied to columns.
        const int column = static_cast<int>(std::floor(x * ratio - thickness / 2.0 + 0.5));
        for (const QRect& pane : {layout.upper, layout.lower}) {
            const QRect d = DeviceRect(pane, ratio);
            painter.fillRect(QRect(column, d.top(), thickness, d.height()), GridColour);
        }
        // Centred under its tick, but kept inside the widget at both ends.
        const QString label = LocalTime(wall, "hh:mm");
        // Two spare pixels, so that text drawn at a fractional position is not cut at the edge of
        // its box.
        const int labelWidth = QFontMetrics(painter.font()).horizontalAdvance(label) + 2;
        const double labelLeft =
            std::clamp(x - labelWidth / 2.0, 0.0, static_cast<double>(scene.size.width() - labelWidth));
        painter.save();
        painter.scale(ratio, ratio);
        painter.setPen(TextColour);
        painter.drawText(QRectF(labelLeft, layout.lower.bottom() + 4, labelWidth, 16),
                         Qt::AlignHCenter | Qt::AlignTop, label);
        painter.restore();
    }
}

} // namespace

// Levels are numbered after the sensors, so their index starts again at 0 and a channel shares its
// colour with the sensor of the same number.
QColor HistoryColour(int series) {
    const int index = IsTemperatureSeries(series) ? series : series - SensorCount;
    // The modulo reuses colours past the eighth. The palette entries have no alpha, but this
    // QColor constructor ignores it and yields an opaque colour.
    return QColor(Palette[static_cast<std::size_t>(index) % Palette.size()]);
}

THistoryPlotLayout THistoryPlotLayout::For(QSize size) {
    const int left = LeftMargin;
    // At least 1, because UpdateReadout divides by the pane's width.
    const int width = std::max(1, size.width() - LeftMargin - RightMargin);
    // With the minimum of 2 rows the upper pane gets 2 × 3 / 5 = 1 and the lower one the other, so
    // neither is empty.
    const int panes = std::max(2, size.height() - TopMargin - PaneGap - BottomMargin);
    // Three fifths rounded down, with the rest going to the lower pane so that no row is lost. A
    // height of 240 leaves 194 rows: 116 above and 78 below.
    const int upperHeight = panes * 3 / 5;
    THistoryPlotLayout layout;
    layout.upper = QRect(left, TopMargin, width, upperHeight);
    layout.lower = QRect(left, TopMargin + upperHeight + PaneGap, width, panes - upperHeight);
    return layout;
}

// The lower bound keeps a column to draw in, even when a small ratio rounds the width to 0.
int THistoryPlotLayout::Columns(QSize size, qreal devicePixelRatio) {
    return std::max(1, DevicePixels(For(size).upper.width(), devicePixelRatio));
}

// Values from 31.5 to 42.0 give floor(3.05) × 10 = 30 and ceil(4.3) × 10 = 50. The degree added on
// both sides also keeps low below high for a single constant value: 35 gives 30 to 40.
TTemperatureScale TTemperatureScale::For(const THistoryEnvelope& envelope,
                                         const std::array<bool, HistorySeriesCount>& shown) {
    // The bounds start crossed over, so that the first value replaces both.
    float low = std::numeric_limits<float>::max();
    float high = std::numeric_limits<float>::lowest();
    for (const TEnvelopeColumn& column : envelope.columns) {
        if (!column.present) {
            continue;
        }
        for (int s = 0; s < SensorCount; ++s) {
            if (shown[s]) {
                low = std::min(low, column.min[s]);
                high = std::max(high, column.max[s]);
            }
        }
    }
    // Still crossed over means that no shown sensor has a value; the struct's default range is
    // used then.
    if (low > high) {
        return {};
    }
    // Whole tens with at least a degree to spare, so that no line runs along the frame.
    return {std::floor((low - 1) / 10) * 10, std::ceil((high + 1) / 10) * 10};
}

// Starts from a null image, so a scene with a real size gets memory of its own.
QImage RenderHistoryPlot(const THistoryScene& scene) {
    QImage image;
    RenderHistoryPlot(scene, image);
    return image;
}

// Works on a copy of the scene, so that the ratio can be replaced without touching the caller's.
void RenderHistoryPlot(const THistoryScene& requested, QImage& image) {
    THistoryScene scene = requested;
    // Zero, negative, infinite and NaN ratios fall back to 1, since the ratio sizes the image and
    // divides coordinates.
    if (!std::isfinite(scene.devicePixelRatio) || scene.devicePixelRatio <= 0) {
        scene.devicePixelRatio = 1;
    }
    const qreal ratio = scene.devicePixelRatio;
    // Rounded up to cover a partial pixel at the edge: 321 logical pixels at 1.5 are 481.5, so the
    // image gets 482.
    const QSize deviceSize(static_cast<int>(std::ceil(scene.size.width() * ratio)),
                           static_cast<int>(std::ceil(scene.size.height() * ratio)));
    // The format counts as well as the size, because TPixelWriter treats the memory as one QRgb
    // per pixel.
    if (image.size() != deviceSize || image.format() != QImage::Format_RGB32) {
        image = QImage(deviceSize, QImage::Format_RGB32);
    }
    image.setDevicePixelRatio(1); // painted in device pixels; the ratio is set again at the end
    // Reused memory still holds the previous picture, margins and labels included.
    image.fill(Background);
    const THistoryPlotLayout layout = THistoryPlotLayout::For(scene.size);
    // Hidden sensors do not count towards the scale, so hiding a line can stretch the others.
    const TValueScale temperatures = TemperatureScale(TTemperatureScale::For(*scene.envelope, scene.shown));
    const TValueScale levels = LevelScale();

    // Lines and fills are placed on device pixels; only the text goes through a scaled painter.
    QPainter painter(&image);
    painter.setFont(LabelFont());
    DrawPaneDecor(painter, layout.upper, temperatures, ratio);
    DrawPaneDecor(painter, layout.lower, levels, ratio);
    DrawTimeAxis(painter, scene, layout);

    // The painter is closed before the pixels are written directly, and opened again afterwards
    // for the frames.
    painter.end();

    const TPixelWriter pixels(image);
    // Where lines cross, the series with the higher number ends up on top.
    for (int s = 0; s < HistorySeriesCount; ++s) {
        if (scene.shown[s]) {
            const bool temperature = IsTemperatureSeries(s);
            DrawSeries(pixels, *scene.envelope, s, temperature ? layout.upper : layout.lower,
                       temperature ? temperatures : levels, ratio);
        }
    }

    painter.begin(&image);
    DrawFrame(painter, layout.upper, ratio);
    DrawFrame(painter, layout.lower, ratio);
    painter.end();
    // With the ratio set, drawImage shows the picture at its logical size, one image pixel to one
    // device pixel.
    image.setDevicePixelRatio(ratio);
}

// When no sample qualifies, the readout keeps the requested time and has no values, so the cursor
// can still show where it stands.
THistoryReadout ReadoutAt(const THistoryRing& ring, int64_t timeMs,
                          const std::array<bool, HistorySeriesCount>& shown,
                          const TWallClockMapping& wallClock) {
    THistoryReadout readout;
    readout.timeMs = timeMs;
    std::optional<std::size_t> nearest;
    const std::size_t after = ring.LowerBound(timeMs);
    // after is the first sample not before timeMs, so the nearest is that one or its predecessor.
    // When after is 0 the subtraction wraps to a huge index, which the size check rejects; the
    // same check covers the end of the ring and an empty ring. On a tie the earlier sample stays.
    for (const std::size_t i : {after - 1, after}) {
        if (i < ring.Size() &&
            (!nearest || std::llabs(ring.TimeAt(i) - timeMs) < std::llabs(ring.TimeAt(*nearest) - timeMs))) {
            nearest = i;
        }
    }
    // Further away than half the longest sample step counts as no data, and so does a gap marker
    // that happens to be nearest.
    if (nearest && std::llabs(ring.TimeAt(*nearest) - timeMs) <= MaxSampleStepMs / 2 &&
        !ring.GapAt(*nearest)) {
        const THistorySample sample = ring.At(*nearest);
        // Snaps to the sample's own time, which the text below then shows in place of the
        // pointer's.
        readout.timeMs = sample.timeMs;
        readout.hasValues = true;
        for (int s = 0; s < HistorySeriesCount; ++s) {
            if (!shown[s]) {
                continue;
            }
            const QString text = IsTemperatureSeries(s)
                                     ? QString::asprintf("%0.1f °C", static_cast<double>(sample.Value(s)))
                                     : QString::asprintf("%d %%", sample.readings.levels[s - SensorCount]);
            readout.values.emplace_back(s, text);
        }
    }
    readout.time = LocalTime(wallClock.WallOf(readout.timeMs), "hh:mm:ss");
    return readout;
}

namespace {

// Free functions have no tr(), so the context is named by hand. It must match the one in
// QT_TRANSLATE_NOOP, which marks the texts for extraction.
QString HistoryTr(const char* text) {
    return QCoreApplication::translate("kovarin::THistoryPlot", text);
}

// Envelope values are floats for levels too, so these are rounded to whole percents.
QString SeriesValue(int series, float value) {
    return IsTemperatureSeries(series) ? QString::asprintf("%0.1f °C", static_cast<double>(value))
                                       : QString::asprintf("%d %%", static_cast<int>(std::lround(value)));
}

// Numbers start at 1: series 0 is "Sensor 1" and series SensorCount is "Channel 1".
QString SeriesName(int series, const QString& name) {
    if (!name.isEmpty()) {
        return name;
    }
    return IsTemperatureSeries(series)
               ? HistoryTr(QT_TRANSLATE_NOOP("kovarin::THistoryPlot", "Sensor %1")).arg(series + 1)
               : HistoryTr(QT_TRANSLATE_NOOP("kovarin::THistoryPlot", "Channel %1"))
                     .arg(series - SensorCount + 1);
}

} // namespace

QString DescribeHistory(const THistoryEnvelope& envelope, const std::array<bool, HistorySeriesCount>& shown,
                        const std::array<QString, HistorySeriesCount>& names) {
    QStringList lines;
    for (int s = 0; s < HistorySeriesCount; ++s) {
        if (!shown[s]) {
            continue;
        }
        // Empty until the first present column, which seeds both bounds through value_or.
        std::optional<float> low;
        std::optional<float> high;
        float latest = 0;
        for (const TEnvelopeColumn& column : envelope.columns) {
            if (column.present) {
                low = std::min(low.value_or(column.min[s]), column.min[s]);
                high = std::max(high.value_or(column.max[s]), column.max[s]);
                // Columns run from old to new, so the last present one leaves the latest value
                // here.
                latest = column.last[s];
            }
        }
        if (low) {
            // One arg() call with four texts replaces the places in a single pass, so a percent
            // sign in a name or a level is not mistaken for another place.
            lines << HistoryTr(QT_TRANSLATE_NOOP("kovarin::THistoryPlot", "%1: %2 to %3, latest %4"))
                         .arg(SeriesName(s, names[s]), SeriesValue(s, *low), SeriesValue(s, *high),
                              SeriesValue(s, latest));
        }
    }
    if (lines.isEmpty()) {
        return HistoryTr(QT_TRANSLATE_NOOP("kovarin::THistoryPlot", "No data in this range."));
    }
    return lines.join(QStringLiteral("; ")) + QLatin1Char('.');
}

// ---- The widget ---------------------------------------------------------------------------------

THistoryPlot::THistoryPlot(const THistoryRing& ring, const IHistoryClock& clock, QWidget* parent)
    : QWidget(parent), ring(ring), clock(clock) {
    setObjectName("HistoryPlot");
    // Must come before UpdateDescription, which reads it.
    shown.fill(true);
    // Otherwise Qt sends move events only while a button is held, and hovering would show nothing.
    setMouseTracking(true);
    setMinimumSize(320, 240);
    // Qt no longer clears the background before a paint, so the picture has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Temperatures and output levels over time"));
    UpdateDescription();
}

// Runs on every rebuild, so the text is set only when it differs; this spares screen readers
// repeated change notices.
void THistoryPlot::UpdateDescription() {
    const QString description = DescribeHistory(envelope, shown, names);
    if (accessibleDescription() != description) {
        setAccessibleDescription(description);
    }
}

void THistoryPlot::SetSpan(int64_t span) {
    // At least one second, which keeps the range of the envelope positive.
    spanMs = std::max<int64_t>(span, 1000);
    Refresh();
}

void THistoryPlot::SetSeriesShown(int series, bool isShown) {
    if (series < 0 || series >= HistorySeriesCount || shown[series] == isShown) {
        return;
    }
    // Rebuild instead of Refresh: the range keeps its end, so toggling a line does not shift the
    // picture in time.
    shown[series] = isShown;
    Rebuild();
}

// Names appear in the hover box and the description but not in the picture, so no rebuild is
// needed.
void THistoryPlot::SetNames(const std::array<QString, HistorySeriesCount>& newNames) {
    names = newNames;
    UpdateReadout();
    UpdateDescription();
    update();
}

// The one place that moves the end of the range; resizing or toggling a line reuses the mapping
// taken here.
void THistoryPlot::Refresh() {
    wallClock = TWallClockMapping::Now(clock);
    Rebuild();
}

void THistoryPlot::Rebuild() {
    const qreal ratio = devicePixelRatioF();
    // The range ends just after the present moment, so that a sample taken now is in it.
    const int64_t to = wallClock.monotonicMs + 1;
    BuildEnvelope(ring, to - spanMs, to, THistoryPlotLayout::Columns(size(), ratio), envelope);
    RenderHistoryPlot({size(), ratio, &envelope, shown, wallClock}, picture);
    // Remembered so that paintEvent can tell when the picture no longer fits the widget or its
    // screen.
    pictureSize = size();
    pictureRatio = ratio;
    // After BuildEnvelope, because a resting pointer now stands for another time in the new range.
    UpdateReadout();
    UpdateDescription();
    update();
}

void THistoryPlot::UpdateReadout() {
    if (!cursorX) {
        readout.reset();
        return;
    }
    const QRect pane = THistoryPlotLayout::For(size()).upper;
    // The half aims at the middle of the pixel. On a pane 580 wide showing 10 minutes, the
    // leftmost pixel gives 0.5 / 580 of 600,000 ms, about 517 ms after the start.
    const double fraction = (*cursorX - pane.left() + 0.5) / pane.width();
    const int64_t t = envelope.fromMs +
                      static_cast<int64_t>(fraction * static_cast<double>(envelope.toMs - envelope.fromMs));
    readout = ReadoutAt(ring, t, shown, wallClock);
}

void THistoryPlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Rebuild();
}

void THistoryPlot::mouseMoveEvent(QMouseEvent* event) {
    const THistoryPlotLayout layout = THistoryPlotLayout::For(size());
    const QPoint at = event->position().toPoint();
    // The space between the panes counts as over the plots, so the cursor does not flicker when
    // the pointer crosses it.
    const bool over = at.x() >= layout.upper.left() && at.x() <= layout.upper.right() &&
                      at.y() >= layout.upper.top() && at.y() <= layout.lower.bottom();
    if (over) {
        cursorX = at.x();
    } else {
        cursorX.reset();
    }
    UpdateReadout();
    // Repaints the stored picture with the new cursor; the envelope is not built again.
    update();
}

void THistoryPlot::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    cursorX.reset();
    readout.reset();
    update();
}

void THistoryPlot::paintEvent(QPaintEvent*) {
    // Exact comparison works because both values were stored from the same calls. Rebuild asks for
    // one more paint, which finds them equal and stops there.
    if (pictureSize != size() || pictureRatio != devicePixelRatioF()) {
        Rebuild(); // moved to a screen of another density
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture);
    PaintCursor(painter);
}

void THistoryPlot::PaintCursor(QPainter& painter) const {
    if (!cursorX || !readout) {
        return;
    }
    const THistoryPlotLayout layout = THistoryPlotLayout::For(size());
    // One line through both panes and the space between; the + 1 takes in the last row.
    painter.fillRect(QRectF(*cursorX, layout.upper.top(), 1, layout.lower.bottom() - layout.upper.top() + 1),
                     CursorColour);

    // The time comes first, then the values in readout order, so line i belongs to values[i - 1].
    // The swatches below rely on this.
    QStringList lines{readout->time};
    if (!readout->hasValues) {
        lines << tr("no data");
    }
    for (const auto& [series, text] : readout->values) {
        lines << QString("%1: %2").arg(names[series], text);
    }
    painter.setFont(LabelFont());
    const QFontMetrics metrics(painter.font());
    constexpr int Swatch = 10;
    constexpr int Padding = 4;
    int textWidth = 0;
    for (const QString& line : lines) {
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    }
    const int lineHeight = metrics.height();
    // Three paddings across: before the swatch, between swatch and text, and after the text.
    const QSize box(textWidth + Swatch + 3 * Padding,
                    lineHeight * static_cast<int>(lines.size()) + 2 * Padding);
    int x = *cursorX + 8;
    // Flips to the other side of the cursor when the box would pass the right edge. With the edge
    // at 627, the cursor at 600 and a box of 120, 608 + 120 is too far, so x becomes 472.
    if (x + box.width() > layout.upper.right()) {
        x = *cursorX - 8 - box.width();
    }
    const QRect frame(QPoint(x, layout.upper.top() + 4), box);
    painter.setPen(FrameColour);
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRect(frame);
    int y = frame.top() + Padding;
    for (int i = 0; i < lines.size(); ++i, y += lineHeight) {
        // The time and the "no data" line have no series and get no swatch, though their text
        // keeps the same indent.
        const bool valueLine = readout->hasValues && i > 0;
        if (valueLine) {
            const int series = readout->values[static_cast<std::size_t>(i - 1)].first;
            painter.fillRect(QRect(frame.left() + Padding, y + (lineHeight - Swatch) / 2, Swatch, Swatch),
                             HistoryColour(series));
        }
        painter.setPen(TextColour);
        painter.drawText(QRect(frame.left() + 2 * Padding + Swatch, y, textWidth, lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    }
}

} // namespace kovarin
