// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/StatusFormat.h"

#include <algorithm>
#include <cmath>

namespace kovarin {

namespace {

// Temperatures with the one decimal that the window shows; locale-independent.
QByteArray Decimal(double value) {
    // Fixed notation with one digit after the point, so 41.26 becomes "41.3". TemperatureCell,
    // JsonNumber and SampleValue catch NaN and the infinities before they call this, because
    // number() would write them as "nan" and "inf".
    return QByteArray::number(value, 'f', 1);
}

// The shorter list decides, so an index below this count is valid in both: eight names with six
// temperatures give six rows.
qsizetype SensorRows(const TStatus& status) {
    return std::min(status.sensorNames.size(), status.temperatures.size());
}

// Counts only the lists that a channel's row cannot do without. The lists for rotation, speed and
// curves are left out on purpose: when one of them is short, the row stays and only that value is
// missing, so each use of them checks its own bounds.
qsizetype ChannelRows(const TStatus& status) {
    return std::min({status.channelNames.size(), status.levels.size(), status.modes.size(),
                     status.activeTemperatures.size()});
}

// Whether channel k's speed is known: the device watches it, and the bus told both.
bool RpmMonitored(const TStatus& status, qsizetype k) {
    // The two size checks come first and guard the index. Callers may read status.rpm[k] without a
    // check of their own once this has returned true.
    return k < status.rpm.size() && k < status.rpmMonitored.size() && status.rpmMonitored[k];
}

// ---- Table --------------------------------------------------------------------------------------

QString Printable(const QString& text) {
    QString shown;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\n':
            shown += QStringLiteral("\\n");
            break;
        case '\r':
            shown += QStringLiteral("\\r");
            break;
        case '\t':
            shown += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                // Two hex digits, filled with a zero: the character 1 becomes "\x01" and the
                // escape character becomes "\x1b".
                shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            } else {
                shown += c;
            }
        }
    }
    return shown;
}

// A reading that is not a finite number shows as a dash, so the column keeps its place in the row.
QString TemperatureCell(double value) {
    return std::isfinite(value) ? QString::fromLatin1(Decimal(value)) : QStringLiteral("-");
}

// Rows of cells, each column as wide as its widest cell; `rightAligned` columns are numbers.
QString Columns(const QList<QStringList>& rows, const QList<bool>& rightAligned) {
    // There is one width per entry of `rightAligned`, and both loops index by cell. A row may
    // therefore have fewer cells than that list, but not more.
    QList<qsizetype> widths(rightAligned.size(), 0);
    for (const QStringList& row : rows) {
        for (qsizetype k = 0; k < row.size(); ++k) {
            // The header is an ordinary first row here, so a column is never narrower than its
            // title.
            widths[k] = std::max(widths[k], row[k].size());
        }
    }
    QString text;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype k = 0; k < row.size(); ++k) {
            if (k > 0) {
                line += QStringLiteral("  ");
            }
            // Justifying pads a short cell and does not cut a long one; the widths from the first
            // pass already fit each cell.
            line += rightAligned[k] ? row[k].rightJustified(widths[k]) : row[k].leftJustified(widths[k]);
        }
        // A left-aligned last column is padded like the others. With the link "connected" (9
        // characters) above a port of 12 characters, the link's line would end in three spaces
        // without this.
        while (line.endsWith(QLatin1Char(' '))) {
            line.chop(1);
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

// ---- JSON ---------------------------------------------------------------------------------------

QByteArray JsonString(const QString& text) {
    // Works on the UTF-8 bytes. Bytes of 0x80 and above belong to longer characters and are copied
    // unchanged, which JSON allows.
    QByteArray out = "\"";
    for (const char byte : text.toUtf8()) {
        // Where char is signed, a byte of a non-ASCII character is negative and would pass the
        // test for control characters below; as unsigned it stays above 0x20.
        const auto c = static_cast<unsigned char>(byte);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00" + QByteArray::number(c, 16).rightJustified(2, '0');
            } else {
                out += byte;
            }
        }
    }
    return out + "\"";
}

