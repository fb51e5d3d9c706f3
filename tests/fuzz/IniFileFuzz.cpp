// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file's format on arbitrary text, in memory: read keys, apply a batch of two edits,
// read them back, check that every other line is unchanged and that applying the batch again
// changes nothing. No file is written, so a run does many thousands of inputs a second; the file
// system side has its own round trip in the ordinary tests (tests/settings).
#include "settings/IniText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace kovarin;

namespace {

// Whether `line` starts with `prefix` (lower case), without regard to case.
bool StartsWithFolded(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = line[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The text's lines without their line ends, leaving out the ones the edits may touch: the keys'
// own lines and their sections' headers. Views into `text`.
std::vector<std::string_view> UntouchedLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        pos = next;
        const std::size_t first = line.find_first_not_of(" \t");
        const std::string_view rest =
            first == std::string_view::npos ? std::string_view() : line.substr(first);
        if (!StartsWithFolded(rest, "fuzz key") && !StartsWithFolded(rest, "[fuzz section") &&
            !StartsWithFolded(rest, "mode for channel 0") && !StartsWithFolded(rest, "[channels")) {
            lines.push_back(line);
        }
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string original(reinterpret_cast<const char*>(data), size);
    TIniText text(original);
    // Reading anything must be safe.
    (void)text.ReadInteger("Channels", "Mode for channel 0", 1);
    (void)text.ReadString("Sensors", "Sensor description 0", "Sensor 1");
    (void)text.ReadBool("General", "Load hidden", false);

    const std::string value = "fuzzed value 42";
    TIniBatch batch;
    batch.SetString("Fuzz Section", "Fuzz Key", value);
    batch.SetInteger("Channels", "Mode for channel 0", 2);
    text.Apply(batch);
    if (text.ReadString("fuzz section", "FUZZ KEY", "") != value ||
        text.ReadInteger("CHANNELS", "mode for channel 0", 1) != 2) {
        std::abort();
    }
    if (UntouchedLines(text.Bytes()) != UntouchedLines(original)) {
        std::abort();
    }
    const std::string once = text.Bytes();
    text.Apply(batch);
    if (text.Bytes() != once) {
        std::abort();
    }
    return 0;
}
