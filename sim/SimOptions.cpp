// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/SimOptions.h"

#include <charconv>

namespace kovarin::sim {

// Turns the simulator's command-line arguments into TSimOptions, or into the message for the first
// mistake found. ParseSimOptions goes through the arguments from left to right, trying each as a
// switch and then as a name in the ValueOptions table, whose store function checks the next
// argument and writes it. Store functions return an empty string on success and the message
// otherwise. An option given twice keeps its last value. What depends on two options is checked
// once all arguments are read.
const char* const SimUsageText = R"(Usage: kovarin-sim [options]

Emulates a Kovarin fan controller on a pseudo-terminal, so that the controller
program can be tried and tested without the hardware.

The first line printed is the terminal's path, for example /dev/pts/3. Point the
program at it with the settings key COM1=<path> in section [Ports], or give a
fixed name with --link. The emulated device answers only once the program has
put the line into raw mode; bytes received before that are dropped.

Options:
  --link PATH        also create PATH as a symbolic link to the terminal
                     (a stale link there is replaced; the link is removed on exit)
  --log FILE         log every byte received and sent, one line each, with the
                     milliseconds since start: "1234.5 rx 49", "1240.1 tx 17"
  --no-pacing        send answers at once instead of at 9600 baud (1.04 ms a byte)
  --seed N           seed of the slow temperature drift (default: from the clock)
  --help             show this text and exit

Fault modes, for testing the program. The probe is answered as usual (except
with --bad-signature), so the program finds the device and meets the fault
while it runs:
  --silent           answer the probe, then no request at all
  --short N          send only the first N bytes (0..10) of each request's answer
  --bad-signature    answer the probe with byte 5 = 17: the program must give up
  --unknown-blocks   answer requests with block numbers 30 and 200, alternating,
                     which the program does not know
  --late MS          start each request's answer MS milliseconds late (0..10000)
  --vanish-after S   after S seconds hang up and exit, like an unplugged device
  --return-after S   with --vanish-after: instead of exiting, come back S seconds
                     after vanishing, as a device that was plugged in again: a
                     new terminal (its path printed as a new line, --link made
                     again), the device's state back to its factory settings;
                     then vanish again S seconds after that, and so on
  --hangup-after S   after S seconds hang up the line once; a new terminal takes
                     its place at once (its path printed as a new line, --link
                     pointed at it without ever being missing), and the device
                     keeps its state
  --stray-byte-after S
                     after S seconds put one stray byte (165) on the line, once,
                     after the answer being sent, if any
  --stray-byte N     the stray byte's value (0..255), 165 unless given; a known
                     block number such as 28 shifts the next answer into a block
                     it is not

Alarms, for showing and testing the program's desktop alarms:
  --heat SENSOR:RATE[:PEAK]
                     heat sensor SENSOR (1..8): its raw reading climbs by RATE
                     degrees a second (0.1..50) from where it stands up to PEAK
                     degrees (1..127, default 65), falls back at the same pace
                     to where it started, and then drifts as usual
  --stall CHANNEL    the fan on CHANNEL (1..4) stands still from the start: it
                     is reported as not turning, with no speed, whatever its power

SIGUSR1 hangs up the line at once, as --hangup-after does. SIGUSR2 stops the fan
given with --stall (channel 1 without it), or starts it again, in turn. Stops on
Ctrl+C or SIGTERM.
)";

