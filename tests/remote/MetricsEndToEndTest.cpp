// SPDX-License-Identifier: GPL-3.0-or-later
// The metrics file of the real program against the emulator, checked by the tools that read it in
// the field: Prometheus's own promtool, and node_exporter's textfile collector serving it on a
// loopback port, read back with curl. And the bad places: a folder that comes later, a FIFO.

#include "tests/support/ProcessHarness.h"
#include "PrometheusCheck.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace kovarin::e2e {
namespace {

// A program of the system's, or an empty path when it is not installed.
fs::path Installed(const char* name) {
    for (const char* folder : {"/usr/bin", "/usr/sbin", "/usr/local/bin"}) {
        const fs::path path = fs::path(folder) / name;
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

struct TRun {
    std::optional<int> exit;
    std::string out;
    std::string err;
};

TRun RunTool(const std::vector<std::string>& args, const fs::path& outputDir, const std::string& name) {
    const fs::path out = outputDir / (name + ".out");
    const fs::path err = outputDir / (name + ".err");
    TChild child(args, out, err);
    TRun run;
    run.exit = child.WaitForExit();
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

// The file's identity and time: a tick either puts a new file in place or, with the same text,
// moves the time of the one there.
std::pair<ino_t, long long> Stamp(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {0, 0};
    }
    return {st.st_ino, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// A loopback port that nothing listens on at the moment of asking.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

class MetricsEndToEnd : public ::testing::Test {
protected:
    void Start(const std::string& extraSettings, const std::vector<std::string>& arguments) {
        device = std::make_unique<TEmulator>(dir, std::vector<std::string>{"--no-pacing"});
        TProgramStart start;
        start.arguments = arguments;
        program = std::make_unique<TProgram>(dir, PortsSection(device->Port()) + extraSettings, start);
    }

    // Periodic refreshes that the device has seen so far: the program is running its ticks.
    std::size_t Refreshes() const {
        const std::vector<int> sent = device->Received();
        return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), PeriodicRefresh.front()));
    }

    void WaitForMoreRefreshes(std::size_t more) {
        const std::size_t target = Refreshes() + more;
        ASSERT_TRUE(WaitUntil([&] { return Refreshes() >= target; })) << program->Stderr();
    }

    void StopProgram() {
        program->Process().Signal(SIGTERM);
        ASSERT_EQ(program->Process().WaitForExit(), 0) << program->Stderr();
    }

    void TearDown() override {
        if (program && !program->Process().HasExited()) {
            program->Process().Stop();
        }
    }

    // What node_exporter's textfile collector on `folder` serves, once it serves our metrics; empty
    // when it never did.
    std::string Scrape(const fs::path& exporter, const fs::path& curl, const fs::path& folder) {
        // A port free a moment ago may be taken meanwhile; the exporter then ends, and another is
        // tried.
        std::string scraped;
        for (int attempt = 0; attempt < 5 && scraped.empty(); ++attempt) {
            const std::string address = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
            TChild server({exporter.string(), "--collector.disable-defaults", "--collector.textfile",
                           "--collector.textfile.directory=" + folder.string(),
                           "--web.listen-address=" + address, "--log.level=warn"},
                          dir / "exporter.out", dir / "exporter.err");
            WaitUntil([&] {
                if (server.HasExited()) {
                    return true;
                }
                const TRun get = RunTool({curl.string(), "--silent", "--fail", "--max-time", "5", "--noproxy",
                                          "*", "http://" + address + "/metrics"},
                                         dir.Dir(), "curl");
                if (get.exit == 0 && get.out.find("kovarin_link_up") != std::string::npos) {
                    scraped = get.out;
                }
                return !scraped.empty();
            });
            server.Stop();
        }
        return scraped;
    }

    TTempDir dir;
    std::unique_ptr<TEmulator> device;
    std::unique_ptr<TProgram> program;
};

// --metrics-file: the file comes with the first tick, is replaced at each tick, passes promtool's
// check and goes at the end.
TEST_F(MetricsEndToEnd, TheFileFollowsTheProgramAndPassesPromtool) {
    const fs::path file = dir / "textfile" / "kovarin.prom";
    fs::create_directory(dir / "textfile");
    Start("", {"--metrics-file", file.string()});
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(file); })) << program->Stderr();

    const auto first = Stamp(file);
    ASSERT_TRUE(WaitUntil([&] {
        const auto now = Stamp(file);
        return now.first != 0 && now != first;
    })) << "each tick refreshes the file";
    const std::string text = ReadFile(file);
    const test::TPromText parsed = test::ParsePrometheus(text);
    ASSERT_EQ(parsed.error, "") << text;
    EXPECT_EQ(test::SamplesOf(parsed, "kovarin_link_up").at(0).value, "1") << text;
    EXPECT_EQ(test::SamplesOf(parsed, "kovarin_channel_mode").size(), 12u) << text;
    EXPECT_EQ(test::SamplesOf(parsed, "kovarin_fan_rpm").size(), 4u) << "the emulator watches every fan";
    EXPECT_EQ(dir.Names().count(".kovarin.prom.tmp"), 0u);

    const fs::path promtool = Installed("promtool");
    if (promtool.empty()) {
        ADD_FAILURE() << "promtool is not installed (Debian package prometheus; scripts/install-deps.sh)";
    } else {
        const TRun check =
            RunTool({"/bin/sh", "-c", "exec \"$0\" check metrics < \"$1\"", promtool.string(), file.string()},
                    dir.Dir(), "promtool");
        EXPECT_EQ(check.exit, 0) << check.out << check.err << text;
        EXPECT_EQ(check.out + check.err, "") << "promtool has no complaint";
    }

    StopProgram();
    EXPECT_FALSE(fs::exists(file)) << "the end removes the file";
    EXPECT_EQ(Occurrences(program->Stderr(), "metrics file"), 0u) << program->Stderr();
}