QByteArray JsonNumber(double value) {
    // JSON has no spelling for NaN or infinity, so null stands for a reading that is not a number.
    return std::isfinite(value) ? Decimal(value) : QByteArray("null");
}

// A software curve's mixed input, or null without one.
QByteArray JsonCurveInput(const TStatus& status, qsizetype k) {
    // The test for a value above 0 turns both the 0 of a channel without a curve and a NaN into
    // null. The size check before it covers a list that is too short.
    return k < status.curveInputs.size() && status.curveInputs[k] > 0 ? Decimal(status.curveInputs[k])
                                                                      : QByteArray("null");
}

QByteArray JsonCurveState(const TStatus& status, qsizetype k) {
    // Null means that the state was not told, which differs from the text "off" of a channel known
    // to have no curve.
    return k < status.curveStates.size() ? JsonString(status.curveStates[k]) : QByteArray("null");
}

// A flag of the list, or null where the list (from a bus that lacks it) ends early.
QByteArray JsonBool(const QList<bool>& flags, qsizetype k) {
    if (k >= flags.size()) {
        return "null";
    }
    return flags[k] ? "true" : "false";
}

// A fan's speed, or null where the device does not watch it (or the bus does not tell).
QByteArray JsonRpm(const TStatus& status, qsizetype k) {
    if (!RpmMonitored(status, k)) {
        return "null";
    }
    return QByteArray::number(status.rpm[k]);
}

// ---- Prometheus ---------------------------------------------------------------------------------

// Label values escape the backslash, the double quote and the line feed; nothing else.
QByteArray LabelValue(const QString& text) {
    // The three escaped characters are ASCII, and no byte of a longer UTF-8 character equals one
    // of them, so going byte by byte cannot split a name's characters.
    QByteArray out;
    for (const char byte : text.toUtf8()) {
        switch (byte) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += byte;
        }
    }
    return out;
}

// Unlike JSON, the Prometheus format has its own spellings for values that are not finite. The
// sample is kept with them instead of being dropped.
QByteArray SampleValue(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "+Inf" : "-Inf";
    }
    return Decimal(value);
}

// Called once per metric, before its samples. The header is written even when no sample follows.
// `help` goes out unescaped, so it must hold no line feed or backslash.
void Family(QByteArray& out, const char* name, const char* help) {
    out += QByteArray("# HELP ") + name + ' ' + help + '\n';
    out += QByteArray("# TYPE ") + name + " gauge\n";
}

} // namespace

QByteArray FormatTable(const TStatus& status) {
    QString text;
    const QString alarms = status.alarms.isEmpty() ? QStringLiteral("none") : status.alarms.join(' ');
    // Link and port get a Columns call of their own, so a long port path does not widen the tables
    // below.
    text += Columns(
        {{QStringLiteral("Link"), Printable(status.link)}, {QStringLiteral("Port"), Printable(status.port)}},
        {false, false});
    text += QStringLiteral("Alarms  ") + Printable(alarms) + QLatin1Char('\n');

    QList<QStringList> sensors = {
        {QStringLiteral("Sensor"), QStringLiteral("Name"), QStringLiteral("Temperature")}};
    for (qsizetype s = 0; s < SensorRows(status); ++s) {
        sensors.append({QString::number(s + 1), Printable(status.sensorNames[s]),
                        TemperatureCell(status.temperatures[s])});
    }
    text += QLatin1Char('\n') + Columns(sensors, {true, false, true});

    QList<QStringList> channels = {{QStringLiteral("Channel"), QStringLiteral("Name"),
                                    QStringLiteral("Level"), QStringLiteral("Mode"),
                                    QStringLiteral("Temperature"), QStringLiteral("Turning")}};
    for (qsizetype c = 0; c < ChannelRows(status); ++c) {
        // Without a flag for this channel the cell is a dash, so that an unknown state is not read
        // as a fan standing still.
        const QString turning = c < status.rotating.size()
                                    ? (status.rotating[c] ? QStringLiteral("yes") : QStringLiteral("no"))
                                    : QStringLiteral("-");
        channels.append({QString::number(c + 1), Printable(status.channelNames[c]),
                         QString::number(status.levels[c]), Printable(status.modes[c]),
                         TemperatureCell(status.activeTemperatures[c]), turning});
    }
    text += QLatin1Char('\n') + Columns(channels, {true, false, true, false, true, true});
    return text.toUtf8();
}

