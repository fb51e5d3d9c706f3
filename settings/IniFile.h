#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kovarin {

// Raised when the system refuses a write; the message is "Unable to write to <full path>".
class TSettingsWriteError : public std::runtime_error {
public:
    explicit TSettingsWriteError(const std::string& path);
};

// The settings file: sections in square brackets and key=value lines. Names match without regard
// to case. Every call opens the file, does its work and lets go; nothing is cached. A write
// replaces the whole file atomically (temporary file beside it, then rename) and reaches the disk
// before it returns; lines it does not know stay as they were.
class TIniFile {
public:
    explicit TIniFile(std::string path);
    const std::string& Path() const { return path; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

private:
    std::string path;
};

} // namespace kovarin
