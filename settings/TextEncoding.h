// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The two encodings a settings file comes in: UTF-8, which this program writes, and Windows-1252,
// the code page in which the Windows program writes its file.
namespace kovarin {

enum class TTextEncoding { Utf8, Windows1252 };

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short.
bool IsValidUtf8(std::string_view bytes);

// Valid UTF-8 (with or without a byte-order mark) is UTF-8; anything else is taken as Windows-1252,
// in which every byte stands for something.
TTextEncoding DetectEncoding(std::string_view bytes);

// Windows-1252 bytes as UTF-8. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become U+FFFD, the replacement character.
std::string Windows1252ToUtf8(std::string_view bytes);

// UTF-8 text in Windows-1252, or nothing when the text is not valid UTF-8 or holds a character the
// code page has no byte for (U+FFFD among them).
std::optional<std::string> Utf8ToWindows1252(std::string_view utf8);

} // namespace kovarin
