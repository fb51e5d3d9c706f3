// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/IniText.h"

#include <cstdint>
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
    // The file or directory that was refused, for a message in the user's language.
    const std::string& Path() const { return path; }

private:
    std::string path;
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

// The largest settings file that is read. A larger one is refused, like a FIFO or a device: the
// file holds a few dozen short keys, and reading an endless file would exhaust the memory.
inline constexpr std::uintmax_t MaxSettingsFileSize = 1 << 20;

// The settings file on disk. The format itself lives in TIniText; this class reads the file into
// one and replaces the file with the edited text.
//
// Reading: only a regular file of at most MaxSettingsFileSize bytes is read, opened without
// blocking (a FIFO or a device in its place can neither stall nor flood the program). A missing
// file reads as empty: every key has its default. Any other file, or one that exists but cannot be
// read, is refused: the reason is kept (Refusal()), every read gives the defaults, and the file is
// never written during this run, since writing would replace what the user has there.
//
// Writing: a batch of edits is applied to the current text and the file is replaced in one step,
// so a save is all or nothing whatever happens to the process: the new text goes to a temporary
// file with the fixed hidden name ".<name>.tmp" beside the file, which is synced and renamed over
// it; then the directory is synced. A temporary file left by a process that was killed is removed
// before the next write. A symbolic link stays a link: the file replaced is the link's final
// target, in the target's own directory.
//
// Only one process writes the file at a time: the fixed temporary name is not shared safely, and
// the program's single instance per device (the serial port is opened exclusively) ensures it.
//
// A write is refused when the existing file is not writable by us (checked with the effective IDs
// and capabilities, which the write itself meets) or has no write
// permission bit at all (the read-only attribute; this refusal holds for root as well), when the
// existing file cannot be read under the rules above, when the new text would be larger than
// MaxSettingsFileSize (the next start would refuse it), or when any step fails.
class TIniFile {
public:
    // createDirectories: the file's missing directories are created (mode 0700) by the first write,
    // as for a file under the user's configuration directory.
    explicit TIniFile(std::string path, bool createDirectories = false);
    const std::string& Path() const { return path; }

    // Reads the whole file once. A refused file gives an empty text and records the refusal.
    TIniText Snapshot() const;

    // Why the file cannot be used: which file, what is wrong with it, and that the program runs on
    // its defaults and will not write it. Empty while no read has refused the file.
    const std::string& Refusal() const { return refusal; }
    bool Refused() const { return !refusal.empty(); }

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // Writes the batch as one replacement of the file; throws TSettingsWriteError when the system
    // refuses it, and then the file is as it was. Once the new file has replaced the old one the
    // save stands: a failed sync of its folder afterwards is only told on stderr. Does nothing to a
    // refused file.
    void Apply(const TIniBatch& batch);

    // One key, as a batch of one.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // For tests: inject refusals into later writes; an empty function switches injection off.
    void SetWriteFault(TWriteFault fault) { writeFault = std::move(fault); }

private:
    std::string path;
    bool createDirectories = false;
    mutable std::string refusal;
    TWriteFault writeFault;
};

// The fixed name of the temporary file that a write of `target` uses, in the target's directory.
std::string TemporaryPathFor(const std::string& target);

// How far a replacement goes. Either way a reader sees the old file or the new one, never a mix:
// the rename makes it so. Synced also makes the new file survive a crash of the machine (fsync of
// the file and of its folder), at the cost of waiting for the disk. A file that is written anew
// every second and means nothing after a restart (the metrics file) is Cached: a flush each second
// would stall the caller and keep the disk awake for nothing. So it also swaps the new file in
// (RENAME_EXCHANGE) where a rename over the old one would make ext4 write it out at once.
enum class TDurability { Synced, Cached };

// Replaces the whole file at `path` with `text` by the same steps as TIniFile::Apply: one temporary
// file, fsync, rename, directory fsync (the two syncs only when Synced); a link stays a link.
// Throws TSettingsWriteError.
void ReplaceWholeFile(const std::string& path, std::string_view text, bool createDirectories,
                      TDurability durability = TDurability::Synced);

// Why what stands at `path`, its links followed, must not be replaced by a file of ours, in the
// words the settings file's refusal uses: "it is a named pipe (FIFO), not a regular file" and the
// like, or that its links go round in a loop. Empty for a regular file and where nothing stands.
// Nothing but lstat() and stat() touches it.
std::string ReplacementRefusal(const std::string& path);

// Removes the file that ReplaceWholeFile writes for `path` (a link's final target, so that the link
// itself stays), when it is a regular file. False when there was none or it could not be removed.
bool RemoveWholeFile(const std::string& path);

} // namespace kovarin
