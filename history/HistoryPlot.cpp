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
#include <cstring>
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

    // Fills columns x .. x + width - 1, rows y0 .. y1 - 1, inside `clip`; returns the rows filled.
    std::pair<int, int> Fill(const QRect& clip, int x, int width, int y0, int y1, QRgb colour) const {
        const int left = std::max(x, clip.left());
        const int right = std::min(x + width, clip.right() + 1);
        const int top = std::max(y0, clip.top());
        const int bottom = std::min(y1, clip.bottom() + 1);
        if (left >= right || top >= bottom) {
            return {0, 0};
        }
        QRgb* pixel = bits + static_cast<std::ptrdiff_t>(top) * stride + left;
        // Lines are one or two device pixels wide at the common densities.
        if (right - left == 1) {
            for (int y = top; y < bottom; ++y, pixel += stride) {
                pixel[0] = colour;
            }
            return {top, bottom};
        }
        if (right - left == 2) {
            for (int y = top; y < bottom; ++y, pixel += stride) {
                pixel[0] = colour;
                pixel[1] = colour;
            }
            return {top, bottom};
        }
        for (int y = top; y < bottom; ++y, pixel += stride) {
            for (int k = 0; k < right - left; ++k) {
                pixel[k] = colour;
            }
        }
        return {top, bottom};
    }

    // Sets `width` pixels of row y from x on.
    void Put(int x, int y, const QRgb* from, int width) const {
        std::memcpy(bits + static_cast<std::ptrdiff_t>(y) * stride + x, from,
                    static_cast<std::size_t>(width) * sizeof(QRgb));
    }

private:
    // Borrowed from the image, and invalid as soon as the image gets new memory.
    QRgb* bits;
    int stride;
};

// The device rows one line covers in each envelope column: the span of its samples and the stretch
// of the straight line that joins it to the previous present column. Rows top .. bottom - 1,
// before clipping to the pane; an empty span where the line has nothing.
void SeriesSpans(const THistoryEnvelope& envelope, int series, const QRect& pane, const TValueScale& scale,
                 qreal ratio, std::vector<THistoryPlotRenderer::TSpan>& spans) {
    const int thickness = LineThickness(ratio);
    // DeviceY as a straight line y = offset - slope × value, shifted so that a row is the floor.
    const double slope = pane.height() * ratio / (scale.high - scale.low);
    const double offset = DeviceY(0, scale, pane, ratio) - thickness / 2.0 + 0.5;
    const auto row = [&](float value, bool upper) {
        // std::floor, without the call: rows lie far inside the range of int.
        const double exact = offset - slope * value;
        const int truncated = static_cast<int>(exact);
        return truncated - (exact < truncated ? 1 : 0) + (upper ? 0 : thickness);
    };
    const auto fill = [&](int column, float low, float high) {
        spans[static_cast<std::size_t>(column)] = {row(high, true), row(low, false)};
    };
    const int columns = static_cast<int>(envelope.columns.size());
    spans.assign(static_cast<std::size_t>(columns), {});
    int previous = -1;
    for (int c = 0; c < columns; ++c) {
        const TEnvelopeColumn& column = envelope.columns[c];
        if (!column.present) {
            continue;
        }
        float low = column.min[series];
        float high = column.max[series];
        if (column.joinsPrevious && previous >= 0) {
            const float from = envelope.columns[previous].last[series];
            const float to = column.first[series];
            const int steps = c - previous;
            // The columns in between, each with its stretch of the joining line.
            for (int x = previous + 1; x < c; ++x) {
                const float a = from + (to - from) * static_cast<float>(x - 1 - previous) / steps;
                const float b = from + (to - from) * static_cast<float>(x - previous) / steps;
                fill(x, std::min(a, b), std::max(a, b));
            }
            // This column's own stretch starts where the last one ended.
            const float a = from + (to - from) * static_cast<float>(steps - 1) / steps;
            low = std::min({low, a, to});
            high = std::max({high, a, to});
        }
        fill(c, low, high);
        previous = c;
    }
}