// node_exporter's textfile collector, on a loopback port, serves what the program writes.
TEST_F(MetricsEndToEnd, NodeExporterServesOurMetrics) {
    const fs::path exporter = Installed("prometheus-node-exporter");
    const fs::path curl = Installed("curl");
    ASSERT_FALSE(exporter.empty()) << "prometheus-node-exporter is not installed (scripts/install-deps.sh)";
    ASSERT_FALSE(curl.empty()) << "curl is not installed (scripts/install-deps.sh)";
    const fs::path folder = dir / "textfile";
    fs::create_directory(folder);
    Start("", {"--metrics-file", (folder / "kovarin.prom").string()});
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(folder / "kovarin.prom"); })) << program->Stderr();

    const std::string scraped = Scrape(exporter, curl, folder);
    ASSERT_FALSE(scraped.empty()) << ReadFile(dir / "exporter.err");

    EXPECT_NE(scraped.find("\nkovarin_link_up 1\n"), std::string::npos) << scraped;
    EXPECT_NE(scraped.find("\nnode_textfile_scrape_error 0\n"), std::string::npos) << scraped;
    for (int c = 1; c <= 4; ++c) {
        const std::string channel = "channel=\"" + std::to_string(c) + "\"";
        EXPECT_NE(scraped.find("kovarin_channel_level_percent{" + channel), std::string::npos) << scraped;
        EXPECT_NE(scraped.find("kovarin_fan_rpm{" + channel + "}"), std::string::npos) << scraped;
        for (const char* mode : {"auto", "manual", "effect"}) {
            EXPECT_NE(scraped.find("kovarin_channel_mode{" + channel + ",mode=\"" + mode + "\"}"),
                      std::string::npos)
                << scraped;
        }
    }
    StopProgram();
}

