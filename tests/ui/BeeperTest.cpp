// SPDX-License-Identifier: GPL-3.0-or-later
// The real beeper: the sound is always made on the UI thread, whoever asks for it.

#include "ui/UiServices.h"

#include "tests/support/ServiceFakes.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kovarin {
namespace {

using test::WaitUntil;

TEST(QtBeeperTest, BeepsFromAnotherThreadSoundOnTheUiThreadAndPileUpIntoOne) {
    QThread* const uiThread = QCoreApplication::instance()->thread();
    std::vector<QThread*> soundedOn;
    TQtBeeper beeper([&] { soundedOn.push_back(QThread::currentThread()); });

    // The UI thread runs no events while the other thread beeps five times.
    std::thread([&] {
        for (int i = 0; i < 5; ++i) {
            beeper.Beep();
        }
    }).join();
    EXPECT_TRUE(soundedOn.empty()) << "nothing sounds before the UI thread gets to it";
    ASSERT_TRUE(WaitUntil([&] { return !soundedOn.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(soundedOn, std::vector<QThread*>{uiThread});

    // Once it has sounded, a new beep sounds again.
    std::thread([&] { beeper.Beep(); }).join();
    ASSERT_TRUE(WaitUntil([&] { return soundedOn.size() >= 2; }));
    EXPECT_EQ(soundedOn.size(), 2u);
    EXPECT_EQ(soundedOn.back(), uiThread);

    // On the UI thread itself the beep sounds at once.
    beeper.Beep();
    EXPECT_EQ(soundedOn.size(), 3u);
}

} // namespace
} // namespace kovarin