void DrawTimeLabels(QPainter& painter, const std::vector<THistoryPlotRenderer::TTimeTick>& ticks,
                    const THistoryPlotLayout& layout, qreal ratio) {
    painter.setFont(LabelFont());
    for (const THistoryPlotRenderer::TTimeTick& tick : ticks) {
        painter.save();
        painter.scale(ratio, ratio);
        painter.setPen(TextColour);
        painter.drawText(QRectF(tick.labelLeft, layout.lower.bottom() + 4, tick.labelWidth, 16),
                         Qt::AlignHCenter | Qt::AlignTop, tick.label);
        painter.restore();
    }
}

// The device rows below the lower pane's frame, where the time labels stand and nothing else changes
// with them.
int LabelStripTop(const THistoryPlotLayout& layout, qreal ratio) {
    return DeviceRect(layout.lower, ratio).bottom() + 1 + LineThickness(ratio);
}

// Columns of device pixels drawn together: the rows of both panes over this many columns stay in the
// processor's cache while each line is drawn into them in turn.
constexpr int BlockWidth = 64;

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

QImage RenderHistoryPlot(const THistoryScene& scene) {
    THistoryPlotRenderer renderer;
    return renderer.Render(scene);
}

THistoryPlotRenderer::THistoryPlotRenderer() {
    // The time labels are measured with the font as a painter on an image sets it.
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter painter(&probe);
    painter.setFont(LabelFont());
    labelFont = painter.font();
}

const QImage& THistoryPlotRenderer::Render(const THistoryScene& requested) {
    THistoryScene scene = requested;
    if (!std::isfinite(scene.devicePixelRatio) || scene.devicePixelRatio <= 0) {
        scene.devicePixelRatio = 1;
    }
    const qreal ratio = scene.devicePixelRatio;
    const QSize deviceSize(static_cast<int>(std::ceil(scene.size.width() * ratio)),
                           static_cast<int>(std::ceil(scene.size.height() * ratio)));
    const THistoryPlotLayout layout = THistoryPlotLayout::For(scene.size);
    const TTemperatureScale temperatureScale = TTemperatureScale::For(*scene.envelope, scene.shown);
    std::vector<TTimeTick> ticks;
    TimeTicks(scene, layout, ticks);
    const TBaseKey wanted{scene.size, ratio, temperatureScale.low, temperatureScale.high};
    std::vector<int> gridColumns;
    for (const TTimeTick& tick : ticks) {
        gridColumns.push_back(tick.column);
    }

    if (picture.size() != deviceSize || picture.format() != QImage::Format_RGB32) {
        picture = QImage(deviceSize, QImage::Format_RGB32);
        baseKey = {};
    }
    picture.setDevicePixelRatio(1); // painted in device pixels; the ratio is set again at the end
    const int stripTop = LabelStripTop(layout, ratio);
    if (!(wanted == baseKey)) {
        PaintBase(layout, ratio, temperatureScale);
        baseKey = wanted;
        KeepPaneRows(layout, ratio);
        SetTimeGrid(gridColumns, ratio, true);
        labelStrip = picture.copy(0, stripTop, deviceSize.width(), deviceSize.height() - stripTop);
        PaintTimeLabels(layout, ratio, ticks);
        dirtyRows.assign(dirtyRows.size(), {0, 0});
    } else {
        if (gridColumns != timeGridColumns) {
            // One of the ticks has moved on by a pixel, as one does every few seconds.
            SetTimeGrid(gridColumns, ratio, false);
        }
        if (ticks != labelledTicks) {
            // The labels move by a fraction of a pixel each second: only their strip is painted again.
            for (int y = stripTop; y < deviceSize.height(); ++y) {
                std::memcpy(picture.scanLine(y), labelStrip.constScanLine(y - stripTop),
                            static_cast<std::size_t>(deviceSize.width()) * sizeof(QRgb));
            }
            PaintTimeLabels(layout, ratio, ticks);
        }
    }
    DrawLines(scene, layout, temperatureScale);
    picture.setDevicePixelRatio(ratio);
    return picture;
}