// After kill -9 the file stays with the killed run's readings, and only its time tells that:
// node_exporter's node_textfile_mtime_seconds stands still at the moment of the last write. The next
// start replaces it at its first beat.
TEST_F(MetricsEndToEnd, AFileLeftByAKilledRunIsToldByItsTimeAndReplacedAtTheNextStart) {
    const fs::path exporter = Installed("prometheus-node-exporter");
    const fs::path curl = Installed("curl");
    ASSERT_FALSE(exporter.empty()) << "prometheus-node-exporter is not installed (scripts/install-deps.sh)";
    ASSERT_FALSE(curl.empty()) << "curl is not installed (scripts/install-deps.sh)";
    const fs::path folder = dir / "textfile";
    const fs::path file = folder / "kovarin.prom";
    fs::create_directory(folder);
    TProgramStart start;
    start.arguments = {"--metrics-file", file.string()};
    Start("", start.arguments);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(file); })) << program->Stderr();
    program->Process().Signal(SIGKILL);
    program->Process().WaitForExit();
    ASSERT_TRUE(fs::exists(file)) << "nothing removes it after kill -9";

    // The killed run's last write, marked, and dated back to a known moment long ago.
    const std::string leftText = ReadFile(file) + "# left by the killed run\n";
    WriteFile(file, leftText);
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), longAgo, 0), 0);
    const std::string stale = Scrape(exporter, curl, folder);
    ASSERT_FALSE(stale.empty()) << ReadFile(dir / "exporter.err");
    EXPECT_NE(stale.find("node_textfile_mtime_seconds{file=\"" + file.string() + "\"} 1e+09\n"),
              std::string::npos)
        << stale;
    EXPECT_NE(stale.find("\nkovarin_link_up 1\n"), std::string::npos) << "the old readings are still served";

    program = std::make_unique<TProgram>(dir.Dir(), dir.Dir(), start);
    ASSERT_TRUE(WaitUntil([&] {
        return ReadFile(file).find("# left by the killed run") == std::string::npos;
    })) << program->Stderr();
    EXPECT_GT(Stamp(file).second, 1000000000LL * 1000000000LL) << "the new file has the time of its write";
    const test::TPromText parsed = test::ParsePrometheus(ReadFile(file));
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(test::SamplesOf(parsed, "kovarin_link_up").at(0).value, "1");
    StopProgram();
    EXPECT_FALSE(fs::exists(file)) << "the new run removes it at its end";
}

// The settings file's key, relative to the settings file, in a folder that comes only later: said
// once however many ticks fail, and the file appears at the tick after the folder.
TEST_F(MetricsEndToEnd, AFolderThatComesLaterIsSaidOnce) {
    Start("[Desktop]\nMetrics file=textfile/kovarin.prom\n", {});
    const std::string said = "Cannot write the metrics file " + (dir / "textfile/kovarin.prom").string() +
                             ": its folder " + (dir / "textfile").string() + " does not exist.";
    ASSERT_TRUE(WaitUntil([&] { return program->Stderr().find(said) != std::string::npos; }))
        << program->Stderr();
    WaitForMoreRefreshes(2); // a few more ticks that fail too
    EXPECT_EQ(Occurrences(program->Stderr(), "metrics file"), 1u) << program->Stderr();

    fs::create_directory(dir / "textfile");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir / "textfile/kovarin.prom"); })) << program->Stderr();
    EXPECT_TRUE(test::ParsePrometheus(ReadFile(dir / "textfile/kovarin.prom")).error.empty());
    StopProgram();
    EXPECT_FALSE(fs::exists(dir / "textfile/kovarin.prom"));
    EXPECT_EQ(Occurrences(program->Stderr(), "metrics file"), 1u) << program->Stderr();
}

// A FIFO in the file's place: refused once, never opened (a write would hang the program), and
// still there after the end, while control goes on.
TEST_F(MetricsEndToEnd, AFifoIsRefusedAndControlGoesOn) {
    const fs::path fifo = dir / "kovarin.prom";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    Start("", {"--metrics-file", fifo.string()});
    ASSERT_TRUE(WaitUntil([&] { return program->Stderr().find("metrics file") != std::string::npos; }))
        << program->Stderr();
    WaitForMoreRefreshes(2);
    EXPECT_EQ(Occurrences(program->Stderr(), "Cannot use the metrics file " + fifo.string() +
                                                 ": it is a named pipe (FIFO), not a regular file."),
              1u)
        << program->Stderr();
    EXPECT_EQ(Occurrences(program->Stderr(), "metrics file"), 1u) << program->Stderr();
    StopProgram();
    EXPECT_TRUE(fs::is_fifo(fifo));
}

} // namespace
} // namespace kovarin::e2e
