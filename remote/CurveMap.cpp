// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/CurveMap.h"

#include <QDBusArgument>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace kovarin {

namespace {

using namespace curvekey;

constexpr int HighestPointCelsius = 125;
// KeysProblem uses this list in both directions: each name here must be in the map, and each key
// of the map must be here. A key that CurveToMap starts to write has to be added as well, or
// CurveFromMap refuses the maps CurveToMap makes. The order decides which of several missing keys
// is named first.
constexpr std::array<const char*, 6> Keys = {Inputs,      Mix,        PointTemperatures,
                                             PointPowers, Hysteresis, Failsafe};

QString Key(const char* key) {
    return QString::fromLatin1(key);
}

// A list inside a variant arrives from the bus as a QDBusArgument with its signature; a caller in
// the same process hands in the list itself.
template <typename TList> std::optional<TList> ListOf(const QVariant& value, const char* signature) {
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        // Extraction with >> does not check that the data fits the C++ type, so the signature is
        // compared first. A bus list of doubles ("ad") offered where "ai" is wanted ends here
        // instead of being read as integers.
        if (argument.currentSignature() != QLatin1String(signature)) {
            return std::nullopt;
        }
        TList list;
        argument >> list;
        return list;
    }
    // Only the exact list type passes and no QVariant conversion is tried, so a QVariantList that
    // happens to hold integers is refused.
    if (value.metaType() == QMetaType::fromType<TList>()) {
        return value.value<TList>();
    }
    return std::nullopt;
}

QString TypeProblem(const char* key, const char* signature) {
    return QStringLiteral("%1 must be of type %2").arg(Key(key), QLatin1String(signature));
}

QString InputsProblem(const QStringList& inputs) {
    // An empty list has to be refused here, because the loop below would pass it without a
    // complaint.
    if (inputs.isEmpty() || inputs.size() > static_cast<qsizetype>(MaxCurveInputs)) {
        return QStringLiteral("inputs must hold 1 to %1 values, not %2")
            .arg(MaxCurveInputs)
            .arg(inputs.size());
    }
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        if (!ValidInputId(inputs[i].toStdString())) {
            return QStringLiteral("inputs[%1] must be probe:1 to probe:8 or hwmon:CHIP/LABEL, not \"%2\"")
                .arg(i)
                .arg(inputs[i]);
        }
    }
    return {};
}

// Checks one list on its own, first its length and then each value against 0 to highest, and
// returns the first problem or an empty string. The index in the message counts from 0: powers 20,
// 40, 120 with highest 100 give "pointPowers[2] must be 0 to 100, not 120".
QString PointListProblem(const char* key, const QList<int>& values, qsizetype count, int highest) {
    if (values.size() != count) {
        return QStringLiteral("%1 must hold %2 values, as pointTemperatures does, not %3")
            .arg(Key(key))
            .arg(count)
            .arg(values.size());
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i] < 0 || values[i] > highest) {
            return QStringLiteral("%1[%2] must be 0 to %3, not %4")
                .arg(Key(key))
                .arg(i)
                .arg(highest)
                .arg(values[i]);
        }
    }
    return {};
}

