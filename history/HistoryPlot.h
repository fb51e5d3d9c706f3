// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/Envelope.h"
#include "history/HistoryClock.h"
#include "history/HistoryRing.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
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
// The same into `image`, whose memory is used again when it already has the size.
void RenderHistoryPlot(const THistoryScene& scene, QImage& image);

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
    const QImage& Picture() const { return picture; }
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
    TWallClockMapping wallClock;
    QImage picture;
    QSize pictureSize; // what the picture was painted for
    qreal pictureRatio = 0;
    std::optional<int> cursorX; // logical x of the pointer over the plots
    std::optional<THistoryReadout> readout;
};

} // namespace kovarin