void THistoryPlotRenderer::PaintBase(const THistoryPlotLayout& layout, qreal ratio,
                                     const TTemperatureScale& temperatures) {
    picture.fill(Background);
    // Lines and fills are placed on device pixels; only the text goes through a scaled painter.
    QPainter painter(&picture);
    painter.setFont(LabelFont());
    DrawPaneDecor(painter, layout.upper, TemperatureScale(temperatures), ratio);
    DrawPaneDecor(painter, layout.lower, LevelScale(), ratio);
    // The time grid and the lines stay inside the panes and the time labels below the frames, so
    // the frames can be painted first.
    DrawFrame(painter, layout.upper, ratio);
    DrawFrame(painter, layout.lower, ratio);
}

void THistoryPlotRenderer::PaintTimeLabels(const THistoryPlotLayout& layout, qreal ratio,
                                           const std::vector<TTimeTick>& ticks) {
    QPainter painter(&picture);
    const int stripTop = LabelStripTop(layout, ratio);
    painter.setClipRect(QRect(0, stripTop, picture.width(), picture.height() - stripTop));
    DrawTimeLabels(painter, ticks, layout, ratio);
    labelledTicks = ticks;
}

void THistoryPlotRenderer::KeepPaneRows(const THistoryPlotLayout& layout, qreal ratio) {
    // Inside a pane there is no text: each row is the background or a grid row. The few different
    // rows are kept, and which of them each row is; the time grid's columns go over them.
    const std::array<QRect, 2> rects{DeviceRect(layout.upper, ratio), DeviceRect(layout.lower, ratio)};
    for (std::size_t p = 0; p < panes.size(); ++p) {
        TPaneRows& pane = panes[p];
        pane.clip = rects[p].intersected(picture.rect());
        pane.plainPatterns.clear();
        pane.patternOfRow.assign(static_cast<std::size_t>(std::max(0, pane.clip.height())), 0);
        const auto width = static_cast<std::size_t>(std::max(0, pane.clip.width()));
        for (int y = pane.clip.top(); y <= pane.clip.bottom(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y)) + pane.clip.left();
            std::size_t k = 0;
            while (k < pane.plainPatterns.size() &&
                   std::memcmp(pane.plainPatterns[k].data(), row, width * sizeof(QRgb)) != 0) {
                ++k;
            }
            if (k == pane.plainPatterns.size()) {
                pane.plainPatterns.emplace_back(row, row + width);
            }
            pane.patternOfRow[static_cast<std::size_t>(y - pane.clip.top())] = k;
        }
    }
}

void THistoryPlotRenderer::SetTimeGrid(const std::vector<int>& columns, qreal ratio, bool wholePanes) {
    const int thickness = LineThickness(ratio);
    const auto paneColumns = [&](const TPaneRows& pane, const std::vector<int>& at) {
        std::vector<int> inside;
        for (const int column : at) {
            for (int x = std::max(column, pane.clip.left());
                 x < std::min(column + thickness, pane.clip.right() + 1); ++x) {
                inside.push_back(x - pane.clip.left());
            }
        }
        return inside;
    };
    const TPixelWriter pixels(picture);
    for (TPaneRows& pane : panes) {
        // The grid's columns as a fill of their own over the plain rows, as they are painted.
        const std::vector<int> added = paneColumns(pane, columns);
        pane.patterns = pane.plainPatterns;
        for (std::vector<QRgb>& pattern : pane.patterns) {
            for (const int x : added) {
                pattern[static_cast<std::size_t>(x)] = GridColour.rgb();
            }
        }
        std::vector<int> changed = added;
        if (!wholePanes) {
            const std::vector<int> removed = paneColumns(pane, timeGridColumns);
            changed.insert(changed.end(), removed.begin(), removed.end());
        }
        for (int y = pane.clip.top(); y <= pane.clip.bottom(); ++y) {
            const std::vector<QRgb>& row =
                pane.patterns[pane.patternOfRow[static_cast<std::size_t>(y - pane.clip.top())]];
            if (wholePanes) {
                pixels.Put(pane.clip.left(), y, row.data(), pane.clip.width());
                continue;
            }
            for (const int x : changed) {
                pixels.Put(pane.clip.left() + x, y, row.data() + x, 1);
            }
        }
    }
    timeGridColumns = columns;
}

