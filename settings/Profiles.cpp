// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Profiles.h"

#include "settings/IniFile.h"
#include "settings/IniText.h"
#include "settings/SoftwareCurveSettings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kovarin {

namespace {

// Turns a device setup into INI text and back, and keeps such texts in a folder, one file per
// profile. One table of bindings, built over a given profile, serves both directions: writing
// formats the value behind each pointer, and parsing stores into it. A load passes the name check,
// the file read, the duplicate check, the parse and range check of each key, the software curves
// and at last CheckProfile; the first problem ends it with a reason. Saving parses its own text
// before it replaces the file. The store holds only the folder's path, so its operations look at
// the disk anew.
constexpr std::string_view Extension = ".ini";
// What a read gives for a key that is not there; no value written by the program starts with it.
constexpr std::string_view Absent = "\x01";

// How a value is spelled in the file. HalfDegrees holds a count of half degrees and is written in
// degrees, so 85 stands as "42.5"; Mode is written as a word.
enum class TKind { Integer, HalfDegrees, Bool, Mode };

// One key of the file and the profile's value it carries.
struct TBinding {
    std::string section;
    std::string key;
    TKind kind;
    // Exactly one of the two pointers is set, chosen by `kind`. Both point into the profile given
    // to Bindings, so a binding must not be used once that profile is gone.
    int32_t* value = nullptr; // Integer, HalfDegrees, Mode
    bool* flag = nullptr;     // Bool
    // The limits are in the stored unit, which is half degrees for HalfDegrees. The default stays
    // for Bool bindings, where the range is not consulted.
    TProfileRange range{0, 1};
};

// The position is the stored mode number: "effect" is read as 2 and 2 is written as "effect".
// Moving a name would change what existing files mean.
constexpr std::array<std::string_view, 4> ModeNames = {"auto", "manual", "effect", "curve"};

// Channels count from 0 in the code and from 1 in a profile file, so index 0 is section "Channel
// 1".
std::string ChannelSection(int c) {
    return "Channel " + std::to_string(c + 1);
}

// Appends one channel's keys in file order. The bindings keep pointers into `ch`, so it must be
// the element inside the profile itself and not a temporary copy.
void AddChannel(std::vector<TBinding>& out, int c, TProfileChannel& ch) {
    const std::string s = ChannelSection(c);
    out.push_back({s, "Mode", TKind::Mode, &ch.mode, nullptr, ModeRange});
    out.push_back({s, "Manual power", TKind::Integer, &ch.manualPower, nullptr, PercentRange});
    out.push_back({s, "Monitor RPM", TKind::Bool, nullptr, &ch.monitorRpm});
    out.push_back({s, "Sensor", TKind::Integer, &ch.sensorIndex, nullptr, SensorRange});
    out.push_back({s, "Full power temperature", TKind::HalfDegrees, &ch.fullPowerHalfDegrees, nullptr,
                   HalfDegreeRange});
    out.push_back(
        {s, "Alarm temperature", TKind::HalfDegrees, &ch.alarmHalfDegrees, nullptr, HalfDegreeRange});
    out.push_back({s, "Hysteresis", TKind::HalfDegrees, &ch.hysteresisHalfDegrees, nullptr, HalfDegreeRange});
    // Curve temperatures are whole degrees, unlike the half degrees of the limits above;
    // CurveSetupFault doubles them before it compares. The point numbers in these keys start at 0.
    for (int j = 0; j < CurvePointCount; ++j) {
        out.push_back({s, "Curve temperature " + std::to_string(j), TKind::Integer, &ch.curveTemp[j], nullptr,
                       CurveTempRange});
    }
    for (int j = 0; j < CurvePointCount; ++j) {
        out.push_back({s, "Curve power " + std::to_string(j), TKind::Integer, &ch.curvePower[j], nullptr,
                       PercentRange});
    }
    out.push_back({s, "Effect type", TKind::Integer, &ch.effectKind, nullptr, EffectKindRange});
    out.push_back({s, "Randomness", TKind::Integer, &ch.randomness, nullptr, RandomnessRange});
    out.push_back({s, "Ticks high", TKind::Integer, &ch.ticksHigh, nullptr, EffectTicksRange});
    out.push_back({s, "Ticks low", TKind::Integer, &ch.ticksLow, nullptr, EffectTicksRange});
    out.push_back({s, "Increment", TKind::Integer, &ch.increment, nullptr, EffectTicksRange});
    out.push_back({s, "Decrement", TKind::Integer, &ch.decrement, nullptr, EffectTicksRange});
    out.push_back(
        {s, "Ticks per increment", TKind::Integer, &ch.ticksPerIncrement, nullptr, EffectTicksRange});
    out.push_back(
        {s, "Ticks per decrement", TKind::Integer, &ch.ticksPerDecrement, nullptr, EffectTicksRange});
}

// Every key of a profile file, in the order in which it is written.
std::vector<TBinding> Bindings(TProfile& p) {
    // The list points into `p`, which must stay in place while the list is used. `p` is not const
    // because the parser writes through the same pointers that the formatter reads.
    std::vector<TBinding> out;
    out.push_back({"General", "PWM frequency", TKind::Integer, &p.pwmFrequency, nullptr, PwmFrequencyRange});
    out.push_back({"General", "Visual alarm", TKind::Bool, nullptr, &p.visualAlarm});
    out.push_back({"General", "Audible alarm", TKind::Bool, nullptr, &p.audibleAlarm});
    out.push_back({"Fans", "Step limit", TKind::Integer, &p.stepLimit, nullptr, ByteRange});
    out.push_back({"Fans", "Step up", TKind::Integer, &p.stepUp, nullptr, ByteRange});
    out.push_back({"Fans", "Step down", TKind::Integer, &p.stepDown, nullptr, ByteRange});
    // The key counts from 1: scaleFactors[0] is written as "Scale factor 1".
    for (int s = 0; s < SensorCount; ++s) {
        out.push_back({"Sensors", "Scale factor " + std::to_string(s + 1), TKind::Integer, &p.scaleFactors[s],
                       nullptr, ByteRange});
    }
    for (int c = 0; c < ChannelCount; ++c) {
        AddChannel(out, c, p.channels[c]);
    }
    return out;
}

// Division by two gives the whole degrees and an odd count adds ".5": 84 becomes "42" and 85
// becomes "42.5".
std::string FormatHalfDegrees(int32_t half) {
    const std::string whole = std::to_string(half / 2);
    if (half % 2 == 0) {
        return whole;
    }
    // Division truncates towards zero, so -1 gives a whole part of 0 and loses its sign; the minus
    // is put back here for "-0.5". For -3 the whole part is already "-1", which gives "-1.5".
    return (half < 0 && half / 2 == 0 ? "-" : "") + whole + ".5";
}

std::string Format(const TBinding& b) {
    switch (b.kind) {
    case TKind::Bool:
        return *b.flag ? "1" : "0";
    case TKind::HalfDegrees:
        return FormatHalfDegrees(*b.value);
    case TKind::Mode:
        // A mode without a name is written as its number, which Parse accepts for no mode. Saving
        // such a setup is therefore refused by the check in TProfileStore::Save, and the index
        // never leaves ModeNames.
        if (*b.value >= 0 && *b.value < static_cast<int32_t>(ModeNames.size())) {
            return std::string(ModeNames[*b.value]);
        }
        return std::to_string(*b.value);
    case TKind::Integer:
        break;
    }
    return std::to_string(*b.value);
}

// Whole degrees, or whole degrees and ".5" (".0" is taken too), as half degrees.
bool ParseHalfDegrees(std::string_view text, int32_t& half) {
    // "42.5" splits into the digits "42" and the fraction "5", which gives 42 * 2 + 1 = 85.
    // "42.25" and "42." are refused, because only "5" and "0" may follow the dot.
    int extra = 0;
    const std::size_t dot = text.find('.');
    if (dot != std::string_view::npos) {
        const std::string_view fraction = text.substr(dot + 1);
        if (fraction != "5" && fraction != "0") {
            return false;
        }
        extra = fraction == "5" ? 1 : 0;
        text = text.substr(0, dot);
    }
    int whole = 0;
    // Only digits pass, so a sign or a space is refused. The empty text, as left by ".5", needs
    // its own test because all_of is true for an empty range. The limit of 100000 keeps the
    // doubled value at 200001 or below, far from overflowing 32 bits.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        !ParseIniInteger(text, whole) || whole > 100000) {
        return false;
    }
    half = whole * 2 + extra;
    return true;
}

