// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostsensors/HostSensorReader.h"
#include "hostsensors/SensorInputs.h"

#include "tests/support/FakeSysfs.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualClock.h"

#include <gtest/gtest.h>

#include <mutex>

namespace kovarin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::TFakeSysfs;
using test::TTempDir;
using test::TVirtualClock;

// Runs the sensor inputs, and the reader built on them, against a fake sysfs tree in a temporary
// directory, with a virtual clock for time. The first fixture calls Watch and then ReadAll by hand
// and passes the time in itself. The second adds a THostSensorReader on the same tree and clock,
// and its tests wait for numbered rounds instead. The tests change files of the fake tree between
// rounds and check what the next round makes of them.
const std::string FirstDrive = "hwmon:nvme/Composite@pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0";
// Chip name and label equal those of FirstDrive; only the device path after the @ differs, so the
// short id hwmon:nvme/Composite fits both drives.
const std::string SecondDrive = "hwmon:nvme/Composite@pci0000:00/0000:00:01.2/0000:02:00.0/nvme/nvme1";

class SensorInputsTest : public ::testing::Test {
protected:
    // The body runs after all members are built, so tree and inputs start over an empty folder;
    // the chips are there before a test's first Watch.
    SensorInputsTest() { test::BuildStandardTree(fake); }

    TSensorReading ReadingOf(const std::vector<TInputReading>& round, const std::string& id) {
        for (const TInputReading& reading : round) {
            if (reading.id == id) {
                return reading.reading;
            }
        }
        // ADD_FAILURE marks the test as failed but does not end it, so a default reading goes back
        // to the caller's comparison.
        ADD_FAILURE() << "no reading of " << id;
        return {};
    }

    // The order of these members matters: the directory must exist before fake and tree take its
    // path, and tree before inputs is built on it.
    TTempDir dir{"kovarin-sysfs"};
    TFakeSysfs fake{dir.Dir()};
    THostSensorTree tree{dir.Dir()};
    TVirtualClock clock;
    TSensorInputs inputs{tree};
};

TEST_F(SensorInputsTest, ReadsEachWatchedIdOnceInItsOrderAndLeavesProbesToTheCaller) {
    // Four ids go in and two readings come out: the repeated Tctl counts once, at its first place,
    // and probe:3 gets no entry at all.
    inputs.Watch({"hwmon:k10temp/Tctl", "probe:3", FirstDrive, "hwmon:k10temp/Tctl"}, clock.Now());
    const std::vector<TInputReading> round = inputs.ReadAll(clock.Now());
    ASSERT_EQ(round.size(), 2u);
    EXPECT_EQ(round[0], (TInputReading{"hwmon:k10temp/Tctl", ReadingOfCelsius(55.125)}));
    EXPECT_EQ(round[1], (TInputReading{FirstDrive, ReadingOfCelsius(38.85)}));
    EXPECT_TRUE(inputs.Problems().empty());
}

TEST_F(SensorInputsTest, AnAmbiguousOrUnknownIdIsMissingWithItsProblem) {
    inputs.Watch({"hwmon:nvme/Composite", "hwmon:coretemp/Package id 1"}, clock.Now());
    const std::vector<TInputReading> round = inputs.ReadAll(clock.Now());
    EXPECT_EQ(ReadingOf(round, "hwmon:nvme/Composite"), InvalidReading("ambiguous"));
    EXPECT_EQ(ReadingOf(round, "hwmon:coretemp/Package id 1"), InvalidReading("missing"));
    const std::vector<std::string> problems = inputs.Problems();
    ASSERT_EQ(problems.size(), 2u);
    // Problems come in the order of the watched ids. Each must mention an id other than the one
    // asked for: the second drive's full id, and package 0 where package 1 was watched.
    EXPECT_NE(problems[0].find(SecondDrive), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("hwmon:coretemp/Package id 0"), std::string::npos) << problems[1];
}

