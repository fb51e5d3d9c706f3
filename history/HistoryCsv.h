// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/HistoryClock.h"
#include "history/HistoryRing.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace kovarin {

// One field of a CSV line: quoted, with its quotes doubled, when it holds a comma, a quote or a
// line break; as it is otherwise.
QString CsvField(const QString& text);

// The samples of `range` as CSV in UTF-8: a header row "Time" and the twelve names, then one row
// per sample: the local wall-clock time in ISO 8601 with its offset from UTC, the temperatures with
// one decimal and the output levels in whole percent. A gap's row has the time and empty fields.
// Rows end in CR LF.
QByteArray HistoryCsv(const THistoryRing& ring, THistoryRing::TIndexRange range,
                      const std::array<QString, HistorySeriesCount>& names,
                      const TWallClockMapping& wallClock);

// The local time of a wall-clock instant in ISO 8601 with seconds and the offset from UTC,
// "2024-03-10T14:32:05+01:00".
QString IsoLocalTime(int64_t wallMs);

// Writes `bytes` as the whole file at `path`, or leaves no trace: the data goes to a temporary file
// beside it that replaces the target only once it is complete, so a full disk or a refused write
// never leaves a partial file, and an existing file stays as it was. Returns the reason of a
// failure, or an empty string.
QString WriteWholeFile(const QString& path, const QByteArray& bytes);

} // namespace kovarin