// The sizes are compared first, since std::equal reads as many characters from `b` as `a` has. The
// cast to unsigned char is needed because tolower is undefined for negative values other than EOF.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Stores the value through the binding's pointer and returns true, or returns false and leaves the
// profile's value as it was. The range is not looked at here; ParseProfileText compares it
// afterwards.
bool Parse(const TBinding& b, std::string_view text) {
    switch (b.kind) {
    case TKind::Bool:
        if (text != "0" && text != "1") {
            return false;
        }
        *b.flag = text == "1";
        return true;
    case TKind::HalfDegrees:
        return ParseHalfDegrees(text, *b.value);
    case TKind::Mode:
        // The index of the matching name becomes the value, so "Manual" and "manual" both store 1.
        // Numbers are not accepted in place of names.
        for (std::size_t m = 0; m < ModeNames.size(); ++m) {
            if (EqualsIgnoringCase(text, ModeNames[m])) {
                *b.value = static_cast<int32_t>(m);
                return true;
            }
        }
        return false;
    case TKind::Integer:
        break;
    }
    int value = 0;
    if (!ParseIniInteger(text, value)) {
        return false;
    }
    *b.value = value;
    return true;
}

// Words the permitted values as they would be typed in the file: half-degree limits are turned
// back into degrees, so an upper limit of 255 would read "127.5".
std::string RangeText(const TBinding& b) {
    if (b.kind == TKind::HalfDegrees) {
        return FormatHalfDegrees(b.range.low) + " to " + FormatHalfDegrees(b.range.high);
    }
    if (b.kind == TKind::Mode) {
        return "auto, manual, effect or curve";
    }
    if (b.kind == TKind::Bool) {
        return "0 or 1";
    }
    return std::to_string(b.range.low) + " to " + std::to_string(b.range.high);
}