void THistoryPlotRenderer::TimeTicks(const THistoryScene& scene, const THistoryPlotLayout& layout,
                                     std::vector<TTimeTick>& ticks) {
    const THistoryEnvelope& envelope = *scene.envelope;
    const int64_t span = envelope.toMs - envelope.fromMs;
    if (span <= 0) {
        return;
    }
    const int width = layout.upper.width();
    int64_t step = TimeSteps.back();
    for (const int64_t candidate : TimeSteps) {
        if (static_cast<double>(candidate) / span * width >= MinLabelSpacing) {
            step = candidate;
            break;
        }
    }
    // Ticks on round local times: the offset from UTC is taken at each tick, so a change of daylight
    // saving inside the range only moves the labels.
    const int64_t fromWall = scene.wallClock.WallOf(envelope.fromMs);
    const int64_t toWall = scene.wallClock.WallOf(envelope.toMs);
    const auto offsetAt = [](int64_t wall) {
        return static_cast<int64_t>(QDateTime::fromMSecsSinceEpoch(wall).toLocalTime().offsetFromUtc()) *
               1000;
    };
    const int64_t offsetAtStart = offsetAt(fromWall);
    // The local times of the ticks are kept from one picture to the next while the offsets at both
    // ends of the range stay: asking the C library for each costs a look at the time zone file. A
    // change of time zone changes one of them (unless both zones agree at both ends, and then also
    // in between for all practical purposes).
    const std::pair<int64_t, int64_t> offsets{offsetAtStart, offsetAt(toWall)};
    if (offsets != tickTimesOffsets || tickTimes.size() > 256) {
        tickTimes.clear();
        tickTimesOffsets = offsets;
    }
    const auto timeOfTick = [&](int64_t local) -> const TTickTime& {
        auto known = tickTimes.find(local);
        if (known == tickTimes.end()) {
            const int64_t wall = local - offsetAt(local - offsetAtStart);
            const QString label = LocalTime(wall, "hh:mm");
            known = tickTimes
                        .emplace(local,
                                 TTickTime{wall, label, QFontMetrics(labelFont).horizontalAdvance(label) + 2})
                        .first;
        }
        return known->second;
    };
    const int64_t fromLocal = fromWall + offsetAtStart;
    const int64_t firstTick = (fromLocal / step + (fromLocal % step > 0 ? 1 : 0)) * step;

    const qreal ratio = scene.devicePixelRatio;
    const int thickness = LineThickness(ratio);
    for (int64_t tickLocal = firstTick; timeOfTick(tickLocal).wall <= toWall; tickLocal += step) {
        const TTickTime& time = timeOfTick(tickLocal);
        const int64_t t = scene.wallClock.MonotonicOf(time.wall);
        const double x = layout.upper.left() + static_cast<double>(t - envelope.fromMs) / span * width;
        if (x < layout.upper.left() || x > layout.upper.left() + width) {
            continue;
        }
        const int column = static_cast<int>(std::floor(x * ratio - thickness / 2.0 + 0.5));
        // Centred under its tick, but kept inside the widget at both ends.
        const double labelLeft = std::clamp(x - time.labelWidth / 2.0, 0.0,
                                            static_cast<double>(scene.size.width() - time.labelWidth));
        ticks.push_back({column, labelLeft, time.labelWidth, time.label});
    }
}

