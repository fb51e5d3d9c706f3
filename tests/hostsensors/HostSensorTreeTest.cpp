// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostsensors/HostSensorTree.h"

#include "device/SoftwareCurve.h"

#include "tests/support/FakeSysfs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace kovarin {
namespace {

namespace fs = std::filesystem;
using test::BuildStandardTree;
using test::TFakeInput;
using test::TFakeSysfs;
using test::TTempDir;

// Returns a reference into the caller's vector, so the vector must outlive it; a caller that
// passes a temporary has to copy the result. A missing id throws and fails the test, instead of
// dereferencing end().
const THostSensor& Named(const std::vector<THostSensor>& sensors, const std::string& id) {
    const auto found = std::find_if(sensors.begin(), sensors.end(),
                                    [&](const THostSensor& sensor) { return sensor.id == id; });
    if (found == sensors.end()) {
        throw std::runtime_error("no sensor " + id);
    }
    return *found;
}

class HostSensorTreeTest : public ::testing::Test {
protected:
    // Declared first, so the folder exists before the two members that use its path and is removed
    // after them. The tree is made while the folder is still empty, so Scan has to look at the
    // disk when it is called.
    TTempDir dir{"kovarin-sysfs"};
    TFakeSysfs fake{dir.Dir()};
    THostSensorTree tree{dir.Dir()};
};

TEST_F(HostSensorTreeTest, ListsEveryInputWithItsChipLabelAndDeviceAndAStableId) {
    const std::vector<TFakeInput> expected = BuildStandardTree(fake);
    const std::vector<THostSensor> sensors = tree.Scan();
    // The equal count together with the lookup of each expected id catches both a missing sensor
    // and an extra one.
    ASSERT_EQ(sensors.size(), expected.size());
    for (const TFakeInput& input : expected) {
        SCOPED_TRACE(input.id);
        const THostSensor& sensor = Named(sensors, input.id);
        EXPECT_EQ(sensor.chip, input.chip);
        EXPECT_EQ(sensor.label, input.label);
        EXPECT_EQ(sensor.device, input.device);
        // The kernel hands out hwmon numbers in the order drivers load, so an id that contained
        // one could mean another chip after a reboot.
        EXPECT_FALSE(std::regex_search(sensor.id, std::regex("hwmon[0-9]"))) << "no hwmon number in the id";
    }
    // Only the two drives' shared "Composite" carries its device; their other input does not.
    EXPECT_EQ(Named(sensors, "hwmon:nvme/Composite@pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0").device,
              "pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0");
    EXPECT_EQ(Named(sensors, "hwmon:nvme/Sensor 1").label, "Sensor 1");
}

TEST_F(HostSensorTreeTest, RenumberedChipsKeepTheirIdsAndInputs) {
    TTempDir otherDir{"kovarin-sysfs"};
    TFakeSysfs other{otherDir.Dir()};
    BuildStandardTree(fake);
    // The drivers loaded in another order at the next boot.
    const std::vector<TFakeInput> inputs = BuildStandardTree(other, {5, 2, 7, 0, 3, 6, 1, 4});
    const std::vector<THostSensor> before = tree.Scan();
    // The temporary tree is gone after this statement, but the list it returned remains usable on
    // its own.
    const std::vector<THostSensor> after = THostSensorTree(otherDir.Dir()).Scan();
    for (const TFakeInput& input : inputs) {
        SCOPED_TRACE(input.id);
        const TSensorMatch first = FindHostSensor(before, input.id);
        const TSensorMatch second = FindHostSensor(after, input.id);
        ASSERT_NE(first.sensor, nullptr) << first.problem;
        ASSERT_NE(second.sensor, nullptr) << second.problem;
        // Paths are compared relative to their roots, since the two temporary folders differ
        // anyway. The order given above leaves no chip at its own position, so each one must have
        // a different number here.
        EXPECT_NE(first.sensor->input.lexically_relative(dir.Dir()),
                  second.sensor->input.lexically_relative(otherDir.Dir()))
            << "the chips were renumbered, so the file differs";
        const std::string value = test::ReadFile(second.sensor->input);
        EXPECT_EQ(value, input.value + "\n") << "the id found the same input";
        // Both ids lead to the same content although the files have different paths, which is what
        // lets a saved id survive a reboot.
        EXPECT_EQ(test::ReadFile(first.sensor->input), value);
    }
}

TEST_F(HostSensorTreeTest, AnIdThatFitsSeveralOrNoneNamesTheCandidates) {
    BuildStandardTree(fake);
    const std::vector<THostSensor> sensors = tree.Scan();
    const std::string first = "hwmon:nvme/Composite@pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0";
    const std::string second = "hwmon:nvme/Composite@pci0000:00/0000:00:01.2/0000:02:00.0/nvme/nvme1";

    // Two drives offer this label, so the short id must not pick one of them. It returns no
    // sensor, sets ambiguous and lists both full ids to choose from.
    const TSensorMatch shared = FindHostSensor(sensors, "hwmon:nvme/Composite");
    EXPECT_EQ(shared.sensor, nullptr);
    EXPECT_TRUE(shared.ambiguous);
    EXPECT_NE(shared.problem.find("hwmon:nvme/Composite fits 2 sensors"), std::string::npos)
        << shared.problem;
    EXPECT_NE(shared.problem.find(first), std::string::npos) << shared.problem;
    EXPECT_NE(shared.problem.find(second), std::string::npos) << shared.problem;

    // The chip is known but the label is not, so only that chip's inputs are listed as candidates.
    const TSensorMatch unknown = FindHostSensor(sensors, "hwmon:k10temp/Tdie");
    EXPECT_EQ(unknown.sensor, nullptr);
    EXPECT_FALSE(unknown.ambiguous);
    EXPECT_EQ(unknown.problem, "hwmon:k10temp/Tdie names no sensor; there are: hwmon:k10temp/Tccd1, "
                               "hwmon:k10temp/Tctl");
    // Here even the chip is unknown, so the list is not narrowed; a sensor of an unrelated chip
    // shows that.
    const TSensorMatch noChip = FindHostSensor(sensors, "hwmon:zenpower/Tdie");
    EXPECT_NE(noChip.problem.find("hwmon:coretemp/Package id 0"), std::string::npos)
        << "every sensor is a candidate";
}

TEST_F(HostSensorTreeTest, AnIdWithItsDeviceStillFindsTheDriveWhenTheOtherHasGone) {
    BuildStandardTree(fake);
    const std::string second = "hwmon:nvme/Composite@pci0000:00/0000:00:01.2/0000:02:00.0/nvme/nvme1";
    fake.Unplug(2); // the first drive
    const std::vector<THostSensor> sensors = tree.Scan();
    // Ids depend on what else is present: once the label is unique, Scan drops the device part. A
    // saved id with the device must nevertheless keep working, as checked next.
    EXPECT_EQ(Named(sensors, "hwmon:nvme/Composite").device,
              "pci0000:00/0000:00:01.2/0000:02:00.0/nvme/nvme1")
        << "alone, the drive's id needs no device";
    const TSensorMatch byDevice = FindHostSensor(sensors, second);
    ASSERT_NE(byDevice.sensor, nullptr) << byDevice.problem;
    EXPECT_EQ(test::ReadFile(byDevice.sensor->input), "41850\n");
    // The id of the missing drive must not settle for the remaining one, even though chip and
    // label match; otherwise a curve would silently follow the wrong drive.
    const TSensorMatch gone =
        FindHostSensor(sensors, "hwmon:nvme/Composite@pci0000:00/0000:00:01.1/0000:01:00.0/nvme/nvme0");
    EXPECT_EQ(gone.sensor, nullptr);
    EXPECT_NE(gone.problem.find("hwmon:nvme/Composite, hwmon:nvme/Sensor 1"), std::string::npos)
        << gone.problem;
}

TEST_F(HostSensorTreeTest, ReadsTheStandardTreesValuesAndFlagsItsGarbage) {
    BuildStandardTree(fake);
    const std::vector<THostSensor> sensors = tree.Scan();
    // The files hold thousandths of a degree, so 55125 reads as 55.125.
    EXPECT_EQ(tree.Read(Named(sensors, "hwmon:k10temp/Tctl")), ReadingOfCelsius(55.125));
    EXPECT_EQ(tree.Read(Named(sensors, "hwmon:it87/temp3")), InvalidReading("out of range"))
        << "an unconnected input's +127 °C";
    EXPECT_EQ(tree.Read(Named(sensors, "hwmon:acpitz/temp1")), InvalidReading("fault"));
    EXPECT_EQ(tree.Read(Named(sensors, "hwmon:amdgpu/junction")), ReadingOfCelsius(58));
}

TEST_F(HostSensorTreeTest, ASuspendedDeviceIsAbsentAndItsInputIsNeverOpened) {
    BuildStandardTree(fake);
    const std::vector<THostSensor> sensors = tree.Scan();
    const THostSensor& edge = Named(sensors, "hwmon:amdgpu/edge");
    // Were the input opened, the folder in its place would give a read error.
    fs::remove(edge.input);
    // The folder is a trap: any attempt to read it shows up as EISDIR, so a plain suspended result
    // means that the input was left alone.
    fs::create_directory(edge.input);
    // A device on its way into suspend is treated like one already there.
    for (const char* status : {"suspended", "suspending"}) {
        fake.Device("pci0000:00/0000:00:03.1/0000:0a:00.0", status);
        EXPECT_EQ(tree.Read(edge), SuspendedReading()) << status;
    }
    // With the device active the same folder does give the read error, which shows that the trap
    // works and that the status alone made the difference.
    fake.Device("pci0000:00/0000:00:03.1/0000:0a:00.0", "active");
    EXPECT_EQ(tree.Read(edge), InvalidReading("read error: EISDIR"));
    EXPECT_EQ(tree.Read(Named(sensors, "hwmon:k10temp/Tctl")).state, TReadingState::Valid)
        << "other devices are not affected";
}

// One kind of garbage in one input file.
struct TGarbageCase {
    // Also the test's name in GoogleTest, so it has to be unique and free of spaces and
    // punctuation. The test compares it with "Gone", so renaming that case changes what is
    // expected.
    const char* name;
    // Puts the garbage into `input` (a file that holds a good value before).
    void (*make)(const fs::path& input);
    TSensorReading expected;
};

// The case by its name in the test list, not as bytes.
void PrintTo(const TGarbageCase& c, std::ostream* out) {
    *out << c.name;
}

void Write(const fs::path& input, const std::string& text) {
    test::WriteFile(input, text);
}

// Values are thousandths of a degree. The accepted range starts above 0 and includes 125000: 1
// gives 0.001, while 0 and 125001 are out of range. Text that is not wholly one number is refused,
// as is a number that 40 spaces push past the part that is read.
const TGarbageCase GarbageCases[] = {
    {"Good", [](const fs::path& p) { Write(p, "45500\n"); }, ReadingOfCelsius(45.5)},
    {"WithoutLineEnd", [](const fs::path& p) { Write(p, "45500"); }, ReadingOfCelsius(45.5)},
    {"HighestTrusted", [](const fs::path& p) { Write(p, "125000\n"); }, ReadingOfCelsius(125)},
    {"JustAboveTrusted", [](const fs::path& p) { Write(p, "125001\n"); }, InvalidReading("out of range")},
    {"Unconnected127", [](const fs::path& p) { Write(p, "127000\n"); }, InvalidReading("out of range")},
    {"Unused128", [](const fs::path& p) { Write(p, "-128000\n"); }, InvalidReading("out of range")},
    {"Zero", [](const fs::path& p) { Write(p, "0\n"); }, InvalidReading("out of range")},
    {"LowestPositive", [](const fs::path& p) { Write(p, "1\n"); }, ReadingOfCelsius(0.001)},
    {"Huge", [](const fs::path& p) { Write(p, "99999999999999999999999999\n"); },
     InvalidReading("not a number")},
    {"Letters", [](const fs::path& p) { Write(p, "hot\n"); }, InvalidReading("not a number")},
    {"TrailingJunk", [](const fs::path& p) { Write(p, "45000x\n"); }, InvalidReading("not a number")},
    {"Fraction", [](const fs::path& p) { Write(p, "45.5\n"); }, InvalidReading("not a number")},
    {"Empty", [](const fs::path& p) { Write(p, ""); }, InvalidReading("not a number")},
    {"Nul",
     [](const fs::path& p) {
         // The literal is split because "\0000" would be read as one octal escape followed by a
         // single 0. The length of 6 is needed as well, or the string would end at the zero byte
         // and hold just "45".
         Write(p, std::string("45\0"
                              "000",
                              6));
     },
     InvalidReading("not a number")},
    {"NumberPastTheBound", [](const fs::path& p) { Write(p, std::string(40, ' ') + "45000\n"); },
     InvalidReading("not a number")},
    {"Fault", [](const fs::path& p) { Write(p.parent_path() / "temp1_fault", "1\n"); },
     InvalidReading("fault")},
    {"NoFault", [](const fs::path& p) { Write(p.parent_path() / "temp1_fault", "0\n"); },
     ReadingOfCelsius(33)},
    {"Gone", [](const fs::path& p) { fs::remove(p); }, InvalidReading("read error: ENOENT")},
    {"Folder",
     [](const fs::path& p) {
         fs::remove(p);
         // Opening a folder for reading succeeds on Linux; it is the read that fails, with EISDIR.
         fs::create_directory(p);
     },
     InvalidReading("read error: EISDIR")},
    {"FifoWithoutWriter",
     [](const fs::path& p) {
         fs::remove(p);
         // With no writer, a blocking open would hang. A non-blocking one succeeds and the read
         // reports end of file at once, so the result is the same as for an empty file.
         ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
     },
     InvalidReading("not a number")},
    {"EndlessZeros",
     [](const fs::path& p) {
         fs::remove(p);
         // This source never ends, so a reader that went on until end of file would never return;
         // the read has to be bounded.
         fs::create_symlink("/dev/zero", p);
     },
     InvalidReading("not a number")},
    {"EndlessDigits",
     [](const fs::path& p) {
         fs::remove(p);
         // /dev/urandom is endless too; its bytes are never a number.
         fs::create_symlink("/dev/urandom", p);
     },
     InvalidReading("not a number")},
};

class HostSensorGarbageTest : public HostSensorTreeTest,
                              public ::testing::WithParamInterface<TGarbageCase> {};

TEST_P(HostSensorGarbageTest, IsReadAsItDeserves) {
    BuildStandardTree(fake);
    // Copied by value on purpose: the scanned list is a temporary and is gone after this
    // statement. Without garbage the input reads 33 degrees, as the NoFault case expects.
    const THostSensor sensor = Named(tree.Scan(), "hwmon:drivetemp/temp1");
    GetParam().make(sensor.input);
    bool gone = false;
    EXPECT_EQ(tree.Read(sensor, &gone), GetParam().expected);
    // Only a missing input counts as gone. Other failures, such as the folder's EISDIR or a fault
    // flag, must leave it false.
    EXPECT_EQ(gone, std::string(GetParam().name) == "Gone");
}

INSTANTIATE_TEST_SUITE_P(Each, HostSensorGarbageTest, ::testing::ValuesIn(GarbageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostSensorTreeTest, AFifoWhoseWriterSaysNothingFailsAtOnceWithEagain) {
    BuildStandardTree(fake);
    const THostSensor sensor = Named(tree.Scan(), "hwmon:drivetemp/temp1");
    fs::remove(sensor.input);
    ASSERT_EQ(::mkfifo(sensor.input.c_str(), 0644), 0);
    // A writer holds the FIFO open and writes nothing: a blocking read would wait for ever.
    const int reader = ::open(sensor.input.c_str(), O_RDONLY | O_NONBLOCK);
    // The reading end has to be open already: a non-blocking open for writing fails with ENXIO
    // while a FIFO has no reader.
    const int writer = ::open(sensor.input.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(tree.Read(sensor), InvalidReading("read error: EAGAIN"));
    // The test's own reading end never takes these six bytes, so they wait in the FIFO for the
    // next Read, which returns 51 degrees.
    ASSERT_EQ(::write(writer, "51000\n", 6), 6);
    EXPECT_EQ(tree.Read(sensor), ReadingOfCelsius(51));
    ::close(writer);
    ::close(reader);
}

TEST_F(HostSensorTreeTest, OldKernelsAttributesInTheDeviceFolderAreFound) {
    const fs::path chip = fake.Chip(0, "placeholder", "platform/w83627ehf.656");
    // Removing the chip's own name file forces Scan to look in the device folder, where both the
    // name and the input are placed here.
    fs::remove(chip / "name");
    const fs::path device = chip / "device";
    test::WriteFile(device / "name", "w83627ehf\n");
    fake.Input(device, 1, "40000", "SYSTIN");
    const std::vector<THostSensor> sensors = tree.Scan();
    ASSERT_EQ(sensors.size(), 1u);
    EXPECT_EQ(sensors[0].id, "hwmon:w83627ehf/SYSTIN");
    EXPECT_EQ(tree.Read(sensors[0]), ReadingOfCelsius(40));
}

TEST_F(HostSensorTreeTest, ControlCharactersInNamesAndLabelsBecomeQuestionMarks) {
    const fs::path chip = fake.Chip(0, "odd\x1b[0m", "platform/odd.0");
    // The line break in the label and the escape byte in the chip name are single characters, and
    // each becomes one question mark. The printable "[0m" after the escape stays.
    fake.Input(chip, 1, "40000", "two\nlines");
    const std::vector<THostSensor> sensors = tree.Scan();
    ASSERT_EQ(sensors.size(), 1u);
    EXPECT_EQ(sensors[0].id, "hwmon:odd?[0m/two?lines");
    EXPECT_TRUE(ValidInputId(sensors[0].id)) << "the id can be written into the settings";
}

// A root that does not exist gives an empty list, just as an empty one does, and not an exception.
TEST_F(HostSensorTreeTest, AnEmptyOrMissingTreeListsNothing) {
    EXPECT_TRUE(tree.Scan().empty());
    EXPECT_TRUE(THostSensorTree(dir.Dir() / "nowhere").Scan().empty());
}

} // namespace
} // namespace kovarin