TEST_F(SensorInputsTest, AnUnpluggedDriveIsLookedForEveryTenSecondsAndFoundUnderItsNewNumber) {
    inputs.Watch({FirstDrive, "hwmon:k10temp/Tctl"}, clock.Now());
    // Counted after Watch, so that only scans made by later rounds show up in the comparisons.
    const int scansAtStart = inputs.Scans();
    clock.Advance(30s); // long after the first scan
    fake.Unplug(2);
    std::vector<TInputReading> round = inputs.ReadAll(clock.Now());
    // The round that hits the vanished file reports the failed read itself. Its scan finds no
    // drive either, so the rounds after it say "missing" instead.
    EXPECT_EQ(ReadingOf(round, FirstDrive), InvalidReading("read error: ENOENT"));
    EXPECT_EQ(inputs.Scans(), scansAtStart + 1) << "the first miss looks at once";

    // Back, as another hwmon number.
    const fs::path chip = fake.Chip(9, "nvme", "pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0");
    // The device path is the old one, so FirstDrive still names this chip although its number is
    // now 9. The file holds thousandths of a degree: 39850 reads as 39.85.
    fake.Input(chip, 1, "39850", "Composite");
    // The drive is already back during these nine rounds, yet it must stay missing: the last scan
    // is only 1 to 9 s old. The step after the loop makes it 10 s.
    for (int second = 1; second < 10; ++second) {
        clock.Advance(1s);
        round = inputs.ReadAll(clock.Now());
        ASSERT_EQ(ReadingOf(round, FirstDrive), InvalidReading("missing")) << "after " << second << " s";
        EXPECT_EQ(ReadingOf(round, "hwmon:k10temp/Tctl").state, TReadingState::Valid)
            << "the other input reads on";
    }
    EXPECT_EQ(inputs.Scans(), scansAtStart + 1) << "never more often than every 10 s";
    clock.Advance(1s);
    round = inputs.ReadAll(clock.Now());
    EXPECT_EQ(ReadingOf(round, FirstDrive), ReadingOfCelsius(39.85)) << "found and read at the scan";
    EXPECT_EQ(inputs.Scans(), scansAtStart + 2);
    EXPECT_TRUE(inputs.Problems().empty());

    // Three scan intervals go by with every input present, which shows that elapsed time alone
    // starts no scan.
    clock.Advance(30s);
    inputs.ReadAll(clock.Now());
    EXPECT_EQ(inputs.Scans(), scansAtStart + 2) << "nothing missing, nothing scanned";
}

TEST_F(SensorInputsTest, ASensorThatWasNeverThereIsFoundWhenItAppears) {
    inputs.Watch({"hwmon:drivetemp/temp1@usb"}, clock.Now());
    EXPECT_EQ(inputs.ReadAll(clock.Now())[0].reading, InvalidReading("missing"));
    // The input gets no label here, and the watched id calls it temp1.
    fake.Input(fake.Chip(20, "drivetemp", "usb"), 1, "31000");
    // At 9 s after the Watch no new scan is due, so the chip stays unseen; one second more reaches
    // the ten.
    clock.Advance(9s);
    EXPECT_EQ(inputs.ReadAll(clock.Now())[0].reading, InvalidReading("missing"));
    clock.Advance(1s);
    EXPECT_EQ(inputs.ReadAll(clock.Now())[0].reading, ReadingOfCelsius(31));
}

class HostSensorReaderTest : public SensorInputsTest {
protected:
    // Lets the reader run until its round `number` is published, and returns that round.
    TSensorRound RoundNumber(std::uint64_t number) {
        TSensorRound round;
        const bool reached = clock.RunUntil([&] {
            // Keeps a copy of the round that met the condition, so the caller's checks all see one
            // and the same round. Its number may be higher than the one asked for.
            round = reader.Latest();
            return round.number >= number;
        });
        EXPECT_TRUE(reached) << "the reader stopped waiting before round " << number;
        return round;
    }

    // As a member of the derived fixture it is destroyed before the base's clock and tree, which
    // it works with until then.
    THostSensorReader reader{tree, clock};
};

TEST_F(HostSensorReaderTest, PublishesOneRoundPerSecondOfTheWatchedSensors) {
    reader.Watch({"hwmon:amdgpu/junction", FirstDrive});
    const TSensorRound first = RoundNumber(2); // the first round may have begun before the watch
    EXPECT_EQ(first.readings.size(), 2u);
    EXPECT_EQ(reader.ReadingOf("hwmon:amdgpu/junction"), ReadingOfCelsius(58));

    test::WriteFile(fake.ChipFolder(4) / "temp2_input", "61000\n");
    const TSensorRound second = RoundNumber(first.number + 1);
    EXPECT_EQ(second.at - first.at, 1s) << "rounds keep their one-second rhythm";
    EXPECT_EQ(reader.ReadingOf("hwmon:amdgpu/junction"), ReadingOfCelsius(61));

    // The last value written was 61000, but a suspended device must give the suspended reading
    // instead of a temperature. The drive hangs on another device and reads on.
    fake.Device("pci0000:00/0000:00:03.1/0000:0a:00.0", "suspended");
    RoundNumber(second.number + 1);
    EXPECT_EQ(reader.ReadingOf("hwmon:amdgpu/junction"), SuspendedReading());
    EXPECT_EQ(reader.ReadingOf(FirstDrive), ReadingOfCelsius(38.85));
    EXPECT_EQ(reader.ReadingOf("hwmon:k10temp/Tctl"), std::nullopt) << "not watched";
}