void THistoryPlotRenderer::DrawLines(const THistoryScene& scene, const THistoryPlotLayout& layout,
                                     const TTemperatureScale& temperatureScale) {
    const TValueScale temperatures = TemperatureScale(temperatureScale);
    const qreal ratio = scene.devicePixelRatio;
    const int thickness = LineThickness(ratio);
    const int half = (thickness - 1) / 2; // a line's columns start this far left of its own
    const TValueScale levels = LevelScale();
    std::array<std::vector<int>, 2> paneSeries; // the shown lines of each pane, in order
    lineSpans.resize(HistorySeriesCount);
    for (int s = 0; s < HistorySeriesCount; ++s) {
        if (scene.shown[s]) {
            const bool temperature = IsTemperatureSeries(s);
            SeriesSpans(*scene.envelope, s, temperature ? layout.upper : layout.lower,
                        temperature ? temperatures : levels, ratio, lineSpans[static_cast<std::size_t>(s)]);
            paneSeries[temperature ? 0 : 1].push_back(s);
        }
    }

    // Block by block, each pane gets back the background where the last picture had lines, and
    // then this picture's lines in order, so that a later line covers an earlier one as before.
    const int columns = static_cast<int>(scene.envelope->columns.size());
    const int imageWidth = picture.width();
    const int blocks = (imageWidth + BlockWidth - 1) / BlockWidth;
    dirtyRows.resize(static_cast<std::size_t>(2 * blocks), {0, 0});
    const std::array<int, 2> lineLeft{DeviceRect(layout.upper, ratio).left(),
                                      DeviceRect(layout.lower, ratio).left()};
    const TPixelWriter pixels(picture);
    for (int b = 0; b < blocks; ++b) {
        const int blockLeft = b * BlockWidth;
        const int blockRight = std::min(blockLeft + BlockWidth, imageWidth);
        for (std::size_t p = 0; p < panes.size(); ++p) {
            const TPaneRows& pane = panes[p];
            const QRect clip =
                pane.clip.intersected(QRect(blockLeft, 0, blockRight - blockLeft, picture.height()));
            std::pair<int, int>& dirty = dirtyRows[static_cast<std::size_t>(2 * b) + p];
            if (clip.isEmpty()) {
                continue;
            }
            for (int y = dirty.first; y < dirty.second; ++y) {
                const std::vector<QRgb>& row =
                    pane.patterns[pane.patternOfRow[static_cast<std::size_t>(y - pane.clip.top())]];
                pixels.Put(clip.left(), y, row.data() + (clip.left() - pane.clip.left()), clip.width());
            }
            dirty = {0, 0};
            // The envelope columns whose line reaches into this block.
            const int first = std::max(0, blockLeft - lineLeft[p] + half - thickness + 1);
            const int last = std::min(columns - 1, blockRight - 1 - lineLeft[p] + half);
            for (const int s : paneSeries[p]) {
                const QRgb colour = HistoryColour(s).rgb();
                const std::vector<TSpan>& spans = lineSpans[static_cast<std::size_t>(s)];
                for (int c = first; c <= last; ++c) {
                    const TSpan& span = spans[static_cast<std::size_t>(c)];
                    const auto [top, bottom] =
                        pixels.Fill(clip, lineLeft[p] + c - half, thickness, span.top, span.bottom, colour);
                    if (top < bottom) {
                        dirty = dirty.first < dirty.second
                                    ? std::pair{std::min(dirty.first, top), std::max(dirty.second, bottom)}
                                    : std::pair{top, bottom};
                    }
                }
            }
        }
    }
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
    const int columns = THistoryPlotLayout::Columns(size(), ratio);
    // A legend entry shown or hidden, or a repaint on the same screen, keeps the range: the
    // envelope holds every line and stays as long as no sample has come in since.
    if (!envelopeBuilt || envelope.fromMs != to - spanMs || envelope.toMs != to ||
        envelope.columns.size() != static_cast<std::size_t>(columns) || envelopeRevision != ring.Revision()) {
        BuildEnvelope(ring, to - spanMs, to, columns, envelope);
        envelopeRevision = ring.Revision();
        envelopeBuilt = true;
    }
    renderer.Render({size(), ratio, &envelope, shown, wallClock});
    pictureSize = size();
    pictureRatio = ratio;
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
    if (pictureSize != size() || pictureRatio != devicePixelRatioF()) {
        Rebuild(); // moved to a screen of another density
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), renderer.Picture());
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