namespace {

// The whole text must be the number: from_chars stops at the first character that does not fit, so
// "12x" fails the test end == last, and it skips no leading space or plus sign. A value too large
// for T is refused, and so is a minus sign for an unsigned T. For double it accepts "nan" and
// "inf", which callers must exclude by range.
template <typename T> std::optional<T> ParseNumber(const std::string& text) {
    T value{};
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(text.data(), last, value);
    return error == std::errc() && end == last && !text.empty() ? std::optional<T>(value) : std::nullopt;
}

// Both bounds are allowed. target is written only on success; otherwise the message names the
// option: 11 for --short gives "--short must be a whole number from 0 to 10".
std::string StoreIntInRange(int& target, const std::string& text, int low, int high, const char* what) {
    const auto value = ParseNumber<int>(text);
    if (!value || *value < low || *value > high) {
        return std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
               std::to_string(high);
    }
    target = *value;
    return "";
}

std::string StoreLink(TSimOptions& o, const std::string& v) {
    o.linkPath = v;
    return "";
}

std::string StoreLog(TSimOptions& o, const std::string& v) {
    o.logPath = v;
    return "";
}

std::string StoreShort(TSimOptions& o, const std::string& v) {
    return StoreIntInRange(o.faults.answerLength, v, 0, 10, "--short");
}

std::string StoreLate(TSimOptions& o, const std::string& v) {
    return StoreIntInRange(o.lateMs, v, 0, 10000, "--late");
}

std::string StoreSeed(TSimOptions& o, const std::string& v) {
    o.seed = ParseNumber<uint32_t>(v);
    return o.seed ? "" : "--seed must be a whole number";
}

std::string StoreSeconds(std::optional<double>& target, const std::string& text, const char* what) {
    const auto seconds = ParseNumber<double>(text);
    // Phrased as not inside the range because both comparisons are false for nan; a test for
    // outside the range would let it through. Infinity fails the upper bound.
    if (!seconds || !(*seconds >= 0 && *seconds <= 86400)) { // also refuses nan
        return std::string(what) + " must be a number of seconds from 0 to 86400";
    }
    // 0 is a valid time, so only the empty optional means that the option was not given.
    target = seconds;
    return "";
}

std::string StoreVanishAfter(TSimOptions& o, const std::string& v) {
    return StoreSeconds(o.vanishAfterSeconds, v, "--vanish-after");
}

std::string StoreReturnAfter(TSimOptions& o, const std::string& v) {
    return StoreSeconds(o.returnAfterSeconds, v, "--return-after");
}

std::string StoreHangupAfter(TSimOptions& o, const std::string& v) {
    return StoreSeconds(o.hangupAfterSeconds, v, "--hangup-after");
}

std::string StoreStrayByteAfter(TSimOptions& o, const std::string& v) {
    return StoreSeconds(o.strayByteAfterSeconds, v, "--stray-byte-after");
}

std::string StoreStrayByte(TSimOptions& o, const std::string& v) {
    return StoreIntInRange(o.strayByte, v, 0, 255, "--stray-byte");
}

// SENSOR:RATE[:PEAK]
std::string StoreHeat(TSimOptions& o, const std::string& v) {
    const char* const usage = "--heat must be SENSOR:RATE or SENSOR:RATE:PEAK, with SENSOR 1..8, RATE from "
                              "0.1 to 50 degrees a second and PEAK from 1 to 127 degrees";
    // Starts with one empty field so that back() is valid at the first character. "3:0.5:70"
    // becomes "3", "0.5" and "70"; "3:" leaves an empty second field, which ParseNumber refuses
    // later.
    std::vector<std::string> fields{""};
    for (char ch : v) {
        if (ch == ':') {
            fields.emplace_back();
        } else {
            fields.back() += ch;
        }
    }
    // Must come before fields[1] is read, since a text without a colon yields one field.
    if (fields.size() < 2 || fields.size() > 3) {
        return usage;
    }
    const auto sensor = ParseNumber<int>(fields[0]);
    const auto rate = ParseNumber<double>(fields[1]);
    // Without a third field the peak comes from TSimHeat's own default, so the value is kept in
    // one place. An empty third field, as in "3:1:", is an error and not the default.
    const auto peak =
        fields.size() == 3 ? ParseNumber<int>(fields[2]) : std::optional<int>(TSimHeat{}.peakDegrees);
    // Each optional is tested before it is read. A peak of 127 degrees is 254 half degrees, the
    // highest whole degree a one-byte reading can hold.
    if (!sensor || *sensor < 1 || *sensor > SimSensors || !rate || !(*rate >= 0.1 && *rate <= 50) || !peak ||
        *peak < 1 || *peak > 127) {
        return usage;
    }
    // Sensors count from 1 on the command line and from 0 in the device: "3:0.5" becomes sensor 2,
    // 0.5 degrees a second, peak 65.
    o.heat = TSimHeat{*sensor - 1, *rate, *peak};
    return "";
}

std::string StoreStall(TSimOptions& o, const std::string& v) {
    // Read into a local first, because the user's 1 to 4 is stored as 0 to 3, and stallChannel
    // stays as it was on an error.
    int channel = 0;
    std::string error = StoreIntInRange(channel, v, 1, SimChannels, "--stall");
    if (error.empty()) {
        o.stallChannel = channel - 1;
    }
    return error;
}

// Options with a value: each stores its text into the options, or says why it cannot.
struct TValueOption {
    const char* name;
    std::string (*store)(TSimOptions& options, const std::string& value);
};

// SimUsageText is not derived from this table, so a new row also needs its lines there.
constexpr TValueOption ValueOptions[] = {
    {"--link", StoreLink},
    {"--log", StoreLog},
    {"--short", StoreShort},
    {"--late", StoreLate},
    {"--seed", StoreSeed},
    {"--vanish-after", StoreVanishAfter},
    {"--return-after", StoreReturnAfter},
    {"--hangup-after", StoreHangupAfter},
    {"--stray-byte-after", StoreStrayByteAfter},
    {"--stray-byte", StoreStrayByte},
    {"--heat", StoreHeat},
    {"--stall", StoreStall},
};

// Names match exactly, so "--link=PATH" is not found. The pointer returned refers to the static
// table and stays valid; nullptr means unknown.
const TValueOption* FindValueOption(const std::string& name) {
    for (const TValueOption& option : ValueOptions) {
        if (name == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// Switches: options without a value.
bool ApplySwitch(TSimOptions& o, const std::string& name) {
    if (name == "--no-pacing") {
        o.pacing = false;
    } else if (name == "--silent") {
        o.faults.silent = true;
    } else if (name == "--bad-signature") {
        o.faults.badSignature = true;
    } else if (name == "--unknown-blocks") {
        o.faults.unknownBlocks = true;
    } else if (name == "--help" || name == "-h") {
        // Only sets the flag: parsing goes on, so a later mistake is still reported as an error.
        o.showHelp = true;
    } else {
        return false;
    }
    return true;
}

} // namespace

TParsedOptions ParseSimOptions(const std::vector<std::string>& args) {
    TSimOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (ApplySwitch(options, name)) {
            continue;
        }
        const TValueOption* valueOption = FindValueOption(name);
        if (valueOption == nullptr) {
            return {std::nullopt, "unknown option " + name};
        }
        if (i + 1 >= args.size()) {
            return {std::nullopt, name + " needs a value"};
        }
        // The next argument is taken as the value whatever it looks like: "--link --silent" makes
        // "--silent" the path. The increment makes the loop skip it.
        const std::string error = valueOption->store(options, args[++i]);
        if (!error.empty()) {
            return {std::nullopt, error};
        }
    }
    // Checked after the loop so that the two options may come in either order.
    if (options.returnAfterSeconds && !options.vanishAfterSeconds) {
        return {std::nullopt, "--return-after needs --vanish-after"};
    }
    return {options, ""};
}

} // namespace kovarin::sim
