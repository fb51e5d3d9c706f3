// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/FirstProperties.h"

#include "remote/Status.h"

#include <array>
#include <cmath>
#include <limits>

namespace kovarin {
namespace {

// The length gate of the list takers: each compares its list with the channel or sensor count
// before it writes, so the loops that follow can index both sides up to that count. A list that is
// too short or too long is refused, not padded or cut.
template <typename TList> bool HasLength(const TList& list, int count) {
    return list.size() == count;
}

// Reads the whole list before the caller copies from it, so one infinite or nan entry refuses the
// list and no reading in the snapshot is half replaced.
bool FiniteDegrees(const QList<double>& temperatures, int count) {
    if (!HasLength(temperatures, count)) {
        return false;
    }
    for (const double degrees : temperatures) {
        if (!std::isfinite(degrees)) {
            return false; // shown as "nan" otherwise, and compared with alarm limits
        }
    }
    return true;
}

// Writes as many entries as `names` holds and knows nothing of the room behind `target`; the
// callers check the length first.
void SetNames(const QStringList& names, TName* target) {
    for (qsizetype i = 0; i < names.size(); ++i) {
        target[i].Set(names[i].toStdString());
    }
}

bool TakeSensorNames(const TStatus& status, TFaceSnapshot& snapshot) {
    if (!HasLength(status.sensorNames, SensorCount)) {
        return false;
    }
    SetNames(status.sensorNames, snapshot.overview.sensorNames.data());
    return true;
}

bool TakeTemperatures(const TStatus& status, TFaceSnapshot& snapshot) {
    if (!FiniteDegrees(status.temperatures, SensorCount)) {
        return false;
    }
    for (int s = 0; s < SensorCount; ++s) {
        snapshot.overview.readings.sensorTemps[s] = static_cast<float>(status.temperatures[s]);
    }
    return true;
}

bool TakeChannelNames(const TStatus& status, TFaceSnapshot& snapshot) {
    if (!HasLength(status.channelNames, ChannelCount)) {
        return false;
    }
    SetNames(status.channelNames, snapshot.overview.channelNames.data());
    for (int c = 0; c < ChannelCount; ++c) {
        // Read back from the overview's TName rather than from the status, so the fans and the
        // alarm rules carry the name exactly as the overview holds it.
        const std::string name = snapshot.overview.channelNames[c].Str();
        snapshot.fans.setup.names[c] = name;
        snapshot.alarmInputs.channels[c].name = name;
    }
    return true;
}

bool TakeLevels(const TStatus& status, TFaceSnapshot& snapshot) {
    if (!HasLength(status.levels, ChannelCount)) {
        return false;
    }
    // A pass of its own, before any write: a level of 40000 on the last channel is above 32767 and
    // refuses the whole list, with the earlier channels still untouched. It also makes the
    // narrowing cast below lossless.
    for (const int level : status.levels) {
        if (level < std::numeric_limits<int16_t>::min() || level > std::numeric_limits<int16_t>::max()) {
            return false;
        }
    }
    for (int c = 0; c < ChannelCount; ++c) {
        const auto level = static_cast<int16_t>(status.levels[c]);
        snapshot.overview.outputLevels[c] = level;
        // Where the power control stands is not among these properties. The level is where it
        // points: an Auto or Curve channel's control follows its level, a Manual channel's level
        // is the power that was set.
        snapshot.overview.readings.shownPower[c] = level;
        snapshot.alarmInputs.channels[c].outputLevel = level;
    }
    return true;
}

bool TakeModes(const TStatus& status, TFaceSnapshot& snapshot) {
    if (!HasLength(status.modes, ChannelCount)) {
        return false;
    }
    // Collected here first and assigned in one step at the end. An unknown word on the third
    // channel returns early, and the snapshot keeps its former modes for the first two as well.
    std::array<int16_t, ChannelCount> modes{};
    for (int c = 0; c < ChannelCount; ++c) {
        const std::optional<TChannelMode> mode = ModeFromName(status.modes[c]);
        if (!mode) {
            return false; // a mode of a newer service, which this window cannot show
        }
        modes[c] = static_cast<int16_t>(*mode);
    }
    snapshot.overview.readings.modes = modes;
    return true;
}

// One temperature per channel, not per sensor, hence the other count. The overview and the alarm
// rules get the same float, so what is shown and what is compared agree.
bool TakeActiveTemperatures(const TStatus& status, TFaceSnapshot& snapshot) {
    if (!FiniteDegrees(status.activeTemperatures, ChannelCount)) {
        return false;
    }
    for (int c = 0; c < ChannelCount; ++c) {
        const auto degrees = static_cast<float>(status.activeTemperatures[c]);
        snapshot.overview.readings.channelTemps[c] = degrees;
        snapshot.alarmInputs.channels[c].relevantTemp = degrees;
    }
    return true;
}

// Translates the link word by table. "resetting" gives the state Connected with the flag raised;
// the alarm inputs get only the state, so to them it equals "connected". A word outside the table
// changes nothing and returns false, which leaves `linkTold` unset in TakeFirstProperties.
bool TakeLink(const TStatus& status, TFaceSnapshot& snapshot) {
    struct TLinkWord {
        const char* word;
        TLinkState state;
        bool resetting;
    };
    // The words of LinkName, and "resetting" for a connected device whose reset is not read yet.
    constexpr std::array<TLinkWord, 4> Words{{
        {"connected", TLinkState::Connected, false},
        {"resetting", TLinkState::Connected, true},
        {"not-responding", TLinkState::NotResponding, false},
        {"disconnected", TLinkState::Lost, false},
    }};
    for (const TLinkWord& word : Words) {
        if (status.link == QLatin1String(word.word)) {
            snapshot.overview.linkState = word.state;
            snapshot.overview.resetting = word.resetting;
            snapshot.alarmInputs.linkState = word.state;
            return true;
        }
    }
    return false;
}

// Has no check of its own and always succeeds, so it relies on the caller to run it only when Port
// was readable.
bool TakePort(const TStatus& status, TFaceSnapshot& snapshot) {
    snapshot.overview.portPath = status.port.toStdString();
    snapshot.alarmInputs.portPath = snapshot.overview.portPath;
    return true;
}

bool TakeRotating(const TStatus& status, TFaceSnapshot& snapshot) {
    if (!HasLength(status.rotating, ChannelCount)) {
        return false;
    }
    for (int c = 0; c < ChannelCount; ++c) {
        snapshot.overview.rotating[c] = status.rotating[c];
        snapshot.alarmInputs.channels[c].rotating = status.rotating[c];
    }
    return true;
}

bool TakeRpm(const TStatus& status, TFaceSnapshot& snapshot) {
    if (!HasLength(status.rpm, ChannelCount)) {
        return false;
    }
    for (int c = 0; c < ChannelCount; ++c) {
        snapshot.overview.rpm[c] = status.rpm[c];
        snapshot.fans.rpm[c] = status.rpm[c];
        snapshot.alarmInputs.channels[c].rpm = status.rpm[c];
    }
    return true;
}

bool TakeRpmMonitored(const TStatus& status, TFaceSnapshot& snapshot) {
    if (!HasLength(status.rpmMonitored, ChannelCount)) {
        return false;
    }
    for (int c = 0; c < ChannelCount; ++c) {
        snapshot.overview.monitorRpm[c] = status.rpmMonitored[c];
        snapshot.fans.setup.monitorRpm[c] = status.rpmMonitored[c];
        snapshot.alarmInputs.channels[c].monitored = status.rpmMonitored[c];
    }
    return true;
}

// Pairs a property's name on the bus with the function that copies it. `take` returns false when
// it refuses the value, and must then have left the snapshot as it was.
struct TFirstProperty {
    const char* name;
    bool (*take)(const TStatus&, TFaceSnapshot&);
};

// The first version's properties, and what each fills in. Alarms is taken apart: its words go to
// the alarm face, not into the snapshot.
constexpr std::array<TFirstProperty, 11> FirstProperties{{
    {"SensorNames", TakeSensorNames},
    {"Temperatures", TakeTemperatures},
    {"ChannelNames", TakeChannelNames},
    {"Levels", TakeLevels},
    {"Modes", TakeModes},
    {"ActiveTemperatures", TakeActiveTemperatures},
    {"Link", TakeLink},
    {"Port", TakePort},
    {"Rotating", TakeRotating},
    {"Rpm", TakeRpm},
    {"RpmMonitored", TakeRpmMonitored},
}};

} // namespace

// Works in two stages: TakeProperties turns the map into a TStatus and names what it could read,
// then the table's functions check those values and copy them into the snapshot. Properties stand
// alone, so a refused Modes does not stop Levels from being taken.
TFirstPropertiesTaken TakeFirstProperties(const QVariantMap& properties, TFaceSnapshot& snapshot) {
    TStatus status;
    const QStringList readable = TakeProperties(properties, status);
    // A copy, made before the loop writes; a reference would compare the overview with itself
    // below and never see the link move.
    const TDeviceOverview before = snapshot.overview;
    TFirstPropertiesTaken taken;
    for (const TFirstProperty& property : FirstProperties) {
        // The name test has to come first: `status` is fresh, and a property that was not read
        // still has its initial value there, which TakePort, for one, would copy over the known
        // port.
        if (readable.contains(QLatin1String(property.name)) && property.take(status, snapshot)) {
            taken.any = true;
            taken.linkTold = taken.linkTold || property.take == TakeLink;
        }
    }
    // Alarms alone is enough to set `any`, though the snapshot is unchanged then. An empty list is
    // still stored, so the caller can tell "no alarms" from a message that did not mention them.
    if (readable.contains(QLatin1String("Alarms"))) {
        taken.alarms = status.alarms;
        taken.any = true;
    }
    const TDeviceOverview& after = snapshot.overview;
    // Compares values, not arrivals: a Link that repeats "connected" sets `linkTold` but not
    // `linkMoved`, while "connected" to "resetting" counts as a move through the flag alone.
    taken.linkMoved = before.linkState != after.linkState || before.resetting != after.resetting ||
                      before.portPath != after.portPath;
    return taken;
}

} // namespace kovarin
