// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/Envelope.h"
#include "history/HistoryClock.h"
#include "history/HistoryRing.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace kovarin {

// Eight colours that stay apart for the common forms of colour blindness (Okabe and Ito): sensor k
// is drawn in colour k, channel c in colour c of the same list.
QColor HistoryColour(int series);

// Where the two plots stand inside a widget of a given size, in logical pixels: temperatures above,
// output levels below, the time axis under both, the value labels to the left.
struct THistoryPlotLayout {
    static constexpr int LeftMargin = 48;
    static constexpr int RightMargin = 12;
    static constexpr int TopMargin = 8;
    static constexpr int PaneGap = 16;
    static constexpr int BottomMargin = 22;

    QRect upper; // temperatures
    QRect lower; // output levels

    static THistoryPlotLayout For(QSize size);
    // Device pixel columns across the plots: one envelope column each.
    static int Columns(QSize size, qreal devicePixelRatio);
};

// The temperature scale: whole tens of degrees that take in every visible value with room to spare.
struct TTemperatureScale {
    float low = 20;
    float high = 50;
    static TTemperatureScale For(const THistoryEnvelope& envelope,
                                 const std::array<bool, HistorySeriesCount>& shown);
};

// Everything one picture of the plots is made of.
struct THistoryScene {
    QSize size; // logical pixels
    qreal devicePixelRatio = 1;
    const THistoryEnvelope* envelope = nullptr; // built with THistoryPlotLayout::Columns columns
    std::array<bool, HistorySeriesCount> shown{};
    TWallClockMapping wallClock; // for the time labels only
};

// The plots as an image of size × devicePixelRatio pixels that carries the ratio. Lines are drawn
// column by column at device resolution, one logical pixel thick. Pure: the same scene always
// gives the same pixels.
QImage RenderHistoryPlot(const THistoryScene& scene);

// Paints one scene after another into a picture of its own, with the same pixels as
// RenderHistoryPlot, and keeps what the next scene mostly shares: the background (panes, grid,
// labels, frames) while the size, the scales and the time labels stay, and the local times of the
// ticks. Each picture then costs the lines and the rows the last picture's lines covered.
class THistoryPlotRenderer {
public:
    THistoryPlotRenderer();
    const QImage& Render(const THistoryScene& scene);
    const QImage& Picture() const { return picture; }

    // The rows top .. bottom - 1 that a line covers in one envelope column.
    struct TSpan {
        int top = 0;
        int bottom = 0;
    };
    // A tick of the time axis: its grid column in device pixels and its label in logical ones.
    struct TTimeTick {
        int column;
        double labelLeft;
        int labelWidth;
        QString label;
        bool operator==(const TTimeTick&) const = default;
    };

private:
    // What the picture's background is painted from, apart from the time axis.
    struct TBaseKey {
        QSize size;
        qreal ratio = 0;
        float low = 0;
        float high = 0;
        bool operator==(const TBaseKey&) const = default;
    };
    struct TTickTime {
        int64_t wall;
        QString label;
        int labelWidth;
    };

    void TimeTicks(const THistoryScene& scene, const THistoryPlotLayout& layout,
                   std::vector<TTimeTick>& ticks);
    void PaintBase(const THistoryPlotLayout& layout, qreal ratio, const TTemperatureScale& temperatures);
    void PaintTimeLabels(const THistoryPlotLayout& layout, qreal ratio, const std::vector<TTimeTick>& ticks);
    void KeepPaneRows(const THistoryPlotLayout& layout, qreal ratio);
    // Puts the time grid's columns into the panes' rows and the picture: all of the panes, or only
    // the columns that differ from the last grid's.
    void SetTimeGrid(const std::vector<int>& columns, qreal ratio, bool wholePanes);
    void DrawLines(const THistoryScene& scene, const THistoryPlotLayout& layout,
                   const TTemperatureScale& temperatureScale);

    QFont labelFont;
    QImage picture;
    TBaseKey baseKey;                     // what the picture's background was painted from
    QImage labelStrip;                    // the rows under the time labels, before them
    std::vector<TTimeTick> labelledTicks; // the labels the picture has
    std::vector<int> timeGridColumns;     // and the time grid's columns
    // A pane's rows without the lines: the different ones, and which of them each row is.
    struct TPaneRows {
        QRect clip;                                   // device pixels
        std::vector<std::vector<QRgb>> plainPatterns; // without the time grid
        std::vector<std::vector<QRgb>> patterns;      // with it
        std::vector<std::size_t> patternOfRow;
    };
    std::array<TPaneRows, 2> panes;               // temperatures, output levels
    std::vector<std::vector<TSpan>> lineSpans;    // per series, per envelope column
    std::vector<std::pair<int, int>> dirtyRows;   // per block of columns and pane: rows the lines covered
    std::map<int64_t, TTickTime> tickTimes;       // by the tick's local time
    std::pair<int64_t, int64_t> tickTimesOffsets; // the offsets from UTC at both ends they were found for
};

// The values under the hover cursor: the sample nearest to timeMs, when it is close enough to count.
struct THistoryReadout {
    int64_t timeMs = 0;
    QString time; // local wall-clock time, "hh:mm:ss"
    bool hasValues = false;
    std::vector<std::pair<int, QString>> values; // (series, text) for each shown series
};
THistoryReadout ReadoutAt(const THistoryRing& ring, int64_t timeMs,
                          const std::array<bool, HistorySeriesCount>& shown,
                          const TWallClockMapping& wallClock);

// The plots in words, for a screen reader: the range and the latest value of each shown line with
// data in the envelope ("CPU: 31.5 to 42.0 °C, latest 40.5 °C"). Lines without a name are called
// by their sensor's or channel's number.
QString DescribeHistory(const THistoryEnvelope& envelope, const std::array<bool, HistorySeriesCount>& shown,
                        const std::array<QString, HistorySeriesCount>& names);

// The plot widget: the last `span` of the ring up to now, redrawn by Refresh, with a hover cursor.
class THistoryPlot : public QWidget {
    Q_OBJECT
public:
    THistoryPlot(const THistoryRing& ring, const IHistoryClock& clock, QWidget* parent = nullptr);

    void SetSpan(int64_t spanMs);
    int64_t Span() const { return spanMs; }
    void SetSeriesShown(int series, bool shown);
    bool SeriesShown(int series) const { return shown[series]; }
    void SetNames(const std::array<QString, HistorySeriesCount>& names);

    // Takes the ring's newest samples into the picture: the range now ends at the present moment.
    void Refresh();

    const THistoryEnvelope& Envelope() const { return envelope; }
    const QImage& Picture() const { return renderer.Picture(); }
    // The cursor's readout while the pointer is over the plots.
    const std::optional<THistoryReadout>& Readout() const { return readout; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Rebuild();
    void UpdateReadout();
    void UpdateDescription();
    void PaintCursor(QPainter& painter) const;

    const THistoryRing& ring;
    const IHistoryClock& clock;
    int64_t spanMs = 10 * 60 * 1000;
    std::array<bool, HistorySeriesCount> shown{};
    std::array<QString, HistorySeriesCount> names;

    THistoryEnvelope envelope;
    uint64_t envelopeRevision = 0; // the ring's revision the envelope was built from
    bool envelopeBuilt = false;
    TWallClockMapping wallClock;
    THistoryPlotRenderer renderer;
    QSize pictureSize; // what the picture was painted for
    qreal pictureRatio = 0;
    std::optional<int> cursorX; // logical x of the pointer over the plots
    std::optional<THistoryReadout> readout;
};

} // namespace kovarin
