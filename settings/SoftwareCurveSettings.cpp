// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/SoftwareCurveSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kovarin {

namespace {

// A value can never hold a line break, so this default marks a key that is not there.
constexpr std::string_view Absent = "\n";
// Keys past the eighth input or point are looked for up to here, to refuse a curve with too many.
constexpr int HighestKeyChecked = 32;

// The name and the number are joined by one blank, so ("Point", 3) gives "Point 3"; reading,
// writing and clearing all build their numbered keys here and so agree on the spelling.
std::string Key(std::string_view what, int number) {
    return std::string(what) + " " + std::to_string(number);
}

// The key's value; nullopt when the key is absent or empty.
std::optional<std::string> Value(const TIniText& text, const std::string& section, const std::string& key) {
    std::string value = text.ReadString(section, key, Absent);
    // Empty counts as absent because WriteSoftwareCurve and ClearSoftwareCurve drop a key by
    // storing an empty value.
    if (value == Absent || value.empty()) {
        return std::nullopt;
    }
    return value;
}

// Decimal digits only: no sign, blanks or base prefix.
std::optional<int> WholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The empty test must come before front(). from_chars takes a leading '-' by itself, hence the
    // sign test; it reports overflow through `error`, and the comparison of `end` refuses trailing
    // characters, as in "40 " or "40x". Callers rely on a result never being negative and check
    // upper bounds alone.
    if (text.empty() || text.front() == '-' || text.front() == '+' || error != std::errc() ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Whole degrees, or whole degrees and ".5" (".0" is taken too).
std::optional<double> HalfDegrees(std::string_view text) {
    double extra = 0;
    if (const std::size_t dot = text.find('.'); dot != std::string_view::npos) {
        const std::string_view fraction = text.substr(dot + 1);
        // The fraction is compared as text, so "2.5" gives 2 + 0.5, while "2.", "2.50" and "2.25"
        // are refused. For ".5" the whole part left is empty, which WholeNumber refuses.
        if (fraction != "5" && fraction != "0") {
            return std::nullopt;
        }
        extra = fraction == "5" ? 0.5 : 0;
        text = text.substr(0, dot);
    }
    const std::optional<int> whole = WholeNumber(text);
    if (!whole) {
        return std::nullopt;
    }
    return *whole + extra;
}

// Splits at the first colon: "40:25" becomes 40 °C and 25 %. A second colon lands in the power
// part and fails there as a non-digit. Ranges are left to ReadPoints, which can then name the
// exact fault.
std::optional<TCurvePoint> Point(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<int> celsius = WholeNumber(text.substr(0, colon));
    const std::optional<int> percent = WholeNumber(text.substr(colon + 1));
    if (!celsius || !percent) {
        return std::nullopt;
    }
    return TCurvePoint{*celsius, *percent};
}

// Counts in half degrees to keep the text within what HalfDegrees accepts: 2.5 becomes 5 halves,
// written "2.5"; 2.0 becomes 4, written "2"; 2.3 is rounded to 5 halves and also written "2.5".
std::string FormatHalfDegrees(double celsius) {
    const long half = std::lround(celsius * 2);
    return std::to_string(half / 2) + (half % 2 != 0 ? ".5" : "");
}

// Reads one section, once: the Read... steps fill `curve` and set `present` when they meet a
// filled key, while Refuse records a fault without stopping the reading. Read() then decides
// between absent, refused and valid.
class TSectionReader {
public:
    TSectionReader(const TIniText& text, int channel) : text(text), section(SoftwareCurveSection(channel)) {}

    TSoftwareCurveRead Read() {
        bool present = false;
        ReadInputs(present);
        ReadPoints(present);
        ReadMix(present);
        ReadHysteresis(present);
        ReadFailsafe(present);
        // Starts past the input limit for points as well, so it depends on both limits being the
        // same number.
        for (int number = static_cast<int>(MaxCurveInputs) + 1; number <= HighestKeyChecked; ++number) {
            if (Value(text, section, Key("Input", number))) {
                Refuse(Key("Input", number), "a curve has at most 8 inputs");
            }
            if (Value(text, section, Key("Point", number))) {
                Refuse(Key("Point", number), "a curve has at most 8 points");
            }
        }
        // An absent section returns neither curve nor problem, which keeps it apart from a refused
        // one; this has to precede the minimum checks, which would otherwise refuse every section
        // that isn't there.
        if (!present) {
            return {};
        }
        if (problem.empty() && curve.inputs.empty()) {
            Refuse("Input 1", "a curve needs at least one input");
        }
        if (problem.empty() && curve.points.size() < MinCurvePoints) {
            // Names the next point to fill in: with "Point 1" alone, the size is 1 and the message
            // points at "Point 2".
            Refuse(Key("Point", static_cast<int>(curve.points.size()) + 1),
                   "a curve needs at least two points");
        }
        if (problem.empty()) {
            // Every key has been checked above; this holds the section to the curve's own rules too.
            if (const std::string rule = CurveProblem(curve); !rule.empty()) {
                problem = "[" + section + "] " + rule;
            }
        }
        if (!problem.empty()) {
            return {std::nullopt, problem};
        }
        return {curve, {}};
    }

private:
    // Keeps the first fault and ignores later ones, so the order of the calls in Read() decides
    // which is reported, and follow-on faults from a bad value stay hidden.
    void Refuse(const std::string& key, const std::string& why) {
        if (problem.empty()) {
            problem = "[" + section + "] " + key + ": " + why;
        }
    }

    void ReadInputs(bool& present) {
        for (int number = 1; number <= static_cast<int>(MaxCurveInputs); ++number) {
            const std::string key = Key("Input", number);
            if (const std::optional<std::string> id = Value(text, section, key)) {
                present = true;
                if (!ValidInputId(*id)) {
                    Refuse(key, "not a sensor id (probe:1 to probe:8, or hwmon:CHIP/LABEL)");
                }
                // Appending closes gaps: "Input 1" and "Input 3" become inputs 0 and 1. An invalid
                // id is stored too, but the recorded problem keeps the curve from being returned.
                curve.inputs.push_back(*id);
            }
        }
    }

    void ReadPoints(bool& present) {
        for (int number = 1; number <= static_cast<int>(MaxCurvePoints); ++number) {
            const std::string key = Key("Point", number);
            const std::optional<std::string> value = Value(text, section, key);
            if (!value) {
                continue;
            }
            // Set before parsing, so that a section whose sole key is malformed is refused instead
            // of passing as absent.
            present = true;
            const std::optional<TCurvePoint> point = Point(*value);
            if (!point) {
                Refuse(key, "not TEMP:POWER in whole degrees and percent");
                continue;
            }
            // No lower bounds are needed, since WholeNumber yields no negative number.
            if (point->celsius > 125) {
                Refuse(key, "the temperature must lie from 0 to 125 °C");
            } else if (point->percent > 100) {
                Refuse(key, "the power must lie from 0 to 100 %");
            } else if (!curve.points.empty() && point->celsius <= curve.points.back().celsius) {
                // Temperatures must rise strictly, while the power may stay level: after 40:25,
                // 50:25 passes, but 40:30 and 50:20 are refused. "The point before" is the last
                // one parsed, whatever gap lies between the key numbers.
                Refuse(key, "the temperature must be above the point before");
            } else if (!curve.points.empty() && point->percent < curve.points.back().percent) {
                Refuse(key, "the power must not fall below the point before");
            }
            curve.points.push_back(*point);
        }
    }

    void ReadMix(bool& present) {
        if (const std::optional<std::string> value = Value(text, section, "Mix")) {
            present = true;
            if (const std::optional<TCurveMix> mix = MixOfName(*value)) {
                // Without the key, the mix keeps the value that TSoftwareCurve starts with; the
                // hysteresis and the failsafe work the same way.
                curve.mix = *mix;
            } else {
                Refuse("Mix", "max, average or min");
            }
        }
    }

    void ReadHysteresis(bool& present) {
        if (const std::optional<std::string> value = Value(text, section, "Hysteresis")) {
            present = true;
            const std::optional<double> celsius = HalfDegrees(*value);
            // `celsius` is tested first because it is empty for unparsable text. The limit itself
            // is allowed.
            if (celsius && *celsius <= MaxCurveHysteresis) {
                curve.hysteresis = *celsius;
            } else {
                Refuse("Hysteresis", "0 to 20 °C in half degrees");
            }
        }
    }

    void ReadFailsafe(bool& present) {
        if (const std::optional<std::string> value = Value(text, section, "Failsafe")) {
            present = true;
            // The word must match exactly; "Auto" goes on to WholeNumber and is refused.
            if (*value == "auto") {
                curve.failsafe = {};
            } else if (const std::optional<int> percent = WholeNumber(*value); percent && *percent <= 100) {
                curve.failsafe = {false, *percent};
            } else {
                Refuse("Failsafe", "auto, or a power from 0 to 100");
            }
        }
    }

    // A reference, not a copy: the text must outlive the reader, as it does in ReadSoftwareCurve,
    // where the reader is a temporary.
    const TIniText& text;
    const std::string section;
    // May hold values that break the rules while `problem` is set; Read() hands it out only when
    // `problem` is empty.
    TSoftwareCurve curve;
    std::string problem;
};

} // namespace

std::string SoftwareCurveSection(int channel) {
    return "Software curve " + std::to_string(channel);
}

TSoftwareCurveRead ReadSoftwareCurve(const TIniText& text, int channel) {
    return TSectionReader(text, channel).Read();
}

// Does not check the curve. Inputs and points are numbered from 1 without gaps, so a section read
// from "Point 1" and "Point 3" is written back as "Point 1" and "Point 2".
void WriteSoftwareCurve(TIniBatch& batch, int channel, const TSoftwareCurve& curve) {
    const std::string section = SoftwareCurveSection(channel);
    for (std::size_t i = 0; i < MaxCurveInputs; ++i) {
        batch.SetString(section, Key("Input", static_cast<int>(i) + 1),
                        i < curve.inputs.size() ? curve.inputs[i] : "");
    }
    batch.SetString(section, "Mix", MixName(curve.mix));
    for (std::size_t i = 0; i < MaxCurvePoints; ++i) {
        const std::string value = i < curve.points.size() ? std::to_string(curve.points[i].celsius) + ":" +
                                                                std::to_string(curve.points[i].percent)
                                                          : std::string();
        batch.SetString(section, Key("Point", static_cast<int>(i) + 1), value);
    }
    batch.SetString(section, "Hysteresis", FormatHalfDegrees(curve.hysteresis));
    // The fixed power is stored only when the failsafe isn't automatic; a percentage held beside
    // the automatic setting is not saved.
    batch.SetString(section, "Failsafe",
                    curve.failsafe.automatic ? std::string("auto") : std::to_string(curve.failsafe.percent));
}

// Covers the same keys as WriteSoftwareCurve. A key added there must be emptied here too, or the
// cleared section would still hold a value.
void ClearSoftwareCurve(TIniBatch& batch, int channel) {
    const std::string section = SoftwareCurveSection(channel);
    for (std::size_t i = 1; i <= MaxCurveInputs; ++i) {
        batch.SetString(section, Key("Input", static_cast<int>(i)), "");
    }
    batch.SetString(section, "Mix", "");
    for (std::size_t i = 1; i <= MaxCurvePoints; ++i) {
        batch.SetString(section, Key("Point", static_cast<int>(i)), "");
    }
    batch.SetString(section, "Hysteresis", "");
    batch.SetString(section, "Failsafe", "");
}

// Index 0 pairs the section "Software curve 1" with the key "Mode for channel 0". A mode key that
// is absent reads as cmManual, so that channel doesn't resume a curve.
TCurvesAtStart ReadCurvesAtStart(const TIniText& text) {
    TCurvesAtStart start;
    for (int c = 0; c < ChannelCount; ++c) {
        const TSoftwareCurveRead read = ReadSoftwareCurve(text, c + 1);
        // Kept whatever the saved mode is, so a valid curve is available even for a channel that
        // does not resume it.
        start.curves[c] = read.curve;
        // The saved modes' keys count the channels from 0, as every key of [Channels] does.
        const bool savedInCurve =
            text.ReadInteger("Channels", "Mode for channel " + std::to_string(c), cmManual) == cmCurve;
        start.resume[c] = savedInCurve && read.curve.has_value();
        // A refused section is reported in any mode, with the note about the channel added if it
        // was saved in Curve mode. The branch below is thus left with absent sections, which
        // matter only in that mode; otherwise an absent section is normal and gives no line.
        if (read.Refused()) {
            start.problems.push_back(read.problem + (savedInCurve ? "; channel " + std::to_string(c + 1) +
                                                                        " stays as the device reports it"
                                                                  : std::string()));
        } else if (savedInCurve && !read.curve) {
            start.problems.push_back("[" + SoftwareCurveSection(c + 1) + "] is missing; channel " +
                                     std::to_string(c + 1) + " stays as the device reports it");
        }
    }
    return start;
}

} // namespace kovarin
