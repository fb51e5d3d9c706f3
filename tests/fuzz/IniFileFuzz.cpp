// The settings file on arbitrary text: parse it, write one key, read it back, and check that every
// other line is unchanged.
#include "settings/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kovarin;

namespace {

const std::string& FilePath() {
    static const std::string path = [] {
        char pattern[] = "/tmp/kovarin-ini-fuzz-XXXXXX";
        const char* dir = ::mkdtemp(pattern);
        if (dir == nullptr) {
            std::abort();
        }
        return std::string(dir) + "/fuzz.INI";
    }();
    return path;
}

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

// The file's lines without their line ends, leaving out the ones the write may touch: the key's
// own line and the section's header.
std::vector<std::string> UntouchedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        pos = next;
        const std::size_t first = line.find_first_not_of(" \t");
        const std::string lowered = Lower(first == std::string::npos ? "" : line.substr(first));
        if (!lowered.starts_with("fuzz key") && !lowered.starts_with("[fuzz section")) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string original(reinterpret_cast<const char*>(data), size);
    const std::string& path = FilePath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << original;
    }
    TIniFile file(path);
    // Reading anything must be safe.
    (void)file.ReadInteger("Channels", "Mode for channel 0", 1);
    (void)file.ReadString("Sensors", "Sensor description 0", "Sensor 1");

    const std::string value = "fuzzed value 42";
    file.WriteString("Fuzz Section", "Fuzz Key", value);
    if (file.ReadString("fuzz section", "FUZZ KEY", "") != value) {
        std::abort();
    }
    if (UntouchedLines(ReadAll(path)) != UntouchedLines(original)) {
        std::abort();
    }
    return 0;
}