QByteArray FormatJson(const TStatus& status) {
    QByteArray out =
        "{\"link\":" + JsonString(status.link) + ",\"port\":" + JsonString(status.port) + ",\"sensors\":[";
    for (qsizetype s = 0; s < SensorRows(status); ++s) {
        // The comma goes before each element but the first, so an empty list gives "[]" and none
        // is left trailing.
        if (s > 0) {
            out += ',';
        }
        out += "{\"name\":" + JsonString(status.sensorNames[s]) +
               ",\"temperature\":" + JsonNumber(status.temperatures[s]) + '}';
    }
    out += "],\"channels\":[";
    for (qsizetype c = 0; c < ChannelRows(status); ++c) {
        if (c > 0) {
            out += ',';
        }
        // Each key is written for each channel, so a reader can rely on the shape. Without the
        // optional lists, a channel ends in
        // "rotating":null,"rpm":null,"curve":{"state":null,"input":null}. The last two braces
        // close the curve and then the channel.
        out += "{\"name\":" + JsonString(status.channelNames[c]) +
               ",\"level\":" + QByteArray::number(status.levels[c]) +
               ",\"mode\":" + JsonString(status.modes[c]) +
               ",\"temperature\":" + JsonNumber(status.activeTemperatures[c]) +
               ",\"rotating\":" + JsonBool(status.rotating, c) + ",\"rpm\":" + JsonRpm(status, c) +
               ",\"curve\":{\"state\":" + JsonCurveState(status, c) +
               ",\"input\":" + JsonCurveInput(status, c) + "}}";
    }
    out += "],\"alarms\":[";
    for (qsizetype k = 0; k < status.alarms.size(); ++k) {
        if (k > 0) {
            out += ',';
        }
        // The alarm stays one word such as "overtemp:2"; only the Prometheus output splits it into
        // kind and channel.
        out += JsonString(status.alarms[k]);
    }
    out += "]}\n";
    return out;
}

