// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryCsv.h"

#include <QDateTime>
#include <QSaveFile>

#include <cstdlib>

namespace kovarin {

// Turns a range of the history ring into CSV and writes finished bytes to a file, all or nothing.
// HistoryCsv passes the names through CsvField for the header, then maps each sample's monotonic
// time to wall time and formats it with IsoLocalTime. WriteWholeFile knows nothing of the format;
// an empty result means success.
QString CsvField(const QString& text) {
    const bool needsQuotes =
        text.contains(',') || text.contains('"') || text.contains('\n') || text.contains('\r');
    if (!needsQuotes) {
        return text;
    }
    QString quoted = text;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

QString IsoLocalTime(int64_t wallMs) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(wallMs).toLocalTime();
    const int offset = local.offsetFromUtc();
    // The sign is written separately, since whole hours would lose it: -1800 s gives 30 minutes
    // and "-00:30".
    const int minutes = std::abs(offset) / 60;
    return local.toString("yyyy-MM-ddTHH:mm:ss") +
           QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

QByteArray HistoryCsv(const THistoryRing& ring, THistoryRing::TIndexRange range,
                      const std::array<QString, HistorySeriesCount>& names,
                      const TWallClockMapping& wallClock) {
    QString text = "Time";
    for (const QString& name : names) {
        text += ',' + CsvField(name);
    }
    text += "\r\n";
    // A range reaching past the ring's end is cut there.
    for (std::size_t i = range.first; i < range.last && i < ring.Size(); ++i) {
        const THistorySample sample = ring.At(i);
        text += IsoLocalTime(wallClock.WallOf(sample.timeMs));
        for (int s = 0; s < HistorySeriesCount; ++s) {
            // The comma comes before the gap test, so a gap's row keeps the same number of fields
            // as the header.
            text += ',';
            if (sample.gap) {
                continue;
            }
            text += IsTemperatureSeries(s) ? QString::asprintf("%0.1f", static_cast<double>(sample.Value(s)))
                                           : QString::number(sample.readings.levels[s - SensorCount]);
        }
        text += "\r\n";
    }
    return text.toUtf8();
}

QString WriteWholeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    if (file.write(bytes) != bytes.size()) {
        // Read the reason first: cancelWriting sets an error text of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) { // the temporary file is removed; the target is untouched
        return file.errorString();
    }
    return {};
}

} // namespace kovarin