// The points' counts and ranges by key; their order is the curve's own rule, checked after.
QString PointsProblem(const QList<int>& temperatures, const QList<int>& powers) {
    if (temperatures.size() < static_cast<qsizetype>(MinCurvePoints) ||
        temperatures.size() > static_cast<qsizetype>(MaxCurvePoints)) {
        return QStringLiteral("pointTemperatures must hold %1 to %2 values, not %3")
            .arg(MinCurvePoints)
            .arg(MaxCurvePoints)
            .arg(temperatures.size());
    }
    // The temperatures are measured against their own size, so only the range part of the check
    // can fail for them. The powers are then held to that same size, which makes the two lists
    // parallel.
    QString problem =
        PointListProblem(PointTemperatures, temperatures, temperatures.size(), HighestPointCelsius);
    if (problem.isEmpty()) {
        problem = PointListProblem(PointPowers, powers, temperatures.size(), 100);
    }
    // Indexing powers by a position in temperatures relies on the length check above: the loop
    // does not start while a problem is set, so lists of different lengths never get here. It also
    // ends at the first problem. Temperatures must rise strictly, while powers may stay level: 30,
    // 50, 50 fails with "pointTemperatures[2] must be above 50, not 50", but powers 40, 40, 60
    // pass.
    for (qsizetype i = 1; problem.isEmpty() && i < temperatures.size(); ++i) {
        if (temperatures[i] <= temperatures[i - 1]) {
            problem = QStringLiteral("pointTemperatures[%1] must be above %2, not %3")
                          .arg(i)
                          .arg(temperatures[i - 1])
                          .arg(temperatures[i]);
        } else if (powers[i] < powers[i - 1]) {
            problem = QStringLiteral("pointPowers[%1] must not be below %2, not %3")
                          .arg(i)
                          .arg(powers[i - 1])
                          .arg(powers[i]);
        }
    }
    return problem;
}

// Reads the word that FailsafeWord writes. No value at all means the word is neither "auto" nor a
// whole number from 0 to 100.
std::optional<TCurveFailsafe> FailsafeOfWord(const QString& word) {
    if (word == QLatin1String("auto")) {
        return TCurveFailsafe{};
    }
    bool number = false;
    const int percent = word.toInt(&number);
    // Digits only: "+5" or " 5" would read as a number too.
    const bool digits = !word.isEmpty() && word.size() <= 3 &&
                        std::all_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
    // A minus sign already fails the digit test, so only the upper end needs comparing. "100"
    // passes, "101" is too high, and "0100" fails because it has more than three characters. "007"
    // passes as 7 and would be written back as "7".
    if (!number || !digits || percent > 100) {
        return std::nullopt;
    }
    return TCurveFailsafe{false, percent};
}

QString FailsafeWord(const TCurveFailsafe& failsafe) {
    return failsafe.automatic ? QStringLiteral("auto") : QString::number(failsafe.percent);
}

// The first key that is missing or that the curve does not have.
QString KeysProblem(const QVariantMap& map) {
    // Missing keys are looked for before unknown ones, so a misspelt key is reported by the name
    // that was expected: a map with "hysteresys" gets "hysteresis is missing".
    for (const char* key : Keys) {
        if (!map.contains(Key(key))) {
            return QStringLiteral("%1 is missing").arg(Key(key));
        }
    }
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
        if (std::find_if(Keys.begin(), Keys.end(),
                         [&](const char* key) { return entry.key() == Key(key); }) == Keys.end()) {
            return QStringLiteral("a curve has no key \"%1\"").arg(entry.key());
        }
    }
    return {};
}

// Whole numbers count as well as doubles, so a caller may give a hysteresis of 3 as an integer.
// Texts and booleans do not, although QVariant could convert them.
bool IsNumber(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

TCurveFromMap Refused(QString problem) {
    return {std::nullopt, std::move(problem)};
}

} // namespace

// Splits the points into two parallel lists, joined again by position in CurveFromMap: points (30
// °C, 20 %) and (60 °C, 80 %) become pointTemperatures 30, 60 and pointPowers 20, 80.
QVariantMap CurveToMap(const TSoftwareCurve& curve) {
    QStringList inputs;
    for (const std::string& id : curve.inputs) {
        inputs.append(QString::fromStdString(id));
    }
    QList<int> temperatures;
    QList<int> powers;
    for (const TCurvePoint& point : curve.points) {
        temperatures.append(point.celsius);
        powers.append(point.percent);
    }
    // A string_view need not end in a null character, so its length is passed along with its data.
    const std::string_view mix = MixName(curve.mix);
    return {
        {Key(Inputs), inputs},
        {Key(Mix), QString::fromLatin1(mix.data(), static_cast<qsizetype>(mix.size()))},
        {Key(PointTemperatures), QVariant::fromValue(temperatures)},
        {Key(PointPowers), QVariant::fromValue(powers)},
        {Key(Hysteresis), curve.hysteresis},
        {Key(Failsafe), FailsafeWord(curve.failsafe)},
    };
}

