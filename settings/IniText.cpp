// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IniText.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

// The text is handled as 8-bit bytes: a read finds the one key it is about, and an edit splices the
// new value into the old text, so that every byte outside the changed value stays as it was. Both
// encodings agree on ASCII, so brackets, '=' and line ends are found the same way in either.

namespace kovarin {

namespace {

// Looks up keys in INI text and edits them in place without building a parsed model: each read or
// edit scans the text from its start. Find does the scan and returns offsets; FindValue copies the
// value out for the TIniText readers, and SetValue uses the same offsets to replace a value or
// insert a line. TIniBatch only collects edits as strings, and TIniText::Apply plays them through
// SetValue one by one. Integer and boolean reads go through ParseIniInteger, so a value that
// breaks its rule ends as the caller's default.
constexpr std::size_t MaxValueLength = 2047;
constexpr std::string_view Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, whatever the locale. Bytes of 0x80 and above compare exactly, so
// accented letters in a UTF-8 name must match in case too.
char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

// Where a key is, or where it would go. Offsets are into the text.
struct TLocation {
    bool sectionFound = false;
    bool keyFound = false;
    std::size_t valueBegin = 0; // keyFound: the value, blanks around it excluded
    std::size_t valueEnd = 0;
    std::size_t insertAt = 0; // sectionFound: just after the section's last key line (or its header)
};

// Stops at the first matching key, or at the next closed header after the section. Without a
// match, insertAt still marks the end of the last key line: in "[A]\nx=1\n\n[B]\n", looking for y
// in A gives 8, so the new line goes before the blank one.
TLocation Find(std::string_view text, std::string_view section, std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    TLocation where;
    bool inSection = false;
    std::size_t pos = text.starts_with(Bom) ? Bom.size() : 0;
    while (pos < text.size()) {
        std::size_t lineEnd = text.find('\n', pos);
        const std::size_t next = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        if (lineEnd > pos && text[lineEnd - 1] == '\r')
            --lineEnd;

        std::size_t begin = pos;
        while (begin < lineEnd && IsBlank(text[begin]))
            ++begin;
        const std::string_view line = text.substr(begin, lineEnd - begin);
        // Advance before the checks below: each continue relies on pos being at the next line
        // already, or the loop would never end.
        pos = next;

        if (line.starts_with('[')) {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos)
                continue; // not a header: ignored
            if (inSection)
                break; // only the first section of the name counts
            if (SameName(Trim(line.substr(1, close - 1)), section)) {
                inSection = true;
                where.sectionFound = true;
                where.insertAt = next;
            }
            continue;
        }
        if (!inSection || line.starts_with(';'))
            continue;
        // The first '=' splits the line, so "a=b=c" is key a with value "b=c".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        where.insertAt = next;
        if (!SameName(Trim(line.substr(0, equals)), key))
            continue;

        // equals counts from begin, so both are added to get an offset into the text. For "  Speed
        // = 40 " at offset 0, begin is 2 and equals is 6: valueBegin starts at 9 and moves to 10,
        // valueEnd goes from 13 to 12, leaving "40".
        std::size_t valueBegin = begin + equals + 1;
        std::size_t valueEnd = lineEnd;
        while (valueBegin < valueEnd && IsBlank(text[valueBegin]))
            ++valueBegin;
        while (valueEnd > valueBegin && IsBlank(text[valueEnd - 1]))
            --valueEnd;
        where.keyFound = true;
        where.valueBegin = valueBegin;
        where.valueEnd = valueEnd;
        break;
    }
    return where;
}

// The value of a key in the text; found tells whether the key is there at all.
std::string FindValue(std::string_view text, std::string_view section, std::string_view key, bool& found) {
    const TLocation where = Find(text, section, key);
    found = where.keyFound;
    if (!found)
        return {};
    // The cap holds for reads only. SetValue replaces the full range that Find gives, so no tail
    // of a longer old value stays behind.
    return std::string(
        text.substr(where.valueBegin, std::min(where.valueEnd - where.valueBegin, MaxValueLength)));
}

// The value's bytes in full, not cut at MaxValueLength: what an edit would replace.
std::string_view WholeValue(std::string_view text, std::string_view section, std::string_view key,
                            bool& found) {
    const TLocation where = Find(text, section, key);
    found = where.keyFound;
    return found ? text.substr(where.valueBegin, where.valueEnd - where.valueBegin) : std::string_view();
}

std::string_view FirstLine(std::string_view value) {
    return value.substr(0, value.find_first_of("\r\n"));
}

// A Windows-1252 text in UTF-8. A byte-order mark before it (a UTF-8 file spoilt later on) stays a
// byte-order mark rather than becoming three letters in front of the first section.
std::string WholeTextToUtf8(std::string_view text) {
    const bool bom = text.starts_with(Bom);
    return std::string(bom ? Bom : "") + Windows1252ToUtf8(text.substr(bom ? Bom.size() : 0));
}

std::string_view LineEndOf(std::string_view text) {
    const std::size_t lf = text.find('\n');
    return (lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r') ? "\r\n" : "\n";
}

void SetValue(std::string& text, std::string_view section, std::string_view key, std::string_view value) {
    value = FirstLine(value);
    const TLocation where = Find(text, section, key);
    if (where.keyFound) {
        text.replace(where.valueBegin, where.valueEnd - where.valueBegin, value);
        return;
    }
    const std::string_view lineEnd = LineEndOf(text);
    std::string added;
    const std::size_t at = where.sectionFound ? where.insertAt : text.size();
    const std::size_t start = text.starts_with(Bom) ? Bom.size() : 0;
    if (at > start && text[at - 1] == '\r')
        added += '\n'; // the last line ended in a lone CR: complete its CRLF
    else if (at > start && text[at - 1] != '\n')
        added += lineEnd; // the line before had no line end
    if (!where.sectionFound) {
        added.append("[").append(Trim(section)).append("]").append(lineEnd);
    }
    added.append(Trim(key)).append("=").append(value).append(lineEnd);
    text.insert(at, added);
}

} // namespace

void TIniBatch::SetString(std::string_view section, std::string_view key, std::string_view value) {
    edits.push_back({std::string(section), std::string(key), std::string(value)});
}

void TIniBatch::SetInteger(std::string_view section, std::string_view key, int value) {
    SetString(section, key, std::to_string(value));
}

void TIniBatch::SetBool(std::string_view section, std::string_view key, bool value) {
    SetString(section, key, value ? "1" : "0");
}

// Writes value only on success. The sign comes before the base prefix, so "-0x10" gives -16, while
// "+", "0x" and "12 a" are refused.
bool ParseIniInteger(std::string_view text, int& value) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;

