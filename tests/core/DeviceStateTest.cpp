// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/DeviceState.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <utility>

namespace kovarin {
namespace {

TEST(DeviceState, StartsAtZero) {
    // The snapshot is a copy, so it may outlive the temporary state it was taken from.
    const TDeviceModel model = TDeviceState().Snapshot();
    for (const TChannelData& c : model.channels) {
        EXPECT_EQ(c.name.View(), "");
        EXPECT_EQ(c.mode, cmAuto);
        EXPECT_EQ(c.outputLevel, 0);
        EXPECT_EQ(c.sensorIndex, 0);
        EXPECT_FLOAT_EQ(c.tempMax, 0.0f);
        // One element stands in for the whole curve here, as savedMode[3] does below for the saved
        // modes.
        EXPECT_EQ(c.curveTemp[5], 0);
        EXPECT_EQ(c.effectKind, ekFlicker);
    }
    for (const TSensorData& s : model.sensors) {
        EXPECT_EQ(s.name.View(), "");
        EXPECT_FLOAT_EQ(s.scaledTemp, 0.0f);
    }
    for (const TEffectData& e : model.effects) {
        EXPECT_EQ(e.randomness, 0);
        EXPECT_FALSE(e.isOn);
    }
    EXPECT_EQ(model.savedMode[3], 0);
    EXPECT_FALSE(model.loadHidden);
}

struct TNameCase {
    std::string input;
    std::string stored;
};

class NameTest : public ::testing::TestWithParam<TNameCase> {};

TEST_P(NameTest, CutToSixteenCharacters) {
    TName name;
    name.Set(GetParam().input);
    EXPECT_EQ(name.Str(), GetParam().stored);
}

// The name with umlauts has 17 characters, so only the ß goes, although more than 16 bytes remain.
// In the last row each \xE2 is a lead byte without its continuation bytes; such a byte counts as
// one character, so 20 become 16.
INSTANTIATE_TEST_SUITE_P(Cases, NameTest,
                         ::testing::Values(TNameCase{"", ""}, TNameCase{"CPU", "CPU"},
                                           TNameCase{"0123456789abcdef",
                                                     "0123456789abcdef"}, // exactly 16: whole
                                           TNameCase{"0123456789abcdefg", "0123456789abcdef"}, // 17: first 16
                                           TNameCase{std::string(1000, 'x'), std::string(16, 'x')},
                                           // Multi-byte characters count as one each and are never split.
                                           TNameCase{"Gehäuse vorn ÄÖÜß", "Gehäuse vorn ÄÖÜ"},
                                           TNameCase{std::string(20, '\xE2'), std::string(16, '\xE2')}));

TEST(Name, ReplacesThePreviousText) {
    TName name;
    // Longer than the second text, so leftovers would show: overwriting only the first five
    // characters would give "shortg descripti".
    name.Set("a long description");
    name.Set("short");
    EXPECT_EQ(name.Str(), "short");
    EXPECT_TRUE(name == "short");
}

// Each guard holds the model's lock for its own scope and gives it back at its end. Another thread
// tells whether the lock is free: a thread must not try a lock it holds itself.
bool FreeSeenFromAnotherThread(const TDeviceState& state) {
    // The launch policy matters: without it the call could be deferred and run inside get() on the
    // calling thread, which may hold the lock. As get() waits for the answer, capturing the state
    // by reference is enough.
    return std::async(std::launch::async, [&state] { return state.LockIsFree(); }).get();
}

struct TGuardCase {
    const char* name;
    // Runs `whileHeld` with the model's lock held in the case's way.
    std::function<void(TDeviceState&, const std::function<void()>& whileHeld)> hold;
};

void PrintTo(const TGuardCase& row, std::ostream* out) {
    *out << row.name;
}

const TGuardCase GuardCases[] = {
    {"Locked",
     [](TDeviceState& state, const std::function<void()>& whileHeld) {
         // The guard needs a name. An unnamed temporary would be destroyed at the end of its
         // statement and release the lock before whileHeld runs.
         const TDeviceState::TLocked model(state);
         whileHeld();
     }},
    {"ReadLocked",
     [](TDeviceState& state, const std::function<void()>& whileHeld) {
         const TDeviceState::TReadLocked model(state);
         whileHeld();
     }},
    {"WithLock",
     [](TDeviceState& state, const std::function<void()>& whileHeld) {
         state.WithLock([&](TDeviceModel&) { whileHeld(); });
     }},
    {"ConstWithLock",
     [](TDeviceState& state, const std::function<void()>& whileHeld) {
         // as_const selects the const overload, which hands out a read-only model; on the plain
         // reference the row above would be repeated.
         std::as_const(state).WithLock([&](const TDeviceModel&) { whileHeld(); });
     }},
};

class GuardTest : public ::testing::TestWithParam<TGuardCase> {};

// Checks the lock before, during and after the hold. The check before it matters, since otherwise
// a lock that is never free would pass the one inside.
TEST_P(GuardTest, HoldsTheLockForItsScopeOnly) {
    TDeviceState state;
    EXPECT_TRUE(FreeSeenFromAnotherThread(state));
    EXPECT_FALSE(HoldsGuardedValue());
    // Without this flag a case that never calls its callback would pass, because the checks inside
    // would simply not run.
    bool ran = false;
    GetParam().hold(state, [&] {
        ran = true;
        EXPECT_FALSE(FreeSeenFromAnotherThread(state));
#ifndef NDEBUG
        EXPECT_TRUE(HoldsGuardedValue()); // the count that the queue's lock-order check reads
#endif
    });
    EXPECT_TRUE(ran);
    // By now hold has returned and its guard is gone, so the lock must be free again. The two
    // checks after the hold apply in builds with and without NDEBUG.
    EXPECT_TRUE(FreeSeenFromAnotherThread(state));
    EXPECT_FALSE(HoldsGuardedValue());
}

INSTANTIATE_TEST_SUITE_P(DeviceState, GuardTest, ::testing::ValuesIn(GuardCases),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace kovarin
