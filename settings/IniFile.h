#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace kovarin {

// Raised when the system refuses a write; the message is "Unable to write to <full path>".
class TSettingsWriteError : public std::runtime_error {
public:
    explicit TSettingsWriteError(const std::string& path);
};

// The steps of one write, in order; a test hook may make any of them fail (see SetWriteFault).
enum class TWriteStep {
    CheckAccess,   // the existing file must be writable by us (refused: read-only file)
    CreateTemp,    // temporary file beside the target (refused: read-only directory)
    WriteTemp,     // the new content into the temporary file (refused: full disk)
    SyncTemp,      // fsync of the temporary file
    Rename,        // temporary file over the target
    SyncDirectory, // fsync of the directory
};

// Test seam: called before each step of a write; returns 0 to go on, or an errno value to make
// that step fail as if the system had refused it.
using TWriteFault = std::function<int(TWriteStep)>;

// The settings file: sections in square brackets and key=value lines. Names match without regard
// to case. Every call opens the file, does its work and lets go; nothing is cached. A write
// replaces the whole file atomically (temporary file beside it, then rename) and reaches the disk
// before it returns; lines it does not know stay as they were.
//
// Details (see settings/IniFile.cpp for the full list):
// - Blanks are spaces and tabs. A UTF-8 byte-order mark at the start is skipped when reading and
//   kept when writing. A line whose first non-blank is ';' is a comment; a line starting with '['
//   without a ']' is ignored and does not end the current section.
// - Only the first section of a given name counts; within it the first key of a given name wins.
// - Line ends: a line may end in "\n" or "\r\n"; lines the program adds use the line end of the
//   file's first line ("\n" for a new file or a file without any line end).
// - A value written is cut at its first line break so that it cannot add lines to the file.
// - A write is refused when the existing file is not writable by us (access(W_OK)) or has no write
//   permission bit at all (the read-only attribute; this refusal holds for root as well).
// The settings file's text as read at one moment, for a load that reads many keys: the file is
// read once, not once per key. Same read rules as TIniFile.
class TIniText {
public:
    explicit TIniText(std::string text) : text(std::move(text)) {}

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

private:
    std::string text;
};

class TIniFile {
public:
    explicit TIniFile(std::string path);
    const std::string& Path() const { return path; }

    // Reads the whole file once; a missing or unreadable file gives an empty text (all defaults).
    TIniText Snapshot() const;

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // For tests: inject refusals into later writes; an empty function switches injection off.
    void SetWriteFault(TWriteFault fault) { writeFault = std::move(fault); }

private:
    std::string path;
    TWriteFault writeFault;
};

// The integer rule of ReadInteger, exposed for tests: optional sign, then decimal digits, or
// hexadecimal digits after "0x", "0X" or "$"; the whole text must be used and fit in an int.
bool ParseIniInteger(std::string_view text, int& value);

} // namespace kovarin