TProfileResult Failure(TProfileError error, std::string reason) {
    return {error, std::move(reason)};
}

// The load returned here holds a default profile and not the values read so far, so a refused file
// never hands on half a setup.
TProfileLoad Refusal(const std::string& path, const std::string& why) {
    TProfileLoad load;
    load.error = TProfileError::Refused;
    load.reason = path + ": " + why;
    return load;
}

// A space at either end gets its own wording, because such a name may consist of permitted
// characters only and the general rule would not explain the refusal.
std::string BadNameReason(std::string_view name) {
    if (!name.empty() && (name.front() == ' ' || name.back() == ' ')) {
        return "invalid profile name \"" + std::string(name) +
               "\": a name neither starts nor ends with a space";
    }
    return "invalid profile name \"" + std::string(name) +
           "\": use 1 to 32 ASCII letters, digits, spaces, '-' or '_'";
}

// Why the channel's curve setup breaks the channel dialog's rules, naming its keys.
std::string CurveSetupFault(const TProfileChannel& channel, TProfileFault fault) {
    const std::string fullPower = FormatHalfDegrees(channel.fullPowerHalfDegrees);
    switch (fault) {
    case TProfileFault::AlarmOutOfRange:
        return "Alarm temperature = " + FormatHalfDegrees(channel.alarmHalfDegrees) +
               " must lie above the Full power temperature (" + fullPower +
               ") and at most at 127.5, or be 0 for no alarm";
    case TProfileFault::HysteresisOutOfRange:
        return "Hysteresis = " + FormatHalfDegrees(channel.hysteresisHalfDegrees) +
               " must not exceed the Alarm temperature (" + FormatHalfDegrees(channel.alarmHalfDegrees) + ")";
    default:
        break;
    }
    for (int j = 0; j < CurvePointCount; ++j) {
        // The point is in whole degrees and the limit in half degrees. With a limit of 85 (42.5
        // degrees), a point at 45 gives 90 > 85 and is named; a point at 42 gives 84 and passes.
        if (channel.curveTemp[j] * 2 > channel.fullPowerHalfDegrees) {
            return "Curve temperature " + std::to_string(j) + " = " + std::to_string(channel.curveTemp[j]) +
                   " lies above the Full power temperature (" + fullPower + ")";
        }
    }
    // Reached only when no point lies above the full power temperature, so the fault is put down
    // to the order of the points.
    return "the curve falls: each point must lie at or above the one before it";
}

