// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/HistoryClock.h"
#include "history/HistoryPlot.h"
#include "history/HistoryRing.h"
#include "services/DesktopServices.h"

#include <QWidget>

#include <array>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QToolButton;
class QVBoxLayout;

namespace kovarin {

// The ranges the window offers, with the names of their buttons.
struct THistoryRange {
    const char* objectName;
    const char* text;
    int64_t spanMs;
};
inline constexpr std::array<THistoryRange, 3> HistoryRanges{{
    {"Range10Min", QT_TRANSLATE_NOOP("kovarin::THistoryWindow", "10 min"), 10 * 60 * 1000},
    {"Range1H", QT_TRANSLATE_NOOP("kovarin::THistoryWindow", "1 h"), 60 * 60 * 1000},
    {"Range24H", QT_TRANSLATE_NOOP("kovarin::THistoryWindow", "24 h"), 24 * 60 * 60 * 1000},
}};

// The "History" window: temperatures and output levels over the chosen range, a legend per plot
// whose entries hide and show their lines, and the CSV export of the range shown.
class THistoryWindow : public QWidget {
    Q_OBJECT
public:
    // The names of sensors 1..8 and channels 1..4, read when the window refreshes.
    using TNames = std::function<std::array<QString, HistorySeriesCount>()>;
    // Asks the user where to save; an empty answer cancels.
    using TPathChooser = std::function<QString(QWidget* parent, const QString& suggestedName)>;

    THistoryWindow(const THistoryRing& ring, const IHistoryClock& clock, TNames names, IMessageSink& messages,
                   QWidget* parent = nullptr);

    // Takes in the newest samples and the names. Called once a second while the window is shown.
    void Refresh();

    void SetPathChooser(TPathChooser chooser) { pathChooser = std::move(chooser); }
    THistoryPlot& Plot() { return *plot; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLegend(QVBoxLayout& column, int firstSeries, int lastSeries, const QString& heading);
    void SelectRange(int index);
    void ToggleSeries(int series, bool shown);
    void SaveAsCsv();
    void ShowNames(const std::array<QString, HistorySeriesCount>& names);
    void NameLegendEntry(int series);

    const THistoryRing& ring;
    const IHistoryClock& clock;
    TNames names;
    IMessageSink& messages;
    TPathChooser pathChooser;

    THistoryPlot* plot = nullptr;
    QButtonGroup* rangeButtons = nullptr;
    std::array<QToolButton*, HistorySeriesCount> legend{};
};

} // namespace kovarin
