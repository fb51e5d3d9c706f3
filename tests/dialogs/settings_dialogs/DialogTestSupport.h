// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/InProcessFace.h"
#include "device/CommandQueue.h"
#include "device/DeviceState.h"
#include "settings/IniFile.h"
#include "tests/support/ReadDevice.h"
#include "tests/support/ServiceFakes.h"
#include "ui/UiContext.h"

#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovarin::test {

// A named child widget; a missing one fails the test.
template <typename T> T& Child(const QObject& root, const QString& name) {
    T* child = root.findChild<T*>(name);
    if (child == nullptr) {
        throw std::runtime_error("no child named " + name.toStdString());
    }
    return *child;
}

// A real model and queue, a settings file in a fresh folder, and fakes for the desktop services.
class TDialogTest : public ::testing::Test {
protected:
    std::string SettingsPath(const char* name = "KOVARIN.INI") const {
        return dir.filePath(name).toStdString();
    }

    // From now on the settings file cannot be written: it would lie in a folder that does not exist
    // (a refusal that holds for root too). Returns the file's path.
    std::string RefuseSettingsWrites() {
        const std::string path = dir.filePath("missing/KOVARIN.INI").toStdString();
        settings = TIniFile(path);
        return path;
    }

    // Remembers, for every write of the settings file, how many commands were queued by then.
    void RecordQueueAtEachWrite() {
        settings.SetWriteFault([this](TWriteStep step) {
            if (step == TWriteStep::Rename) {
                queuedAtWrite.push_back(queue.Count());
            }
            return 0;
        });
    }

    bool SettingsFileExists() const { return QFileInfo::exists(QString::fromStdString(settings.Path())); }

    std::vector<TCommandPair> Queued() const { return queue.Contents(); }

    QTemporaryDir dir;
    test::TReadDeviceState state;
    TCommandQueue queue;
    TIniFile settings{SettingsPath()};
    TCountingBeeper beeper;
    TFakeUrlOpener urls;
    TFakeMessageSink messages;
    TDeviceControl control{state, queue};
    TInProcessFace face{TInProcessParts{state, control, settings}};
    TUiContext context{face, beeper, urls, messages};
    std::vector<int> queuedAtWrite;
};

inline TCommandPair Pair(int command, int argument = NoArgument) {
    return {static_cast<int16_t>(command), static_cast<int16_t>(argument)};
}

} // namespace kovarin::test

// Readable failure messages for queued commands.
namespace kovarin {
inline void PrintTo(const TCommandPair& pair, std::ostream* out) {
    *out << "(" << pair.command << ", " << pair.argument << ")";
}
} // namespace kovarin
