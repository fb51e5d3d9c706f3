// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A window's snapshot with every field away from its default, and a list of the fields in which two
// snapshots differ, for the codec's and the bus face's tests.

#include "device/FaceSnapshot.h"

#include <string>

namespace kovarin::test {

// Every field differs from its default and, in a list, from its neighbours, so that a field
// dropped, swapped or read into its neighbour shows.
inline TFaceSnapshot FullSnapshot() {
    // Starts from the defaults and is overwritten field by field. A field left out here keeps its
    // default, so a codec that dropped it would still give back an equal snapshot: a new field
    // needs a value here and a line in Differences.
    TFaceSnapshot snapshot;
    TDeviceOverview& overview = snapshot.overview;
    for (int s = 0; s < SensorCount; ++s) {
        // Halves and quarters are exact in a binary float, so a lossless round trip compares equal
        // under plain ==.
        overview.readings.sensorTemps[s] = 20.5f + static_cast<float>(s);
        // The ü takes two bytes in UTF-8, so a codec that mixes up bytes and characters, or
        // assumes ASCII, alters the name.
        overview.sensorNames[s].Set("Sensor ü" + std::to_string(s + 1));
    }
    for (int c = 0; c < ChannelCount; ++c) {
        overview.readings.channelTemps[c] = 30.25f + static_cast<float>(c);
        // Gives 7, 1, 2, 3, ...; plain c would leave the first channel at 0, which is Auto.
        overview.readings.modes[c] = static_cast<int16_t>(c == 0 ? 7 : c); // a device's stray mode too
        overview.readings.shownPower[c] = static_cast<int16_t>(11 + c);
        overview.channelNames[c].Set("Channel " + std::to_string(c + 1));
        // Starts at 41 where shownPower starts at 11, so the two lists cannot pass for each other
        // if they are swapped.
        overview.outputLevels[c] = static_cast<int16_t>(41 + c);
        overview.sensorIndex[c] = static_cast<int16_t>(c + 2);
        // A bool cannot differ from each neighbour and from its default, so each flag list has its
        // own pattern instead: over four channels rotating is 1010, monitorRpm 1011 and hasCurve
        // 0001.
        overview.rotating[c] = c % 2 == 0;
        overview.rpm[c] = 1200 + 100 * c;
        overview.monitorRpm[c] = c != 1;
        overview.hasCurve[c] = c == 3;
    }
    // The alarm inputs below carry a link state and a port path of their own; theirs are set to
    // other values, so that one read in place of the other shows.
    overview.linkState = TLinkState::NotResponding;
    overview.portPath = "/dev/ttyUSB7";
    overview.refreshDone = true;
    overview.refreshStage = TRefreshStage::Incomplete;
    overview.resetting = true;

    TFanView& fans = snapshot.fans;
    for (int c = 0; c < ChannelCount; ++c) {
        fans.setup.names[c] = "Fan " + std::to_string(c + 1);
        fans.setup.monitorRpm[c] = c != 2;
        // Begins at -3, so a level that loses its sign on the way, for instance by being read as
        // unsigned, shows.
        fans.feedbackLevels[c] = static_cast<int16_t>(-3 + c);
        fans.rpm[c] = 900 + c;
    }
    fans.setup.stepLimit = 40;
    fans.setup.stepUp = 9;
    fans.setup.stepDown = 2;

    // Assigned by position: the values must stay in the order in which the struct declares its
    // members.
    snapshot.general = {true, true, 180, true};

    TAlarmInputs& alarm = snapshot.alarmInputs;
    for (int c = 0; c < ChannelCount; ++c) {
        TAlarmInputs::TChannel& channel = alarm.channels[c];
        channel.relevantTemp = 45.5f + static_cast<float>(c);
        channel.tempWarn = 60.0f + static_cast<float>(c);
        channel.hysteresis = 2.5f + static_cast<float>(c);
        // Counts down from 8 while the overview's sensorIndex counts up from 2, which tells the
        // two lists apart.
        channel.sensorIndex = static_cast<int16_t>(8 - c);
        channel.outputLevel = static_cast<int16_t>(70 + c);
        channel.monitored = c != 0;
        channel.rotating = c == 1;
        channel.rpm = 2000 + c;
        channel.name = "Alarm channel " + std::to_string(c + 1);
        channel.sensorName = "Probe " + std::to_string(c + 1);
        // An empty input means that no curve has failed, so each channel is given a failed one,
        // with its reason.
        channel.failedCurveInput = "hwmon:k10temp/temp" + std::to_string(c + 1);
        channel.failedCurveReason = "unreadable " + std::to_string(c + 1);
    }
    // Still fits in 32 unsigned bits, whose largest value is 4,294,967,295; taken as a signed
    // 32-bit number it would turn into -294,967,296.
    alarm.outputLevelReadings = 4'000'000'000u; // beyond what an int holds
    alarm.linkState = TLinkState::Lost;
    alarm.portPath = "/dev/ttyACM2";
    return snapshot;
}

namespace detail {

// Both values must have the same type, since TValue is deduced from each of them; a whole
// std::array goes through as one value and so adds its name at most once.
template <typename TValue>
void Compare(std::string& differences, const char* name, const TValue& a, const TValue& b) {
    // Asks only for operator==. Floats are compared exactly, without a tolerance, and a NaN counts
    // as different even from itself.
    if (!(a == b)) {
        // The space goes before each name, so a result that is not empty begins with one, as in "
        // modes rpm".
        differences += std::string(" ") + name;
    }
}

// Compares names by the text that View() gives, element by element, so TName needs no operator==
// for this.
template <std::size_t Count>
void CompareNames(std::string& differences, const char* name, const std::array<TName, Count>& a,
                  const std::array<TName, Count>& b) {
    for (std::size_t i = 0; i < Count; ++i) {
        if (a[i].View() != b[i].View()) {
            differences += std::string(" ") + name;
            // One differing element is enough: the list is named once, however many of its names
            // differ.
            return;
        }
    }
}

} // namespace detail

// The names of the fields in which `a` and `b` differ; empty when they are the same.
inline std::string Differences(const TFaceSnapshot& a, const TFaceSnapshot& b) {
    using detail::Compare;
    // Collects the names in the order of the calls below. Only fields listed here are compared, so
    // one that is missing would differ unnoticed.
    std::string d;
    const TDeviceOverview& oa = a.overview;
    const TDeviceOverview& ob = b.overview;
    Compare(d, "sensorTemps", oa.readings.sensorTemps, ob.readings.sensorTemps);
    Compare(d, "channelTemps", oa.readings.channelTemps, ob.readings.channelTemps);
    Compare(d, "modes", oa.readings.modes, ob.readings.modes);
    Compare(d, "shownPower", oa.readings.shownPower, ob.readings.shownPower);
    detail::CompareNames(d, "sensorNames", oa.sensorNames, ob.sensorNames);
    detail::CompareNames(d, "channelNames", oa.channelNames, ob.channelNames);
    Compare(d, "outputLevels", oa.outputLevels, ob.outputLevels);
    Compare(d, "sensorIndex", oa.sensorIndex, ob.sensorIndex);
    Compare(d, "rotating", oa.rotating, ob.rotating);
    Compare(d, "rpm", oa.rpm, ob.rpm);
    Compare(d, "monitorRpm", oa.monitorRpm, ob.monitorRpm);
    Compare(d, "hasCurve", oa.hasCurve, ob.hasCurve);
    Compare(d, "linkState", oa.linkState, ob.linkState);
    Compare(d, "portPath", oa.portPath, ob.portPath);
    Compare(d, "refreshDone", oa.refreshDone, ob.refreshDone);
    Compare(d, "refreshStage", oa.refreshStage, ob.refreshStage);
    Compare(d, "resetting", oa.resetting, ob.resetting);
    // The prefix tells these apart from the overview's fields of the same name, such as monitorRpm
    // and rpm.
    Compare(d, "fans.names", a.fans.setup.names, b.fans.setup.names);
    Compare(d, "fans.monitorRpm", a.fans.setup.monitorRpm, b.fans.setup.monitorRpm);
    Compare(d, "fans.stepLimit", a.fans.setup.stepLimit, b.fans.setup.stepLimit);
    Compare(d, "fans.stepUp", a.fans.setup.stepUp, b.fans.setup.stepUp);
    Compare(d, "fans.stepDown", a.fans.setup.stepDown, b.fans.setup.stepDown);
    Compare(d, "fans.feedbackLevels", a.fans.feedbackLevels, b.fans.feedbackLevels);
    Compare(d, "fans.rpm", a.fans.rpm, b.fans.rpm);
    Compare(d, "general.visualAlarm", a.general.visualAlarm, b.general.visualAlarm);
    Compare(d, "general.audibleAlarm", a.general.audibleAlarm, b.general.audibleAlarm);
    Compare(d, "general.pwmFrequency", a.general.pwmFrequency, b.general.pwmFrequency);
    Compare(d, "general.loadHidden", a.general.loadHidden, b.general.loadHidden);
    // The channels are compared one field at a time, so a name comes up once for each channel that
    // differs and without its number: tempWarn differing in two channels gives " alarm.tempWarn
    // alarm.tempWarn".
    for (int c = 0; c < ChannelCount; ++c) {
        const TAlarmInputs::TChannel& ca = a.alarmInputs.channels[c];
        const TAlarmInputs::TChannel& cb = b.alarmInputs.channels[c];
        Compare(d, "alarm.relevantTemp", ca.relevantTemp, cb.relevantTemp);
        Compare(d, "alarm.tempWarn", ca.tempWarn, cb.tempWarn);
        Compare(d, "alarm.hysteresis", ca.hysteresis, cb.hysteresis);
        Compare(d, "alarm.sensorIndex", ca.sensorIndex, cb.sensorIndex);
        Compare(d, "alarm.outputLevel", ca.outputLevel, cb.outputLevel);
        Compare(d, "alarm.monitored", ca.monitored, cb.monitored);
        Compare(d, "alarm.rotating", ca.rotating, cb.rotating);
        Compare(d, "alarm.rpm", ca.rpm, cb.rpm);
        Compare(d, "alarm.name", ca.name, cb.name);
        Compare(d, "alarm.sensorName", ca.sensorName, cb.sensorName);
        Compare(d, "alarm.failedCurveInput", ca.failedCurveInput, cb.failedCurveInput);
        Compare(d, "alarm.failedCurveReason", ca.failedCurveReason, cb.failedCurveReason);
    }
    // Held once for all channels, hence outside the loop.
    Compare(d, "alarm.outputLevelReadings", a.alarmInputs.outputLevelReadings,
            b.alarmInputs.outputLevelReadings);
    Compare(d, "alarm.linkState", a.alarmInputs.linkState, b.alarmInputs.linkState);
    Compare(d, "alarm.portPath", a.alarmInputs.portPath, b.alarmInputs.portPath);
    return d;
}

} // namespace kovarin::test
