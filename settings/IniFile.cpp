#include "settings/IniFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The file is handled as 8-bit text: every call reads the whole file into memory, finds the one
// key it is about, and a write builds the new text by splicing into the old one, so that every
// byte outside the changed value stays as it was.

namespace kovarin {

TSettingsWriteError::TSettingsWriteError(const std::string& path)
    : std::runtime_error("Unable to write to " + path) {}

namespace {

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

// Where a key is, or where it would go. Offsets are into the file's text.
struct TLocation {
    bool sectionFound = false;
    bool keyFound = false;
    std::size_t valueBegin = 0; // keyFound: the value, blanks around it excluded
    std::size_t valueEnd = 0;
    std::size_t insertAt = 0; // sectionFound: just after the section's last key line (or its header)
};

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
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        where.insertAt = next;
        if (!SameName(Trim(line.substr(0, equals)), key))
            continue;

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

// Reads the whole file. Returns false when it cannot be read; `missing` tells whether it simply
// does not exist.
bool ReadWholeFile(const std::string& path, std::string& text, bool& missing) {
    text.clear();
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

// The value of a key in the file's text; found tells whether the key is there at all.
std::string FindValue(std::string_view text, std::string_view section, std::string_view key, bool& found) {
    const TLocation where = Find(text, section, key);
    found = where.keyFound;
    if (!found)
        return {};
    return std::string(
        text.substr(where.valueBegin, std::min(where.valueEnd - where.valueBegin, MaxValueLength)));
}

std::string_view LineEndOf(std::string_view text) {
    const std::size_t lf = text.find('\n');
    return (lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r') ? "\r\n" : "\n";
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Replaces the file with `text`: temporary file beside it, fsync, rename over it, fsync of the
// directory. Throws TSettingsWriteError when any step is refused; before the rename the old file
// is untouched and the temporary file is removed.
void ReplaceFile(const std::string& path, std::string_view text, const TWriteFault& fault) {
    const auto refused = [&](TWriteStep step) { return fault && fault(step) != 0; };

    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        throw TSettingsWriteError(path);
    if (refused(TWriteStep::CheckAccess) ||
        (exists && (::access(path.c_str(), W_OK) != 0 || (old.st_mode & 0222) == 0))) {
        throw TSettingsWriteError(path);
    }

    // A name of our own rather than mkstemp: created with 0666 it gets the umask like any new file.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    if (!refused(TWriteStep::CreateTemp)) {
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
    }
    if (fd < 0)
        throw TSettingsWriteError(path);

    if (exists) {
        // Keep the owner where the system lets us (root writing a user's file); not an error if not.
        [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    }
    const bool written = (!exists || ::fchmod(fd, old.st_mode & 07777) == 0) &&
                         !refused(TWriteStep::WriteTemp) && WriteAll(fd, text) &&
                         !refused(TWriteStep::SyncTemp) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || refused(TWriteStep::Rename) || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw TSettingsWriteError(path);
    }

    // The new file is in place; make its name durable too. A file system that cannot sync a
    // directory (EINVAL) is accepted as it is.
    bool synced = !refused(TWriteStep::SyncDirectory);
    if (synced) {
        const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        synced = dir >= 0 && (::fsync(dir) == 0 || errno == EINVAL);
        if (dir >= 0)
            ::close(dir);
    }
    if (!synced)
        throw TSettingsWriteError(path);
}

} // namespace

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
    return found ? value : std::string(defaultValue);
}

int TIniText::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    bool found = false;
    const std::string value = FindValue(text, section, key, found);
    int number = 0;
    return found && ParseIniInteger(value, number) ? number : defaultValue;
}

bool TIniText::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

TIniFile::TIniFile(std::string path) : path(std::move(path)) {}

TIniText TIniFile::Snapshot() const {
    std::string text;
    bool missing = false;
    if (!ReadWholeFile(path, text, missing))
        text.clear();
    return TIniText(std::move(text));
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
    return Snapshot().ReadString(section, key, defaultValue);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    return Snapshot().ReadInteger(section, key, defaultValue);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return Snapshot().ReadBool(section, key, defaultValue);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    value = value.substr(0, value.find_first_of("\r\n"));

    std::string text;
    bool missing = false;
    if (!ReadWholeFile(path, text, missing) && !missing)
        throw TSettingsWriteError(path);

    const std::string_view lineEnd = LineEndOf(text);
    const TLocation where = Find(text, section, key);
    if (where.keyFound) {
        text.replace(where.valueBegin, where.valueEnd - where.valueBegin, value);
    } else {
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
    ReplaceFile(path, text, writeFault);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

} // namespace kovarin
