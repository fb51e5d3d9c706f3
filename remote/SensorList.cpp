// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/SensorList.h"

#include "remote/CommandLine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdio>

namespace kovarin {

namespace {

// Lists the host's sensors with one reading each and prints them as an aligned text table or as
// compact JSON. PrintHostSensors drives it: ListHostSensors scans the tree and pairs each sensor
// with its reading, then one of the two formatters turns that list into bytes for standard output.
// Both formatters work only from the finished list, so neither touches the devices again. An
// invalid reading stays in the output with its reason.
QString ValueText(const TSensorReading& reading) {
    if (!reading.Valid()) {
        return QStringLiteral("invalid: ") + QString::fromStdString(reading.reason);
    }
    return QString::asprintf("%0.1f °C", reading.celsius);
}

} // namespace

std::vector<TListedSensor> ListHostSensors(const THostSensorTree& tree) {
    std::vector<TListedSensor> listed;
    for (THostSensor& sensor : tree.Scan()) {
        // The reading must come before the push: the next line moves the sensor's strings away,
        // and Read needs them intact.
        TSensorReading reading = tree.Read(sensor);
        listed.push_back({std::move(sensor), std::move(reading)});
    }
    return listed;
}

QString SensorTable(const std::vector<TListedSensor>& sensors) {
    constexpr std::size_t Columns = 5;
    std::vector<std::array<QString, Columns>> rows;
    rows.push_back({QStringLiteral("Id"), QStringLiteral("Chip"), QStringLiteral("Label"),
                    QStringLiteral("Device"), QStringLiteral("Value")});
    for (const TListedSensor& listed : sensors) {
        const THostSensor& sensor = listed.sensor;
        rows.push_back({QString::fromStdString(sensor.id), QString::fromStdString(sensor.chip),
                        QString::fromStdString(sensor.label), QString::fromStdString(sensor.device),
                        ValueText(listed.reading)});
    }
    // Widths start at zero and grow to the longest cell, header included. With "Chip" (4) above
    // "k10temp" (7), the column is 7 wide, plus the two spaces added below.
    std::array<qsizetype, Columns> widths{};
    for (const auto& row : rows) {
        for (std::size_t column = 0; column < Columns; ++column) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    QString table;
    for (const auto& row : rows) {
        QString line;
        // The last column is left out of the padding, so that no line ends in spaces.
        for (std::size_t column = 0; column + 1 < Columns; ++column) {
            line += row[column].leftJustified(widths[column]) + QStringLiteral("  ");
        }
        table += line + row[Columns - 1] + QLatin1Char('\n');
    }
    return table;
}

QByteArray SensorJson(const std::vector<TListedSensor>& sensors) {
    QJsonArray array;
    for (const TListedSensor& listed : sensors) {
        const THostSensor& sensor = listed.sensor;
        QJsonObject object;
        object.insert(QStringLiteral("id"), QString::fromStdString(sensor.id));
        object.insert(QStringLiteral("chip"), QString::fromStdString(sensor.chip));
        object.insert(QStringLiteral("label"), QString::fromStdString(sensor.label));
        object.insert(QStringLiteral("device"), QString::fromStdString(sensor.device));
        // An invalid reading keeps the key with a null, so that a script can't take a leftover
        // number for a temperature.
        object.insert(QStringLiteral("value"), listed.reading.Valid() ? QJsonValue(listed.reading.celsius)
                                                                      : QJsonValue(QJsonValue::Null));
        object.insert(QStringLiteral("valid"), listed.reading.Valid());
        object.insert(QStringLiteral("reason"), QString::fromStdString(listed.reading.reason));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact) + '\n';
}

int PrintHostSensors(bool json) {
    const std::vector<TListedSensor> sensors = ListHostSensors(THostSensorTree("/sys"));
    const QByteArray out = json ? SensorJson(sensors) : SensorTable(sensors).toUtf8();
    // Standard output is buffered, so a full disk may show only at the flush; both results decide
    // the exit status.
    if (std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()), stdout) !=
            static_cast<std::size_t>(out.size()) ||
        std::fflush(stdout) != 0) {
        std::fprintf(stderr, "kovarin-controller: cannot write the output\n");
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace kovarin