// Expects the mode of something that is not a regular file; the caller has tested that.
std::string NotRegular(mode_t mode) {
    const char* kind = S_ISDIR(mode)    ? "a directory"
                       : S_ISFIFO(mode) ? "a named pipe (FIFO)"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "not a file";
    return std::string("it is ") + kind + ", not a regular file";
}

// The whole file, read only when it is regular and small; nothing but stat() touches any other.
TProfileLoad ReadProfileFile(const std::string& path, std::string& text) {
    struct stat st {};
    // stat follows symbolic links, so a link is judged by what it points to.
    if (::stat(path.c_str(), &st) != 0) {
        TProfileLoad load;
        // Only ENOENT counts as Missing. Any other failure, such as a folder without search
        // permission, is Refused and keeps the system's own words.
        load.error = errno == ENOENT ? TProfileError::Missing : TProfileError::Refused;
        load.reason = path + ": " + std::strerror(errno);
        return load;
    }
    if (!S_ISREG(st.st_mode)) {
        return Refusal(path, NotRegular(st.st_mode));
    }
    // With O_NONBLOCK, opening a FIFO that took the file's place after the stat returns at once
    // instead of waiting for a writer. O_CLOEXEC keeps the descriptor from programs started
    // meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return Refusal(path, std::string("it cannot be read (") + std::strerror(errno) + ")");
    }
    // Checked again on what was opened: the name may have changed hands since the stat.
    TProfileLoad load;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        load = Refusal(path, "it is not a regular file");
    } else {
        std::array<char, 4096> buffer{};
        ssize_t got = 0;
        // The size is tested before each append, so the text ends at 65536 + 4096 bytes at the
        // most, even when the file grows during the read. `text` must come in empty, because the
        // bytes are appended and its whole size is counted.
        while ((got = ::read(fd, buffer.data(), buffer.size())) > 0 && text.size() <= MaxProfileFileSize) {
            text.append(buffer.data(), static_cast<std::size_t>(got));
        }
        if (got < 0) {
            // The reason is built before close, which could change errno.
            load = Refusal(path, std::string("it cannot be read (") + std::strerror(errno) + ")");
        } else if (text.size() > MaxProfileFileSize) {
            load = Refusal(path, "it is larger than 64 KiB");
        }
    }
    ::close(fd);
    return load;
}

} // namespace

// The ranges are spelled out instead of using isalnum, whose answer depends on the locale. The
// test for an empty name comes first, since front() and back() need at least one character.
bool ValidProfileName(std::string_view name) {
    const auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
               c == '-' || c == '_';
    };
    // A name that starts or ends with a space looks like another name in every list.
    return !name.empty() && name.size() <= MaxProfileNameLength &&
           std::all_of(name.begin(), name.end(), allowed) && name.front() != ' ' && name.back() != ' ';
}

std::string ProfilesFolder(const TSettingsEnvironment& environment) {
    return ConfigHome(environment) + "/kovarin-controller/profiles";
}

// The time uses '-' because ValidProfileName does not allow ':'. With a four-digit year the name
// has 13 + 10 + 1 + 5 = 29 characters, which fits the limit of 32.
std::string BeforeResetProfileName(const std::tm& when) {
    std::array<char, 64> name{};
    std::strftime(name.data(), name.size(), "Before reset %Y-%m-%d %H-%M", &when);
    return name.data();
}

