// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A strict reader of the Prometheus text exposition format, as far as our output uses it: every
// line is a "# HELP", a "# TYPE" or a sample; a family's TYPE comes once, before its samples, and
// its samples are not split by other families; label values use only the escapes \\, \" and \n;
// the text ends in a line feed. Anything else is an error naming the line.

#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace kovarin::test {

struct TPromSample {
    std::string name;
    std::map<std::string, std::string> labels; // values unescaped
    std::string value;
};

struct TPromText {
    std::vector<TPromSample> samples;
    std::map<std::string, std::string> types;
    std::string error; // empty when the text is valid
};

namespace prom_detail {

inline const std::regex MetricName("[a-zA-Z_:][a-zA-Z0-9_:]*");
inline const std::regex LabelName("[a-zA-Z_][a-zA-Z0-9_]*");
inline const std::regex Value(R"([-+]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][-+]?[0-9]+)?|NaN|[-+]Inf)");
inline const std::regex HelpLine(R"(# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) (([^\\]|\\[\\n])*))");
inline const std::regex
    TypeLine(R"(# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped))");

// Reads `{a="x",b="y"}` from `line` at `pos`; false on any deviation.
inline bool ReadLabels(const std::string& line, std::size_t& pos,
                       std::map<std::string, std::string>& labels) {
    if (pos >= line.size() || line[pos] != '{') {
        return true; // no labels
    }
    ++pos;
    while (true) {
        const std::size_t equals = line.find('=', pos);
        if (equals == std::string::npos || !std::regex_match(line.substr(pos, equals - pos), LabelName)) {
            return false;
        }
        const std::string label = line.substr(pos, equals - pos);
        pos = equals + 1;
        if (pos >= line.size() || line[pos] != '"') {
            return false;
        }
        ++pos;
        std::string value;
        while (true) {
            if (pos >= line.size()) {
                return false;
            }
            const char c = line[pos++];
            if (c == '"') {
                break;
            }
            if (c == '\\') {
                if (pos >= line.size()) {
                    return false;
                }
                const char escaped = line[pos++];
                if (escaped == '\\' || escaped == '"') {
                    value += escaped;
                } else if (escaped == 'n') {
                    value += '\n';
                } else {
                    return false;
                }
            } else {
                value += c;
            }
        }
        if (!labels.emplace(label, value).second) {
            return false; // a label twice
        }
        if (pos < line.size() && line[pos] == ',') {
            ++pos;
            continue;
        }
        if (pos < line.size() && line[pos] == '}') {
            ++pos;
            return true;
        }
        return false;
    }
}

} // namespace prom_detail

inline TPromText ParsePrometheus(const std::string& text) {
    using namespace prom_detail;
    TPromText result;
    if (text.empty() || text.back() != '\n') {
        result.error = "the text does not end in a line feed";
        return result;
    }
    std::set<std::string> finished; // families whose samples have ended
    std::string current;
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        const std::string where = "line " + std::to_string(number) + ": " + line;
        std::smatch match;
        if (std::regex_match(line, match, HelpLine)) {
            continue;
        }
        if (std::regex_match(line, match, TypeLine)) {
            const std::string name = match[1];
            if (!result.types.emplace(name, match[2]).second) {
                result.error = "a second TYPE, " + where;
                return result;
            }
            continue;
        }
        std::size_t pos = 0;
        while (pos < line.size() && line[pos] != '{' && line[pos] != ' ') {
            ++pos;
        }
        TPromSample sample;
        sample.name = line.substr(0, pos);
        if (!std::regex_match(sample.name, MetricName) || !ReadLabels(line, pos, sample.labels) ||
            pos >= line.size() || line[pos] != ' ') {
            result.error = "not a sample, " + where;
            return result;
        }
        sample.value = line.substr(pos + 1);
        if (!std::regex_match(sample.value, Value)) {
            result.error = "not a value, " + where;
            return result;
        }
        if (result.types.count(sample.name) == 0) {
            result.error = "a sample before its TYPE, " + where;
            return result;
        }
        if (sample.name != current) {
            if (finished.count(sample.name) != 0) {
                result.error = "a family split by another, " + where;
                return result;
            }
            if (!current.empty()) {
                finished.insert(current);
            }
            current = sample.name;
        }
        result.samples.push_back(std::move(sample));
    }
    return result;
}

// The samples of one metric, in order.
inline std::vector<TPromSample> SamplesOf(const TPromText& text, const std::string& name) {
    std::vector<TPromSample> found;
    for (const TPromSample& sample : text.samples) {
        if (sample.name == name) {
            found.push_back(sample);
        }
    }
    return found;
}

} // namespace kovarin::test
