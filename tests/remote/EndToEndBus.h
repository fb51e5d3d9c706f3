// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// For the tests that run the real program on their private bus: the fake notification service as a
// child process with its calls (the program's properties are read with test::ProgramProperty).

#include "BusTestSupport.h"
#include "tests/support/ProcessHarness.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kovarin::e2e {

// One Notify call as the fake service recorded it.
struct TCall {
    uint id = 0;
    uint replacesId = 0;
    int urgency = -1;
    QString appName;
    QString appIcon;
    QString summary;
    QString body;
};

// The fake notification service on the test's bus, its calls in a file.
class TNotificationService {
public:
    // `fault`: "" answers, "error" answers with an error, "silent" never answers.
    explicit TNotificationService(const TTempDir& dir, const std::string& fault = "")
        : logPath(dir / "notify.log"), outPath(dir / "notify.out"),
          child(Arguments(logPath, fault), outPath, dir / "notify.err") {}
    ~TNotificationService() {
        child.Signal(SIGTERM);
        child.WaitForExit();
    }
    bool Ready() const {
        return WaitUntil([&] { return ReadFile(outPath) == "ready\n"; });
    }
    std::vector<TCall> Calls() const {
        std::vector<TCall> calls;
        std::istringstream lines(ReadFile(logPath));
        for (std::string line; std::getline(lines, line);) {
            const QStringList fields = QString::fromStdString(line).split(QLatin1Char('\t'));
            if (fields.size() == 7) {
                calls.push_back({fields[0].toUInt(), fields[1].toUInt(), fields[2].toInt(), fields[3],
                                 fields[4], fields[5], fields[6]});
            }
        }
        return calls;
    }
    // The ids of the CloseNotification calls, in order.
    std::vector<uint> Closes() const {
        std::vector<uint> ids;
        std::istringstream lines(ReadFile(logPath));
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("close\t")) {
                ids.push_back(static_cast<uint>(std::stoul(line.substr(6))));
            }
        }
        return ids;
    }
    // The notifications on the screen after every call, walked in the order of the calls: the most
    // that showed at once, and those that show at the end.
    std::pair<std::size_t, std::set<uint>> Showing() const {
        std::set<uint> open;
        std::size_t most = 0;
        std::istringstream lines(ReadFile(logPath));
        for (std::string line; std::getline(lines, line);) {
            const QStringList fields = QString::fromStdString(line).split(QLatin1Char('\t'));
            if (fields.size() == 7) {
                open.insert(fields[0].toUInt());
            } else if (fields.size() == 2 && fields[0] == QLatin1String("close")) {
                open.erase(fields[1].toUInt());
            }
            most = std::max(most, open.size());
        }
        return {most, open};
    }

private:
    static std::vector<std::string> Arguments(const fs::path& log, const std::string& fault) {
        std::vector<std::string> arguments = {KOVARIN_FAKE_NOTIFICATIONS_PATH, log.string()};
        if (!fault.empty()) {
            arguments.push_back(fault);
        }
        return arguments;
    }

    fs::path logPath;
    fs::path outPath;
    TChild child;
};

inline std::string Describe(const std::vector<TCall>& calls) {
    std::string text;
    for (const TCall& call : calls) {
        text += "  [" + std::to_string(call.id) + " replaces " + std::to_string(call.replacesId) +
                ", urgency " + std::to_string(call.urgency) + "] " + call.summary.toStdString() + " | " +
                call.body.toStdString() + "\n";
    }
    return text;
}

} // namespace kovarin::e2e
