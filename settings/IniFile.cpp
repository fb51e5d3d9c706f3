// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/IniFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kovarin {

TSettingsWriteError::TSettingsWriteError(const std::string& path)
    : std::runtime_error("Unable to write to " + path), path(path) {}

namespace {

// As many links as the system itself follows before it gives up with ELOOP.
constexpr int MaxLinkHops = 40;

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that `path` finally names: its symbolic links followed one by one, a relative link
// taken from the link's own directory. A link to a file that does not exist yet gives that file.
// False when the links go round in a loop or cannot be read.
bool FinalTarget(const std::string& path, std::string& target) {
    target = path;
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(st.st_mode))
            return true;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0 || static_cast<std::size_t>(length) >= link.size())
            return false;
        link.resize(static_cast<std::size_t>(length));
        target = link.starts_with('/') ? link : DirectoryOf(target) + "/" + link;
    }
    return false;
}

enum class TReadResult { Read, Missing, Refused };

std::string NotRegular(mode_t mode) {
    const char* kind = S_ISFIFO(mode)   ? "a named pipe (FIFO)"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISDIR(mode)  ? "a directory"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "not a file";
    return std::string("it is ") + kind + ", not a regular file";
}

std::string TooBig() {
    return "it is larger than 1 MiB";
}

std::string CannotRead(int error) {
    return std::string("it cannot be read (") + std::strerror(error) + ")";
}

// Reads the whole file under the rules of TIniFile. `reason` tells what is wrong with a refused
// file. Nothing but stat() touches a file that is not regular: opening a device can have effects.
TReadResult ReadSettingsFile(const std::string& path, std::string& text, std::string& reason) {
    text.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return TReadResult::Missing;
        reason = CannotRead(errno);
        return TReadResult::Refused;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = NotRegular(st.st_mode);
        return TReadResult::Refused;
    }
    if (static_cast<std::uintmax_t>(st.st_size) > MaxSettingsFileSize) {
        reason = TooBig();
        return TReadResult::Refused;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return TReadResult::Missing;
        reason = CannotRead(errno);
        return TReadResult::Refused;
    }
    // The name may have been given to something else between stat() and open().
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = S_ISREG(st.st_mode) ? CannotRead(errno) : NotRegular(st.st_mode);
        ::close(fd);
        return TReadResult::Refused;
    }
    // A file that grows while it is read stops at one byte over the limit.
    text.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (got > MaxSettingsFileSize)
                break;
            text.resize(std::min<std::size_t>(2 * got, MaxSettingsFileSize + 1));
        }
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = CannotRead(errno);
            ::close(fd);
            text.clear();
            return TReadResult::Refused;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > MaxSettingsFileSize) {
        text.clear();
        reason = TooBig();
        return TReadResult::Refused;
    }
    text.resize(got);
    return TReadResult::Read;
}

std::string RefusalMessage(const std::string& path, const std::string& reason) {
    std::string which = path;
    struct stat st {};
    std::string target;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && FinalTarget(path, target))
        which += " (a link to " + target + ")";
    return "Cannot use the settings file " + which + ": " + reason +
           ". The program runs on its default settings and will not write this file.";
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

// Creates the missing directories of `directory`, each with mode 0700 (the user's own settings).
bool CreateDirectories(const std::string& directory) {
    struct stat st {};
    if (::stat(directory.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (errno != ENOENT)
        return false;
    const std::string parent = DirectoryOf(directory);
    if (parent != directory && !CreateDirectories(parent))
        return false;
    return ::mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST;
}

// Gives the new file the old one's owner and group where the system lets us (root writing a user's
// file). A user saving a file that another user owns, in a group they share, cannot give the file
// away: the group is kept at least, so that the owner can still read the file through it.
void KeepOwnership(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) == 0)
        return;
    [[maybe_unused]] const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
}

// Puts the temporary file in the target's place in one step. On ext4 a rename over an existing
// file makes the kernel write the new file's data out there and then (auto_da_alloc, its guard
// against empty files after a crash), which puts the caller to sleep for the disk. A replacement
// that is not synced anyway has no use for that guard: it swaps the two names instead
// (RENAME_EXCHANGE, as atomic as the rename) and removes the old file under the temporary name. A
// file system without the swap gets the rename.
bool PutInPlace(const std::string& temp, const std::string& target, bool swap) {
    if (swap && ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlink(temp.c_str());
        return true;
    }
    return ::rename(temp.c_str(), target.c_str()) == 0;
}