QByteArray FormatPrometheus(const TStatus& status) {
    // The format wants all lines of one metric together under its header. That is why the channels
    // are walked again for each metric instead of once for all of them.
    QByteArray out;
    Family(out, "kovarin_temperature_celsius", "Temperature of each sensor after its scale factor.");
    for (qsizetype s = 0; s < SensorRows(status); ++s) {
        // The number counts from 1, as in the table. The name is a label too, so renaming a sensor
        // starts a new series, while the metrics labelled by channel number alone carry on through
        // a rename.
        out += "kovarin_temperature_celsius{sensor=\"" + QByteArray::number(s + 1) + "\",name=\"" +
               LabelValue(status.sensorNames[s]) + "\"} " + SampleValue(status.temperatures[s]) + '\n';
    }
    Family(out, "kovarin_channel_level_percent", "Output level of each channel in percent.");
    for (qsizetype c = 0; c < ChannelRows(status); ++c) {
        out += "kovarin_channel_level_percent{channel=\"" + QByteArray::number(c + 1) + "\",name=\"" +
               LabelValue(status.channelNames[c]) + "\"} " + QByteArray::number(status.levels[c]) + '\n';
    }
    // A state set: every mode of every channel, 1 for the one it is in. A change of mode moves a 1
    // between series that all go on, so a query never meets a gap, and "effect" reads 0 rather
    // than absent while no channel runs one.
    Family(out, "kovarin_channel_mode", "1 for the mode each channel is in, 0 for the others.");
    for (qsizetype c = 0; c < ChannelRows(status); ++c) {
        for (const TChannelMode mode : {cmAuto, cmManual, cmEffect}) {
            const QString name = ModeName(mode);
            out += "kovarin_channel_mode{channel=\"" + QByteArray::number(c + 1) + "\",mode=\"" +
                   name.toLatin1() + "\"} " + (status.modes[c] == name ? "1" : "0") + '\n';
        }
    }
    Family(out, "kovarin_fan_rotating", "1 when the channel's fan turned at the last reading.");
    // A channel without a flag gets no sample, since a 0 would claim that its fan stood still.
    for (qsizetype c = 0; c < std::min(ChannelRows(status), status.rotating.size()); ++c) {
        out += "kovarin_fan_rotating{channel=\"" + QByteArray::number(c + 1) + "\"} " +
               (status.rotating[c] ? "1" : "0") + '\n';
    }
    Family(out, "kovarin_fan_rpm", "Speed of each channel's fan at the last reading, where it is watched.");
    for (qsizetype c = 0; c < ChannelRows(status); ++c) {
        // A fan that is not watched is left out, because a sample of 0 would look like a stopped
        // fan.
        if (RpmMonitored(status, c)) {
            out += "kovarin_fan_rpm{channel=\"" + QByteArray::number(c + 1) + "\"} " +
                   QByteArray::number(status.rpm[c]) + '\n';
        }
    }
    Family(out, "kovarin_curve_input_celsius",
           "The mixed input of each channel's software curve while it has one.");
    for (qsizetype c = 0; c < std::min(ChannelRows(status), status.curveInputs.size()); ++c) {
        // 0 stands for no curve and is not a temperature, so the channel's series ends when its
        // curve goes.
        if (status.curveInputs[c] > 0) {
            out += "kovarin_curve_input_celsius{channel=\"" + QByteArray::number(c + 1) + "\"} " +
                   SampleValue(status.curveInputs[c]) + '\n';
        }
    }
    Family(out, "kovarin_curve_failsafe",
           "1 while a failed input holds the channel's software curve at its failsafe.");
    // "off" and "active" both give 0, so the series exists before a failsafe begins and after it
    // ends.
    for (qsizetype c = 0; c < std::min(ChannelRows(status), status.curveStates.size()); ++c) {
        out += "kovarin_curve_failsafe{channel=\"" + QByteArray::number(c + 1) + "\"} " +
               (status.curveStates[c] == QLatin1String("failsafe") ? "1" : "0") + '\n';
    }
    Family(out, "kovarin_alarm",
           "1 for each active alarm: overtemp, stall and sensor by channel, lost for the device.");
    for (const QString& word : status.alarms) {
        // "overtemp:2" -> kind overtemp, channel 2; "lost" has no channel.
        const qsizetype colon = word.indexOf(QLatin1Char(':'));
        const QString kind = colon < 0 ? word : word.left(colon);
        const QString channel = colon < 0 ? QString() : word.mid(colon + 1);
        // Both labels are written even when the channel is empty, so the samples share one form.
        // An alarm that ends has no sample of 0; its series just stops.
        out += "kovarin_alarm{kind=\"" + LabelValue(kind) + "\",channel=\"" + LabelValue(channel) + "\"} 1\n";
    }
    Family(out, "kovarin_link_up", "1 while the device answers, 0 when it does not respond or is gone.");
    // Each link state other than "connected" counts as down, "resetting" included.
    out += QByteArray("kovarin_link_up ") + (status.link == QLatin1String("connected") ? "1" : "0") + '\n';
    return out;
}

} // namespace kovarin
