// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/TextEncoding.h"

#include <algorithm>
#include <array>

namespace kovarin {

namespace {

constexpr char32_t Replacement = U'\uFFFD';

// Bytes 0x80 to 0x9F of Windows-1252 (Microsoft's published table); 0 marks the five undefined
// ones. Every other byte is the code point of the same number, as in Latin-1.
constexpr std::array<char32_t, 32> HighControls = {
    U'\u20AC', 0,         U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020', U'\u2021',
    U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', 0,         U'\u017D', 0,
    0,         U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2013', U'\u2014',
    U'\u02DC', U'\u2122', U'\u0161', U'\u203A', U'\u0153', 0,         U'\u017E', U'\u0178',
};

char32_t FromWindows1252(unsigned char byte) {
    if (byte < 0x80 || byte >= 0xA0)
        return byte;
    const char32_t mapped = HighControls[byte - 0x80];
    return mapped != 0 ? mapped : Replacement;
}

std::optional<char> ToWindows1252(char32_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return static_cast<char>(code);
    const auto* found = std::find(HighControls.begin(), HighControls.end(), code);
    if (found == HighControls.end())
        return std::nullopt;
    return static_cast<char>(0x80 + (found - HighControls.begin()));
}

void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The code point that starts at `pos`, which moves past it; nothing when the bytes there are not
// well-formed UTF-8 (the ranges of the Unicode standard's table 3-7).
std::optional<char32_t> NextCodePoint(std::string_view bytes, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t code = 0;
    unsigned char low = 0x80;  // the second byte's range, narrowed to refuse overlong forms,
    unsigned char high = 0xBF; // surrogates and code points above U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return std::nullopt;
    }
    if (pos + static_cast<std::size_t>(length) > bytes.size())
        return std::nullopt;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + static_cast<std::size_t>(i));
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    pos += static_cast<std::size_t>(length);
    return code;
}

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (!NextCodePoint(bytes, pos))
            return false;
    }
    return true;
}

TTextEncoding DetectEncoding(std::string_view bytes) {
    // The byte-order mark is itself valid UTF-8, so it needs no rule of its own.
    return IsValidUtf8(bytes) ? TTextEncoding::Utf8 : TTextEncoding::Windows1252;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes)
        AppendUtf8(out, FromWindows1252(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> Utf8ToWindows1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::optional<char32_t> code = NextCodePoint(utf8, pos);
        if (!code)
            return std::nullopt;
        const std::optional<char> byte = ToWindows1252(*code);
        if (!byte)
            return std::nullopt;
        out += *byte;
    }
    return out;
}

} // namespace kovarin
