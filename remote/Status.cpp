// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/Status.h"

#include <QDBusArgument>
#include <QDBusMetaType>

#include <array>
#include <string_view>

namespace kovarin {

namespace {

// Builds a flat status from a device overview and carries it to and from a map of named D-Bus
// properties. One table, Properties, ties each name to functions that fetch, compare and read back
// a single member of TStatus. The functions that write, compare and read maps all walk that table,
// so an entry added there takes part in every direction. The remaining functions turn modes and
// link states into words and phrase the refusals for bad arguments.
QString FromName(const TName& name) {
    const std::string_view text = name.View();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One property of the interface: its name, its value and whether two statuses agree on it.
struct TProperty {
    const char* name;
    QVariant (*value)(const TStatus&);
    bool (*same)(const TStatus&, const TStatus&);
    // Returns false, with the status left as it was, when the variant doesn't hold the member's
    // type.
    bool (*read)(const QVariant&, TStatus&);
};

// The member is a template argument, so each instance is a plain function whose address fits the
// table.
template <auto Member> QVariant Value(const TStatus& status) {
    return QVariant::fromValue(status.*Member);
}

template <auto Member> bool Same(const TStatus& a, const TStatus& b) {
    return a.*Member == b.*Member;
}

// A value from the bus: arrays of numbers arrive as a QDBusArgument still to be taken apart,
// strings and arrays of strings arrive as they are.
template <typename T> bool Take(const QVariant& variant, T& target) {
    if (variant.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = variant.value<QDBusArgument>();
        // The signature is compared before extraction because the stream operator returns no
        // success flag. For a list of int it is "ai", so an argument of "ad" is refused here.
        if (argument.currentSignature() !=
            QString::fromLatin1(QDBusMetaType::typeToSignature(QMetaType::fromType<T>()))) {
            return false;
        }
        argument >> target;
        return true;
    }
    // The type must match exactly. Without this check value() would convert, or quietly give a
    // default value, and a wrong type would pass as a reading.
    if (variant.metaType() != QMetaType::fromType<T>()) {
        return false;
    }
    target = variant.value<T>();
    return true;
}

template <auto Member> bool Read(const QVariant& variant, TStatus& status) {
    return Take(variant, status.*Member);
}

template <auto Member> constexpr TProperty Entry(const char* name) {
    return {name, Value<Member>, Same<Member>, Read<Member>};
}

// The size is written out: one entry too many doesn't compile, but one too few leaves a last entry
// of null pointers, which the loops below would call. Change the number together with the list.
constexpr std::array<TProperty, 14> Properties = {
    Entry<&TStatus::sensorNames>("SensorNames"),
    Entry<&TStatus::temperatures>("Temperatures"),
    Entry<&TStatus::channelNames>("ChannelNames"),
    Entry<&TStatus::levels>("Levels"),
    Entry<&TStatus::modes>("Modes"),
    Entry<&TStatus::activeTemperatures>("ActiveTemperatures"),
    Entry<&TStatus::link>("Link"),
    Entry<&TStatus::port>("Port"),
    Entry<&TStatus::rotating>("Rotating"),
    Entry<&TStatus::rpm>("Rpm"),
    Entry<&TStatus::rpmMonitored>("RpmMonitored"),
    Entry<&TStatus::alarms>("Alarms"),
    Entry<&TStatus::curveInputs>("CurveInputs"),
    Entry<&TStatus::curveStates>("CurveStates"),
};

} // namespace

// Takes a plain int, so a number outside the known modes is possible; it reads as "auto".
QString ModeName(int mode) {
    switch (mode) {
    case cmManual:
        return QStringLiteral("manual");
    case cmEffect:
        return QStringLiteral("effect");
    case cmCurve:
        return QStringLiteral("curve");
    default:
        return QStringLiteral("auto");
    }
}

// Compares against ModeName's own output, so the spellings live in one place. Unknown text gives
// no mode, unlike the fallback to "auto" in the other direction.
std::optional<TChannelMode> ModeFromName(const QString& name) {
    // In any case: the window spells them "Manual", and a script may copy that.
    for (const TChannelMode mode : {cmAuto, cmManual, cmEffect, cmCurve}) {
        if (name.compare(ModeName(mode), Qt::CaseInsensitive) == 0) {
            return mode;
        }
    }
    return std::nullopt;
}

// Without a default case the compiler can warn when a new link state has no name; until then such
// a state reads as "disconnected".
QString LinkName(TLinkState link) {
    switch (link) {
    case TLinkState::Connected:
        return QStringLiteral("connected");
    case TLinkState::NotResponding:
        return QStringLiteral("not-responding");
    case TLinkState::Lost:
        break;
    }
    return QStringLiteral("disconnected");
}

// Takes the overview once, so that all the values come from the same call. The lists run in
// parallel: one index means the same sensor, or the same channel, in each list of its group.
TStatus TakeStatus(const TDeviceReader& model) {
    const TDeviceOverview overview = model.Overview();
    TStatus status;
    for (int s = 0; s < SensorCount; ++s) {
        status.sensorNames.append(FromName(overview.sensorNames[s]));
        status.temperatures.append(overview.readings.sensorTemps[s]);
    }
    for (int c = 0; c < ChannelCount; ++c) {
        status.channelNames.append(FromName(overview.channelNames[c]));
        status.levels.append(overview.outputLevels[c]);
        status.modes.append(ModeName(overview.readings.modes[c]));
        status.activeTemperatures.append(overview.readings.channelTemps[c]);
        status.rotating.append(overview.rotating[c]);
        status.rpm.append(overview.rpm[c]);
        status.rpmMonitored.append(overview.monitorRpm[c]);
        // The overview isn't asked for curve data. These neutral entries keep both lists as long
        // as the other channel lists.
        status.curveInputs.append(0);
        status.curveStates.append(QStringLiteral("off"));
    }
    // While a reset's refresh is pending the values are the ones from before the reset.
    const bool resetting = overview.resetting && overview.linkState == TLinkState::Connected;
    // A pending reset shows only while the link is connected; with a lost link the status says
    // "disconnected" even if a reset is under way.
    status.link = resetting ? QStringLiteral("resetting") : LinkName(overview.linkState);
    status.port = QString::fromStdString(overview.portPath);
    return status;
}

QVariantMap StatusProperties(const TStatus& status) {
    QVariantMap properties;
    for (const TProperty& property : Properties) {
        properties.insert(property.name, property.value(status));
    }
    return properties;
}

// The values come from the later status, and a changed list goes in whole, even if one element
// differs. Equal statuses give an empty map.
QVariantMap ChangedProperties(const TStatus& before, const TStatus& after) {
    QVariantMap changed;
    for (const TProperty& property : Properties) {
        if (!property.same(before, after)) {
            changed.insert(property.name, property.value(after));
        }
    }
    return changed;
}

// All or nothing: one missing or mistyped property discards the whole result. Names that the table
// doesn't know are ignored.
std::optional<TStatus> StatusFromProperties(const QVariantMap& properties) {
    TStatus status;
    for (const TProperty& property : Properties) {
        const auto found = properties.constFind(property.name);
        if (found == properties.cend() || !property.read(*found, status)) {
            return std::nullopt;
        }
    }
    return status;
}

// The tolerant counterpart of StatusFromProperties, suited to a partial map: a missing or mistyped
// property leaves its member at the old value, and the returned names tell which ones were taken.
QStringList TakeProperties(const QVariantMap& properties, TStatus& status) {
    QStringList taken;
    for (const TProperty& property : Properties) {
        const auto found = properties.constFind(property.name);
        if (found != properties.cend() && property.read(*found, status)) {
            taken.append(QString::fromLatin1(property.name));
        }
    }
    return taken;
}

// An empty string means no problem, here and in the two checks below. Channels count from 1 in
// this argument, while the lists in TStatus start at index 0, so 0 is refused.
QString ChannelProblem(unsigned channel) {
    if (channel >= 1 && channel <= ChannelCount) {
        return {};
    }
    return QStringLiteral("channel must be 1 to %1, not %2").arg(ChannelCount).arg(channel);
}

QString ModeProblem(const QString& mode) {
    if (ModeFromName(mode)) {
        return {};
    }
    return QStringLiteral("unknown mode \"%1\": use auto, manual, effect or curve").arg(mode);
}

// Being unsigned, the value needs only the upper check: 100 passes, 101 is refused.
QString PercentProblem(unsigned percent) {
    if (percent <= 100) {
        return {};
    }
    return QStringLiteral("percent must be 0 to 100, not %1").arg(percent);
}

// Only words the refusal, as does NoCurveProblem; neither checks the channel's state, so the
// caller must have done so.
QString NotManualProblem(unsigned channel) {
    return QStringLiteral("channel %1 is not in manual mode; set it to manual first").arg(channel);
}

QString NoCurveProblem(unsigned channel) {
    return QStringLiteral("channel %1 has no software curve: save one in its channel dialog first")
        .arg(channel);
}

} // namespace kovarin