TEST_F(HostSensorReaderTest, AWatchTakesEffectAtTheNextRoundAndTheReaderStopsWhenDestroyed) {
    reader.Watch({"hwmon:k10temp/Tctl"});
    const TSensorRound first = RoundNumber(2);
    // The new list replaces the old one: Tctl is gone from the next round. The unknown id still
    // takes a place among the readings, hence two readings but one problem.
    reader.Watch({"hwmon:coretemp/Core 1", "hwmon:nope/temp1"});
    const TSensorRound next = RoundNumber(first.number + 1);
    ASSERT_EQ(next.readings.size(), 2u);
    EXPECT_EQ(next.readings[0], (TInputReading{"hwmon:coretemp/Core 1", ReadingOfCelsius(47)}));
    ASSERT_EQ(next.problems.size(), 1u);
    EXPECT_NE(next.problems[0].find("hwmon:nope/temp1 names no sensor"), std::string::npos);
    // The fixture's destructor stops the waiting reader; a hang there would time the test out.
}

// The ids given at the start are in the very first round, which comes at once: a curve that starts
// the reader has its readings without a round of "not read yet".
TEST_F(SensorInputsTest, IdsGivenAtTheStartAreInTheFirstRound) {
    // The counter and its mutex are declared before the reader, so they outlive it and the
    // callback never touches a dead variable.
    int published = 0;
    std::mutex lock;
    THostSensorReader reader(tree, clock, 1s,
                             [&] {
                                 std::scoped_lock guard(lock);
                                 ++published;
                             },
                             {"hwmon:k10temp/Tctl"});
    TSensorRound first;
    ASSERT_TRUE(clock.RunUntil([&] {
        first = reader.Latest();
        return first.number >= 1;
    }));
    // The wait would also accept a later round, so the exact number is checked: the id has to be
    // in round 1 itself.
    EXPECT_EQ(first.number, 1u);
    ASSERT_EQ(first.readings.size(), 1u);
    EXPECT_EQ(first.readings[0].id, "hwmon:k10temp/Tctl");
    EXPECT_EQ(first.readings[0].reading.state, TReadingState::Valid);
    // Declared after the reader, this guard is released before the reader's destructor runs, so a
    // callback waiting for the mutex cannot block the shutdown.
    std::scoped_lock guard(lock);
    EXPECT_GE(published, 1) << "each published round is told";
}

// The reader wakes whoever evaluates the curves only for a round that can change a power: the
// first, a changed reading, and each round with an invalid reading (which counts towards the
// input's failure). A round that reads as the one before is published without a word.
TEST_F(SensorInputsTest, AnnouncesOnlyTheRoundsThatBringNews) {
    std::mutex lock;
    int announced = 0;
    const auto Announced = [&] {
        std::scoped_lock guard(lock);
        return announced;
    };
    THostSensorReader reader(tree, clock, 1s,
                             [&] {
                                 std::scoped_lock guard(lock);
                                 ++announced;
                             },
                             {"hwmon:amdgpu/junction"});
    // Each row: what the file holds for the next round, and the announcements after it.
    const fs::path junction = fake.ChipFolder(4) / "temp2_input";
    struct TRow {
        const char* file; // nullptr: as before
        // A running total since the reader started, not the announcements of this one round.
        int announced;
    };
    // Row 1 belongs to round 2, and so on to round 9. The change from 58 to 61 degrees makes the
    // total 2, the garbage 3, the same garbage read again 4, and the return to 61 makes it 5; a
    // repeated valid value adds nothing.
    const TRow rows[] = {
        {nullptr, 1},   {nullptr, 1},     {"61000\n", 2},
        {nullptr, 2},   {"garbage\n", 3}, {nullptr, 4} /* still invalid */,
        {"61000\n", 5}, {nullptr, 5},
    };
    // Round 1 must be out before the first row is applied, or a changed file could already be part
    // of it.
    ASSERT_TRUE(clock.RunUntil([&] { return reader.Latest().number >= 1; }));
    EXPECT_EQ(Announced(), 1) << "the first round";
    std::uint64_t number = 1;
    for (const TRow& row : rows) {
        if (row.file != nullptr) {
            test::WriteFile(junction, row.file);
        }
        ++number;
        ASSERT_TRUE(clock.RunUntil([&] { return reader.Latest().number >= number; }));
        EXPECT_EQ(Announced(), row.announced) << "after round " << number;
    }
}

} // namespace
} // namespace kovarin
