// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "remote/Status.h"

#include <QByteArray>

namespace kovarin {

// The three outputs of `--status`, as UTF-8 text ending in a line break. Each copes with a status
// whose lists are shorter than they should be (a row is printed only where its values exist).

// A short table for people: the link, the port and the active alarms ("none" without), then one
// aligned row per sensor and per channel (with whether its fan turns). Control characters in names are shown
// as escapes ("\n", "\t", "\x01") so that a row stays one line.
QByteArray FormatTable(const TStatus& status);

// One JSON object on one line, for status-bar modules:
// {"link": ..., "port": ..., "sensors": [{"name", "temperature"}...],
//  "channels": [{"name", "level", "mode", "temperature", "rotating", "rpm"}...], "alarms": ["overtemp:2"...]}
// A channel's "temperature" is the one that steers it; its "rpm" is null where the device does
// not watch the fan's speed.
QByteArray FormatJson(const TStatus& status);

// The Prometheus text exposition format: kovarin_temperature_celsius{sensor,name},
// kovarin_channel_level_percent{channel,name}, kovarin_channel_mode{channel,mode} (every mode of
// every channel, 1 for the one it is in), kovarin_fan_rotating{channel} (1 when it turns),
// kovarin_fan_rpm{channel} (only where the fan's speed is watched),
// kovarin_alarm{kind,channel} (one sample of 1 per active alarm; channel "" for the lost device) and
// kovarin_link_up (1 when connected).
QByteArray FormatPrometheus(const TStatus& status);

} // namespace kovarin
