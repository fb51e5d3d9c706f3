// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryWindow.h"

#include "history/HistoryCsv.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace kovarin {

namespace {

// Shows the recorded history as a plot with a legend and exports the range on view. The
// constructor builds the widgets and wires them up, but names arrive only with the first refresh,
// when the window is shown. The plot's span is the one record of the chosen range: the range
// buttons set it and the export reads it back. Ring, clock and message sink are held by reference,
// so they must outlive the window.
constexpr int DefaultRange = 1; // one hour

// A legend entry's mark: a filled square while its line is shown, an empty one while hidden.
QIcon LegendMark(const QColor& colour, bool shown) {
    QIcon icon;
    for (const int size : {12, 24, 36}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // The stroke is centred on the rectangle's edge, so insetting by half a pen keeps it
        // whole: at size 12 the pen is 2 and the rectangle runs from 1 to 11, its outline reaching
        // exactly 0 and 12.
        const qreal pen = size / 6.0;
        painter.setPen(QPen(colour, pen));
        painter.setBrush(shown ? QBrush(colour) : QBrush(Qt::NoBrush));
        painter.drawRect(QRectF(pen / 2, pen / 2, size - pen, size - pen));
        // Painting must be finished before the icon takes its copy of the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Where the file dialog starts: the user's documents folder, or the home folder when there is none.
// Never the current directory, which for a program started from a terminal is wherever that was.
QString StartFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

QString DefaultPathChooser(QWidget* parent, const QString& suggestedName) {
    // A cancelled dialog returns an empty string, which SaveAsCsv takes as the wish to stop.
    return QFileDialog::getSaveFileName(
        parent, QCoreApplication::translate("kovarin::THistoryWindow", "Save as CSV"),
        QDir(StartFolder()).filePath(suggestedName),
        QCoreApplication::translate("kovarin::THistoryWindow", "CSV files (*.csv);;All files (*)"));
}

} // namespace

THistoryWindow::THistoryWindow(const THistoryRing& ring, const IHistoryClock& clock, TNames names,
                               IMessageSink& messages, QWidget* parent)
    : QWidget(parent, Qt::Window), ring(ring), clock(clock), names(std::move(names)), messages(messages),
      pathChooser(DefaultPathChooser) {
    setObjectName("HistoryForm");
    setWindowTitle(tr("History"));
    resize(1000, 560);

    auto* top = new QHBoxLayout;
    rangeButtons = new QButtonGroup(this);
    rangeButtons->setExclusive(true);
    for (int r = 0; r < static_cast<int>(HistoryRanges.size()); ++r) {
        auto* button = new QPushButton(tr(HistoryRanges[r].text), this);
        button->setAccessibleDescription(tr("Shows the last %1").arg(tr(HistoryRanges[r].text)));
        button->setObjectName(HistoryRanges[r].objectName);
        button->setCheckable(true);
        // The button's id is its index in HistoryRanges, which idClicked passes on to SelectRange.
        rangeButtons->addButton(button, r);
        top->addWidget(button);
    }
    top->addStretch();
    auto* save = new QPushButton(tr("Save as CSV…"), this);
    save->setObjectName("SaveCsv");
    top->addWidget(save);

    plot = new THistoryPlot(ring, clock, this);
    auto* legendColumn = new QVBoxLayout;
    BuildLegend(*legendColumn, 0, SensorCount, tr("Temperatures"));
    legendColumn->addSpacing(12);
    BuildLegend(*legendColumn, SensorCount, HistorySeriesCount, tr("Output levels"));
    legendColumn->addStretch();

    auto* middle = new QHBoxLayout;
    middle->addWidget(plot, 1);
    middle->addLayout(legendColumn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);

    connect(rangeButtons, &QButtonGroup::idClicked, this, &THistoryWindow::SelectRange);
    connect(save, &QPushButton::clicked, this, &THistoryWindow::SaveAsCsv);
    // Checking a button in code does not emit idClicked, so the span has to be set separately on
    // the next line.
    rangeButtons->button(DefaultRange)->setChecked(true);
    plot->SetSpan(HistoryRanges[DefaultRange].spanMs);
}

// Covers the half-open span from firstSeries to lastSeries; object names count from 1 within each
// kind, so series 8 becomes ChannelLegend1.
void THistoryWindow::BuildLegend(QVBoxLayout& column, int firstSeries, int lastSeries,
                                 const QString& heading) {
    column.addWidget(new QLabel(heading, this));
    for (int s = firstSeries; s < lastSeries; ++s) {
        auto* entry = new QToolButton(this);
        entry->setObjectName(IsTemperatureSeries(s) ? QString("SensorLegend%1").arg(s + 1)
                                                    : QString("ChannelLegend%1").arg(s - SensorCount + 1));
        entry->setCheckable(true);
        // Checked before the signal is connected, so ToggleSeries does not run while legend[s] is
        // still null.
        entry->setChecked(true);
        entry->setAutoRaise(true);
        entry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        entry->setIcon(LegendMark(HistoryColour(s), true));
        entry->setToolTip(tr("Click to hide or show this line"));
        connect(entry, &QToolButton::toggled, this, [this, s](bool shown) { ToggleSeries(s, shown); });
        column.addWidget(entry);
        legend[s] = entry;
        // Needed although the text is still empty: ShowNames skips entries whose text is
        // unchanged, so one whose name stays empty would otherwise never get an accessible name.
        NameLegendEntry(s);
    }
}

// A legend entry is named by its number and the name it shows, which may be empty or the same as
// another's: "Sensor 3 (GPU) line".
void THistoryWindow::NameLegendEntry(int series) {
    const QString name = legend[series]->text();
    const bool sensor = IsTemperatureSeries(series);
    const int number = sensor ? series + 1 : series - SensorCount + 1;
    // The number goes in before the name, so a name that itself contains a marker such as %1 is
    // not filled in again.
    const QString line =
        name.isEmpty()
            ? (sensor ? tr("Sensor %1 line") : tr("Channel %1 line")).arg(number)
            : (sensor ? tr("Sensor %1 (%2) line") : tr("Channel %1 (%2) line")).arg(number).arg(name);
    legend[series]->setAccessibleName(line);
}

void THistoryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Refresh(); // whatever happened while the window was closed
}

void THistoryWindow::Refresh() {
    // Fetched once, so that legend and plot show the same set of names.
    const auto current = names();
    ShowNames(current);
    plot->SetNames(current);
    plot->Refresh();
}

void THistoryWindow::ShowNames(const std::array<QString, HistorySeriesCount>& current) {
    for (int s = 0; s < HistorySeriesCount; ++s) {
        // This runs on every refresh, so only an entry whose name changed is given new text and a
        // new accessible name.
        if (legend[s]->text() != current[s]) {
            legend[s]->setText(current[s]);
            NameLegendEntry(s);
        }
    }
}

void THistoryWindow::SelectRange(int index) {
    if (index >= 0 && index < static_cast<int>(HistoryRanges.size())) {
        plot->SetSpan(HistoryRanges[index].spanMs);
    }
}

void THistoryWindow::ToggleSeries(int series, bool shown) {
    // The mark is redrawn here because the icon is a fixed picture that does not follow the
    // button's checked state.
    legend[series]->setIcon(LegendMark(HistoryColour(series), shown));
    plot->SetSeriesShown(series, shown);
}

void THistoryWindow::SaveAsCsv() {
    // The range as it stands when the button is pressed; the file dialog may stay open a while.
    const TWallClockMapping wallClock = TWallClockMapping::Now(clock);
    // Range leaves out its end, so one millisecond is added to keep a sample taken right now. With
    // now at 5,000,000 and a span of 3,600,000, the range runs from 1,400,001 up to but not
    // including 5,000,001.
    const int64_t to = wallClock.monotonicMs + 1;
    const THistoryRing::TIndexRange range = ring.Range(to - plot->Span(), to);
    // The bytes are made before the dialog opens: its event loop lets new samples in, and once the
    // ring is full each one shifts the indices that the range holds.
    const QByteArray bytes = HistoryCsv(ring, range, names(), wallClock);

    const QString suggested = QDateTime::fromMSecsSinceEpoch(wallClock.wallMs)
                                  .toLocalTime()
                                  .toString("'kovarin-history-'yyyyMMdd-HHmmss'.csv'");
    const QString path = pathChooser(this, suggested);
    if (path.isEmpty()) {
        return;
    }
    const QString failure = WriteWholeFile(path, bytes);
    // An empty string means the file was written. Both texts are put into the message in one call,
    // so a percent sign in the path is not mistaken for a marker.
    if (!failure.isEmpty()) {
        messages.ShowError(tr("History"),
                           tr("Unable to write %1: %2\nNothing was saved.").arg(path, failure));
    }
}

} // namespace kovarin
