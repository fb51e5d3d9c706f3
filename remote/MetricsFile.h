// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "remote/Status.h"

#include <functional>
#include <string>
#include <string_view>

namespace kovarin {

// The program's Prometheus text in a file for node_exporter's textfile collector, so that a
// machine reports to Prometheus through the exporter it already runs; the program itself listens
// on no port.
//
// Each Write replaces the whole file in one step, as the settings file is saved (a temporary file
// beside it, put in its place with one rename or swap of names), so the collector reads the old
// text or the new one and never half of one. The temporary file is hidden and ends in ".tmp", which the
// collector passes over. The file is not synced to the disk: it is written anew every second and is removed
// at the end.
//
// Bad places, each said once through `say` (stderr by default):
// - A folder that does not exist or cannot be written: the program goes on, each Write tries
//   again, and the file appears once the folder is there. Said again only after a write has
//   worked in between.
// - Something other than a regular file at the path (a FIFO, a device, a directory, or a link to
//   one): refused for the rest of the run, as the settings file refuses it. It is never written
//   and never removed.
class TMetricsFile {
public:
    using TSay = std::function<void(const std::string& line)>;

    explicit TMetricsFile(std::string path, TSay say = {});
    ~TMetricsFile(); // Remove()

    TMetricsFile(const TMetricsFile&) = delete;
    TMetricsFile& operator=(const TMetricsFile&) = delete;

    const std::string& Path() const { return path; }

    // The tick's readings as the Prometheus text of --status --prometheus.
    void Publish(const TStatus& status);

    // Replaces the file's text with `text`.
    void Write(std::string_view text);

    // Removes the file if this run wrote it, so that the collector keeps no readings of a program
    // that has ended. Later writes make it again.
    void Remove();

private:
    void Say(const std::string& line) const;
    std::string FolderProblem() const;
    bool Touch() const;

    std::string path;
    TSay say;
    bool refused = false;
    bool failing = false; // the last write failed and has been said
    bool written = false; // the file is ours to remove
    std::string lastText; // what the file holds since the last write
    TStatus lastStatus;   // the readings of that text, when Publish wrote it
};

} // namespace kovarin
