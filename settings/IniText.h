// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/TextEncoding.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The settings file's format on a buffer in memory: reading keys and applying edits. Nothing here
// touches the file system (settings/IniFile.h does), so the format can be tested and fuzzed at
// memory speed.
//
// The format: sections in square brackets and key=value lines. Names match without regard to case.
// - Blanks are spaces and tabs. A UTF-8 byte-order mark at the start is skipped when reading and
//   kept when writing. A line whose first non-blank is ';' is a comment; a line starting with '['
//   without a ']' is ignored and does not end the current section.
// - Only the first section of a given name counts; within it the first key of a given name wins.
// - Line ends: a line may end in "\n" or "\r\n"; lines the program adds use the line end of the
//   text's first line ("\n" for an empty text or a text without any line end).
// - A value written is cut at its first line break so that it cannot add lines to the file.
// - An edit replaces the key's value if the key exists, and otherwise adds the key after the last
//   key of its section (adding the section at the end when needed). Every byte outside the changed
//   values stays as it was.
// - Encoding: a text that is valid UTF-8 is UTF-8; any other is Windows-1252, the code page of the
//   Windows program's file, and its values are read as UTF-8 (its five undefined bytes as U+FFFD).
//   Values are given and written in UTF-8. In a Windows-1252 text, a value that did not change
//   keeps its bytes, and a changed one is written in Windows-1252 so that the Windows program can
//   still read the file. Only a character the code page has no byte for turns the whole text into
//   UTF-8 (without a byte-order mark, which the Windows program would take for a part of the first
//   line), so that no character is lost.
namespace kovarin {

// One key to set, with its value as it will be written.
struct TIniEdit {
    std::string section;
    std::string key;
    std::string value;
};

// The keys that one save writes, in order. Applied together, as one replacement of the file.
class TIniBatch {
public:
    void SetString(std::string_view section, std::string_view key, std::string_view value);
    void SetInteger(std::string_view section, std::string_view key, int value);
    void SetBool(std::string_view section, std::string_view key, bool value);

    const std::vector<TIniEdit>& Edits() const { return edits; }
    bool Empty() const { return edits.empty(); }

private:
    std::vector<TIniEdit> edits;
};

// The settings file's text as read at one moment. A load that reads many keys reads the file once.
class TIniText {
public:
    TIniText() = default;
    explicit TIniText(std::string text) : text(std::move(text)), encoding(DetectEncoding(this->text)) {}

    // A missing section or key gives the default. ReadString gives the text after the first '='
    // without the blanks around it, at most 2047 characters.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    // The value parsed by ParseIniInteger; the default when it is empty or does not parse.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // ReadInteger with 0 or 1 as the default: any value other than 0 is true.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Applies the edits in order.
    void Apply(const TIniBatch& batch);

    const std::string& Bytes() const { return text; }
    TTextEncoding Encoding() const { return encoding; }

private:
    // Applies the batch in Windows-1252; false, with the text untouched, when a value does not fit.
    bool ApplyInWindows1252(const TIniBatch& batch);

    std::string text;
    TTextEncoding encoding = TTextEncoding::Utf8;
};

// The first key that stands twice in sections of the same name, as "[Section] Key" spelt as at its
// second place; empty when none does. Only the first of them would count, so a file that has one
// says two things and means one.
std::string FirstDuplicateKey(std::string_view text);

// The integer rule of ReadInteger: optional sign, then decimal digits, or hexadecimal digits after
// "0x", "0X" or "$"; the whole text must be used and fit in an int.
bool ParseIniInteger(std::string_view text, int& value);

} // namespace kovarin