// Works on a copy because Bindings needs a profile it may write to. A channel without a software
// curve gets no section at all, so that the file can tell "none" from a curve.
std::string ProfileText(const TProfile& profile) {
    TProfile copy = profile;
    TIniBatch batch;
    for (const TBinding& b : Bindings(copy)) {
        batch.SetString(b.section, b.key, Format(b));
    }
    for (int c = 0; c < ChannelCount; ++c) {
        if (profile.softwareCurves[c]) {
            WriteSoftwareCurve(batch, c + 1, *profile.softwareCurves[c]);
        }
    }
    TIniText text("; Kovarin Controller profile\n");
    text.Apply(batch);
    return text.Bytes();
}

TProfileLoad ParseProfileText(std::string_view text, const std::string& path) {
    const TIniText file{std::string(text)};
    TProfileLoad load;
    // Looked for in the raw text before any lookup: ReadString gives one value per key, so a
    // second one would go unnoticed.
    const std::string duplicate = FirstDuplicateKey(text);
    if (!duplicate.empty()) {
        return Refusal(path, duplicate + " is given twice");
    }
    // The bindings point into load.profile, so each successful Parse fills the result directly.
    for (const TBinding& b : Bindings(load.profile)) {
        const std::string value = file.ReadString(b.section, b.key, Absent);
        const std::string where = "[" + b.section + "] " + b.key;
        if (value == Absent) {
            return Refusal(path, where + " is missing");
        }
        if (!Parse(b, value)) {
            return Refusal(path, where + " = \"" + value + "\" is not a valid value (" + RangeText(b) + ")");
        }
        // A Bool binding has no `value` pointer, so it must not be dereferenced here, and Parse
        // has already limited it to 0 or 1. Other kinds are compared in their stored unit: "127.5"
        // is checked as 255.
        const int32_t number = b.flag != nullptr ? 0 : *b.value;
        if (b.flag == nullptr && (number < b.range.low || number > b.range.high)) {
            return Refusal(path, where + " = " + value + " is out of range (" + RangeText(b) + ")");
        }
    }
    // A section the settings file would refuse refuses the profile whole, naming its key.
    for (int c = 0; c < ChannelCount; ++c) {
        // Software curve sections are numbered from 1, like the channel sections.
        TSoftwareCurveRead curve = ReadSoftwareCurve(file, c + 1);
        if (curve.Refused()) {
            return Refusal(path, curve.problem);
        }
        load.profile.softwareCurves[c] = std::move(curve.curve);
    }
    // Runs last because it judges how values fit together, which the range of a single key cannot
    // show, such as an alarm temperature below the full power temperature.
    const TProfileCheck check = CheckProfile(load.profile);
    if (check.fault == TProfileFault::Valid) {
        return load;
    }
    // Must come before the return below, which uses channelIndex as an array index; a negative one
    // means that the fault belongs to no channel.
    if (check.channelIndex < 0 || check.fault == TProfileFault::OutOfRange) {
        return Refusal(path, "a value is out of range");
    }
    return Refusal(path, "[" + ChannelSection(check.channelIndex) + "] " +
                             CurveSetupFault(load.profile.channels[check.channelIndex], check.fault));
}

// Takes a path as it is and checks no profile name. `text` receives the bytes even when the parser
// refuses them, but stays untouched when the file could not be read.
TProfileLoad LoadProfileFile(const std::string& path, std::string* text) {
    std::string bytes;
    TProfileLoad read = ReadProfileFile(path, bytes);
    if (!read.Ok()) {
        return read;
    }
    TProfileLoad load = ParseProfileText(bytes, path);
    if (text != nullptr) {
        *text = std::move(bytes);
    }
    return load;
}

TProfileStore::TProfileStore(std::string folder) : folder(std::move(folder)) {}

// Does not check the name itself: Load, Save and Delete call ValidProfileName first, which keeps
// separators and dots out of the path.
std::string TProfileStore::PathOf(std::string_view name) const {
    return folder + "/" + std::string(name) + std::string(Extension);
}

