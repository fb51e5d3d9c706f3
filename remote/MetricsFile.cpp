// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/MetricsFile.h"

#include "remote/StatusFormat.h"
#include "settings/IniFile.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovarin {

TMetricsFile::TMetricsFile(std::string path, TSay say) : path(std::move(path)), say(std::move(say)) {}

TMetricsFile::~TMetricsFile() {
    Remove();
}

void TMetricsFile::Publish(const TStatus& status) {
    // The same readings give the same text: no need to format it again to find that out.
    if (written && status == lastStatus && Touch()) {
        return;
    }
    const QByteArray text = FormatPrometheus(status);
    const std::string_view bytes(text.constData(), static_cast<std::size_t>(text.size()));
    Write(bytes);
    // Only readings that the file now holds may spare the next tick its formatting.
    lastStatus = written && lastText == bytes ? status : TStatus();
}

void TMetricsFile::Write(std::string_view text) {
    if (refused) {
        return;
    }
    if (written && text == lastText && Touch()) {
        return;
    }
    // Checked before every write: a FIFO put there later must not be replaced either.
    if (const std::string refusal = ReplacementRefusal(path); !refusal.empty()) {
        refused = true;
        written = false; // what stands there now is not ours
        Say("Cannot use the metrics file " + path + ": " + refusal + ". The program will not write it.");
        return;
    }
    try {
        ReplaceWholeFile(path, text, false, TDurability::Cached);
        written = true;
        failing = false;
        lastText = text;
    } catch (const TSettingsWriteError&) {
        if (!failing) {
            failing = true;
            Say("Cannot write the metrics file " + path + ": " + FolderProblem() +
                ". The program goes on and writes it as soon as it can.");
        }
    }
}

// The readings stand as they were (the device is read every two seconds or so): the file already
// holds this very text, so only its time moves, which is how the collector's
// node_textfile_mtime_seconds tells a live program from a stale file. Creating a file costs the
// file system far more than touching one. False when the file is not there as a regular file any
// more, or cannot be touched: then it is written, under the rules of every write.
bool TMetricsFile::Touch() const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0) == 0;
}

void TMetricsFile::Remove() {
    if (written) {
        RemoveWholeFile(path);
        written = false;
        lastText.clear();
    }
}

void TMetricsFile::Say(const std::string& line) const {
    if (say) {
        say(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// What keeps the file from being written: the folder's state says more than the failed call.
std::string TMetricsFile::FolderProblem() const {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return "its folder " + folder + " does not exist";
    }
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return "its folder " + folder + " cannot be written";
    }
    return "the system refused the write";
}

} // namespace kovarin