    // The negative range reaches one further, so "-2147483648" parses while "2147483648" does not.
    // The same limits hold for hexadecimal: "$FFFFFFFF" is refused, not wrapped to -1.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t magnitude = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        magnitude = magnitude * base + digit;
        // Checked after each digit, so magnitude is within the limit before the next
        // multiplication and cannot overflow 64 bits, however many digits follow.
        if (magnitude > limit)
            return false;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

std::string TIniText::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    bool found = false;
    std::string value = FindValue(text, section, key, found);
    if (!found)
        return std::string(defaultValue);
    return encoding == TTextEncoding::Windows1252 ? Windows1252ToUtf8(value) : value;
}

int TIniText::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    bool found = false;
    const std::string value = FindValue(text, section, key, found);
    int number = 0;
    return found && ParseIniInteger(value, number) ? number : defaultValue;
}

// Words such as "true" do not parse as integers and so give the default.
bool TIniText::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniText::Apply(const TIniBatch& batch) {
    if (encoding == TTextEncoding::Windows1252) {
        if (ApplyInWindows1252(batch))
            return;
        text = WholeTextToUtf8(text);
        encoding = TTextEncoding::Utf8;
    }
    for (const TIniEdit& edit : batch.Edits())
        SetValue(text, edit.section, edit.key, edit.value);
}

std::string FirstDuplicateKey(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> seen; // section and key, case folded
    const auto folded = [](std::string_view name) {
        std::string out(name);
        for (char& c : out) {
            c = FoldCase(c);
        }
        return out;
    };
    std::string section;
    std::string sectionShown;
    bool inSection = false;
    std::size_t pos = text.starts_with(Bom) ? Bom.size() : 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        std::string_view line = Trim(text.substr(pos, end - pos));
        if (line.ends_with('\r')) {
            line = Trim(line.substr(0, line.size() - 1));
        }
        pos = end + 1;
        if (line.starts_with('[')) {
            const std::size_t close = line.find(']');
            if (close != std::string_view::npos) {
                sectionShown = std::string(Trim(line.substr(1, close - 1)));
                section = folded(sectionShown);
                inSection = true;
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSection || line.starts_with(';') || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        std::pair<std::string, std::string> entry{section, folded(key)};
        if (std::find(seen.begin(), seen.end(), entry) != seen.end()) {
            return "[" + sectionShown + "] " + std::string(key);
        }
        seen.push_back(std::move(entry));
    }
    return {};
}

bool TIniText::ApplyInWindows1252(const TIniBatch& batch) {
    std::string edited = text;
    for (const TIniEdit& edit : batch.Edits()) {
        // A save writes all its keys, changed or not. An unchanged value keeps its bytes, even an
        // undefined byte that reads as U+FFFD and could not be written again.
        bool found = false;
        const std::string_view current = WholeValue(edited, edit.section, edit.key, found);
        if (found && Windows1252ToUtf8(current) == FirstLine(edit.value))
            continue;
        const std::optional<std::string> encoded = Utf8ToWindows1252(FirstLine(edit.value));
        if (!encoded)
            return false;
        SetValue(edited, edit.section, edit.key, *encoded);
    }
    text = std::move(edited);
    encoding = DetectEncoding(text);
    return true;
}

} // namespace kovarin