// Goes by file names alone, so a listed profile may still be refused by Load. An error ends the
// walk without being reported: an absent folder gives an empty list, and a failure midway gives
// the names found until then.
std::vector<std::string> TProfileStore::List() const {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string file = it->path().filename().string();
        // The size must exceed the extension's, so a file called just ".ini" yields no empty name.
        if (file.size() > Extension.size() && file.ends_with(Extension)) {
            const std::string name = file.substr(0, file.size() - Extension.size());
            if (ValidProfileName(name)) {
                names.push_back(name);
            }
        }
    }
    // The folder's own order is unspecified, and Matching relies on this one to choose among equal
    // profiles. The order is by bytes, so capitals come before small letters.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<TProfileStore::TRefusedFile> TProfileStore::RefusedFiles() const {
    std::vector<TRefusedFile> refused;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string file = it->path().filename().string();
        // Files that start with a dot are passed over without a report, although List leaves them
        // out as well.
        if (file.size() > Extension.size() && file.ends_with(Extension) && !file.starts_with(".")) {
            const std::string name = file.substr(0, file.size() - Extension.size());
            if (!ValidProfileName(name)) {
                refused.push_back(
                    {it->path().string(), it->path().string() + ": refused, " + BadNameReason(name)});
            }
        }
    }
    std::sort(refused.begin(), refused.end(),
              [](const TRefusedFile& a, const TRefusedFile& b) { return a.path < b.path; });
    return refused;
}

TProfileLoad TProfileStore::Load(std::string_view name) const {
    if (!ValidProfileName(name)) {
        TProfileLoad load;
        load.error = TProfileError::BadName;
        load.reason = BadNameReason(name);
        return load;
    }
    const std::string path = PathOf(name);
    std::string text;
    TProfileLoad read = ReadProfileFile(path, text);
    // Replaces the system's wording with one that names the profile; the error stays Missing, so
    // the test below still returns it.
    if (read.error == TProfileError::Missing) {
        read.reason = "no profile named \"" + std::string(name) + "\" (" + path + ")";
    }
    if (!read.Ok()) {
        return read;
    }
    return ParseProfileText(text, path);
}

TProfileResult TProfileStore::Save(std::string_view name, const TProfile& profile) const {
    if (!ValidProfileName(name)) {
        return Failure(TProfileError::BadName, BadNameReason(name));
    }
    const std::string path = PathOf(name);
    const std::string text = ProfileText(profile);
    // The device's setup holds a value that the file would not take back: the reason names the
    // setup's value, not the file, which is never written.
    const TProfileLoad check = ParseProfileText(text, "the current setup");
    if (!check.Ok()) {
        // Only the error and the reason are returned; the parsed profile is dropped in the
        // conversion to TProfileResult.
        return check;
    }
    try {
        // The text written is the very one that has just passed the parser. A write failure
        // arrives as an exception and becomes a result here, so callers look only at the result.
        ReplaceWholeFile(path, text, true);
    } catch (const TSettingsWriteError& error) {
        return Failure(TProfileError::WriteFailed, error.what());
    }
    return {};
}

// The file is not read first, so a profile that Load refuses can still be deleted.
TProfileResult TProfileStore::Delete(std::string_view name) const {
    if (!ValidProfileName(name)) {
        return Failure(TProfileError::BadName, BadNameReason(name));
    }
    const std::string path = PathOf(name);
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT) {
            return Failure(TProfileError::Missing,
                           "no profile named \"" + std::string(name) + "\" (" + path + ")");
        }
        return Failure(TProfileError::WriteFailed,
                       "Unable to remove " + path + " (" + std::strerror(errno) + ")");
    }
    return {};
}

// Loads the files one by one until the first match, so each call reads from the disk. With no
// profile files the answer is nullopt.
std::optional<std::string> TProfileStore::Matching(const TProfile& current) const {
    for (const std::string& name : List()) {
        TProfileLoad load = Load(name);
        // A profile without a channel's software curve leaves that curve alone, whatever it is.
        for (int c = 0; c < ChannelCount; ++c) {
            // Filling the gap from `current` makes that channel's curve compare equal in the test
            // below; a curve that the profile does hold must really match.
            if (!load.profile.softwareCurves[c]) {
                load.profile.softwareCurves[c] = current.softwareCurves[c];
            }
        }
        // Ok() has to be asked too: a refused load carries a default profile, which must not count
        // as a match for a device that happens to hold the same values.
        if (load.Ok() && load.profile == current) {
            return name;
        }
    }
    return std::nullopt;
}

} // namespace kovarin