// Replaces `target` with `text`: temporary file beside it, fsync, rename over it, fsync of the
// directory. Throws TSettingsWriteError naming `path` when any step up to the rename is refused;
// the old file is then untouched and the temporary file is removed.
void ReplaceFile(const std::string& path, const std::string& target, std::string_view text,
                 bool createDirectories, const TWriteFault& fault,
                 TDurability durability = TDurability::Synced) {
    const bool synced = durability == TDurability::Synced;
    const auto refused = [&](TWriteStep step) { return fault && fault(step) != 0; };

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        throw TSettingsWriteError(path);
    if (refused(TWriteStep::CheckAccess) ||
        (exists &&
         (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 || (old.st_mode & 0222) == 0))) {
        throw TSettingsWriteError(path);
    }

    const std::string directory = DirectoryOf(target);
    if (!exists && createDirectories && !CreateDirectories(directory))
        throw TSettingsWriteError(path);

    // One fixed name, created exclusively: a name left by a killed write is removed first, so at
    // most this one file can ever be left behind. Created with 0666, it gets the umask like any
    // new file.
    const std::string temp = TemporaryPathFor(target);
    int fd = -1;
    if (!refused(TWriteStep::CreateTemp)) {
        const auto create = [&temp] {
            return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        };
        // Removed only when it is there: the metrics file comes here every second.
        fd = create();
        if (fd < 0 && errno == EEXIST) {
            if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
                throw TSettingsWriteError(path);
            fd = create();
        }
    }
    if (fd < 0)
        throw TSettingsWriteError(path);

    if (exists)
        KeepOwnership(fd, old);
    const bool written = (!exists || ::fchmod(fd, old.st_mode & 07777) == 0) &&
                         !refused(TWriteStep::WriteTemp) && WriteAll(fd, text) &&
                         (!synced || (!refused(TWriteStep::SyncTemp) && ::fsync(fd) == 0));
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || refused(TWriteStep::Rename) || !PutInPlace(temp, target, exists && !synced)) {
        ::unlink(temp.c_str());
        throw TSettingsWriteError(path);
    }

    // The new file is in place and the save has happened: a reader sees the new text from now on.
    // Make its name durable too; a failure here only weakens that, so it is told on stderr and the
    // save stands. A file system that cannot sync a directory (EINVAL) is accepted as it is.
    if (!synced)
        return;
    int error = fault ? fault(TWriteStep::SyncDirectory) : 0;
    if (error == 0) {
        const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || (::fsync(dir) != 0 && errno != EINVAL))
            error = errno;
        if (dir >= 0)
            ::close(dir);
    }
    if (error != 0) {
        std::fprintf(stderr, "Saved %s, but its folder could not be synced to disk: %s\n", path.c_str(),
                     std::strerror(error));
        std::fflush(stderr);
    }
}

} // namespace

std::string TemporaryPathFor(const std::string& target) {
    return DirectoryOf(target) + "/." + NameOf(target) + ".tmp";
}

TIniFile::TIniFile(std::string path, bool createDirectories)
    : path(std::move(path)), createDirectories(createDirectories) {}

TIniText TIniFile::Snapshot() const {
    if (Refused())
        return {};
    std::string text;
    std::string reason;
    if (ReadSettingsFile(path, text, reason) == TReadResult::Refused) {
        refusal = RefusalMessage(path, reason);
        return {};
    }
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

void TIniFile::Apply(const TIniBatch& batch) {
    if (Refused())
        return;
    std::string target;
    if (!FinalTarget(path, target))
        throw TSettingsWriteError(path);
    std::string text;
    std::string reason;
    // The current text, read by the same rules: what cannot be read cannot be kept, so it is not
    // replaced either.
    if (ReadSettingsFile(target, text, reason) == TReadResult::Refused)
        throw TSettingsWriteError(path);
    TIniText edited(std::move(text));
    edited.Apply(batch);
    // A file that the next start would refuse is not written.
    if (edited.Bytes().size() > MaxSettingsFileSize)
        throw TSettingsWriteError(path);
    ReplaceFile(path, target, edited.Bytes(), createDirectories, writeFault);
}

void ReplaceWholeFile(const std::string& path, std::string_view text, bool createDirectories,
                      TDurability durability) {
    std::string target;
    if (!FinalTarget(path, target))
        throw TSettingsWriteError(path);
    ReplaceFile(path, target, text, createDirectories, {}, durability);
}

std::string ReplacementRefusal(const std::string& path) {
    std::string target;
    if (!FinalTarget(path, target))
        return "its symbolic links go round in a loop or cannot be read";
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    return NotRegular(st.st_mode);
}

bool RemoveWholeFile(const std::string& path) {
    std::string target;
    struct stat st {};
    return FinalTarget(path, target) && ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::unlink(target.c_str()) == 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    TIniBatch batch;
    batch.SetString(section, key, value);
    Apply(batch);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

} // namespace kovarin