// Checks the map key by key and returns at the first problem; the curve is built only after the
// last value has passed. KeysProblem must run first: the map.value calls below give an invalid
// QVariant for an absent key, which would then be reported as a wrong type instead of a missing
// key.
TCurveFromMap CurveFromMap(const QVariantMap& map) {
    if (QString problem = KeysProblem(map); !problem.isEmpty()) {
        return Refused(problem);
    }
    const std::optional<QStringList> inputs = ListOf<QStringList>(map.value(Key(Inputs)), "as");
    if (!inputs) {
        return Refused(TypeProblem(Inputs, "as"));
    }
    if (QString problem = InputsProblem(*inputs); !problem.isEmpty()) {
        return Refused(problem);
    }
    const QVariant mixValue = map.value(Key(Mix));
    if (mixValue.metaType() != QMetaType::fromType<QString>()) {
        return Refused(TypeProblem(Mix, "s"));
    }
    const std::optional<TCurveMix> mix = MixOfName(mixValue.toString().toStdString());
    if (!mix) {
        return Refused(
            QStringLiteral("mix must be max, average or min, not \"%1\"").arg(mixValue.toString()));
    }
    const std::optional<QList<int>> temperatures =
        ListOf<QList<int>>(map.value(Key(PointTemperatures)), "ai");
    if (!temperatures) {
        return Refused(TypeProblem(PointTemperatures, "ai"));
    }
    const std::optional<QList<int>> powers = ListOf<QList<int>>(map.value(Key(PointPowers)), "ai");
    if (!powers) {
        return Refused(TypeProblem(PointPowers, "ai"));
    }
    if (QString problem = PointsProblem(*temperatures, *powers); !problem.isEmpty()) {
        return Refused(problem);
    }
    const QVariant hysteresisValue = map.value(Key(Hysteresis));
    if (!IsNumber(hysteresisValue)) {
        return Refused(TypeProblem(Hysteresis, "d"));
    }
    const double hysteresis = hysteresisValue.toDouble();
    // The range is written as a negated "inside" test so that NaN, for which both comparisons are
    // false, is refused too. Doubling turns half degrees into whole numbers: 2.5 gives 5 and
    // passes, 2.3 gives 4.6, whose floor is 4, and is refused.
    if (!(hysteresis >= 0 && hysteresis <= MaxCurveHysteresis) ||
        hysteresis * 2 != std::floor(hysteresis * 2)) {
        return Refused(QStringLiteral("hysteresis must be 0 to 20 in half degrees, not %1").arg(hysteresis));
    }
    const QVariant failsafeValue = map.value(Key(Failsafe));
    if (failsafeValue.metaType() != QMetaType::fromType<QString>()) {
        return Refused(TypeProblem(Failsafe, "s"));
    }
    const std::optional<TCurveFailsafe> failsafe = FailsafeOfWord(failsafeValue.toString());
    if (!failsafe) {
        return Refused(
            QStringLiteral("failsafe must be auto or 0 to 100, not \"%1\"").arg(failsafeValue.toString()));
    }

    TSoftwareCurve curve;
    for (const QString& input : *inputs) {
        curve.inputs.push_back(input.toStdString());
    }
    curve.mix = *mix;
    // One index serves both lists because PointsProblem has already refused lists of different
    // lengths.
    for (qsizetype i = 0; i < temperatures->size(); ++i) {
        curve.points.push_back({(*temperatures)[i], (*powers)[i]});
    }
    curve.hysteresis = hysteresis;
    curve.failsafe = *failsafe;
    // Whatever the keys' checks let through must also be a curve that runs.
    if (const std::string problem = CurveProblem(curve); !problem.empty()) {
        return Refused(QString::fromStdString(problem));
    }
    return {std::move(curve), {}};
}

} // namespace kovarin
