// SPDX-License-Identifier: GPL-3.0-or-later
// --list-sensors on a fake sysfs tree: the table and the JSON, with every reason a reading can have.

#include "remote/SensorList.h"

#include "tests/support/FakeSysfs.h"
#include "tests/support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>

namespace kovarin {
namespace {

namespace fs = std::filesystem;

// Fixture for the tests of the list: it builds the standard tree, then spoils two places in it, so
// that valid and failed readings stand side by side. The members are constructed in the order they
// are declared, so dir must stay above fake, which is built from its path.
class SensorListTest : public ::testing::Test {
protected:
    SensorListTest() {
        inputs = test::BuildStandardTree(fake);
        // The JSON test expects this state as the reason for both amdgpu readings.
        fake.Device("pci0000:00/0000:00:03.1/0000:0a:00.0", "suspended");
        // A directory under the input's name can be opened for reading, but read() on it fails
        // with EISDIR, for root too. The file must go first, since a directory can't be created
        // over it.
        fs::remove(fake.ChipFolder(6) / "temp2_input");
        fs::create_directory(fake.ChipFolder(6) / "temp2_input");
    }

    test::TTempDir dir{"kovarin-sysfs"};
    test::TFakeSysfs fake{dir.Dir()};
    std::vector<test::TFakeInput> inputs;
};

TEST_F(SensorListTest, JsonHoldsEverySensorWithItsValueOrReason) {
    const QJsonDocument document =
        QJsonDocument::fromJson(SensorJson(ListHostSensors(THostSensorTree(dir.Dir()))));
    ASSERT_TRUE(document.isArray());
    const QJsonArray array = document.array();
    ASSERT_EQ(array.size(), static_cast<qsizetype>(inputs.size()));
    std::map<QString, QJsonObject> byId;
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        // QJsonObject sorts its keys, so this list is alphabetical and says nothing about the
        // order in the text.
        EXPECT_EQ(object.keys(), (QStringList{"chip", "device", "id", "label", "reason", "valid", "value"}));
        byId[object.value("id").toString()] = object;
    }
    const QJsonObject tctl = byId["hwmon:k10temp/Tctl"];
    EXPECT_EQ(tctl.value("chip"), "k10temp");
    EXPECT_EQ(tctl.value("label"), "Tctl");
    EXPECT_EQ(tctl.value("device"), "pci0000:00/0000:00:18.3");
    // 55.125 is exact in binary, so plain equality holds; the table rounds the same reading to
    // 55.1.
    EXPECT_EQ(tctl.value("value"), 55.125);
    EXPECT_EQ(tctl.value("valid"), true);
    EXPECT_EQ(tctl.value("reason"), "");

    const struct {
        const char* id;
        const char* reason;
    } invalid[] = {
        {"hwmon:amdgpu/edge", "suspended"},   {"hwmon:amdgpu/mem", "suspended"},
        {"hwmon:it87/temp3", "out of range"}, {"hwmon:it87/temp2", "read error: EISDIR"},
        {"hwmon:acpitz/temp1", "fault"},
    };
    for (const auto& c : invalid) {
        // An id that is missing gives an empty object here. Its "value" is then undefined, which
        // isNull() does not accept, so the case fails.
        const QJsonObject object = byId[c.id];
        EXPECT_TRUE(object.value("value").isNull()) << c.id;
        EXPECT_EQ(object.value("valid"), false) << c.id;
        EXPECT_EQ(object.value("reason"), c.reason) << c.id;
    }
}

TEST_F(SensorListTest, TheTableLinesUpItsColumns) {
    const QStringList lines = SensorTable(ListHostSensors(THostSensorTree(dir.Dir()))).split('\n');
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(inputs.size()) + 2) << "a header, the sensors, a line end";
    EXPECT_TRUE(lines.front().startsWith("Id ")) << lines.front().toStdString();
    const qsizetype chipColumn = lines.front().indexOf("Chip");
    const qsizetype valueColumn = lines.front().indexOf("Value");
    bool sawTctl = false;
    bool sawFault = false;
    // Leaves out the header and the empty piece after the last line feed, where at() would be out
    // of range.
    for (const QString& line : lines.mid(1, inputs.size())) {
        // Each column starts at its header's place, after a blank.
        EXPECT_EQ(line.at(chipColumn - 1), ' ') << line.toStdString();
        EXPECT_NE(line.at(chipColumn), ' ') << line.toStdString();
        EXPECT_NE(line.at(valueColumn), ' ') << line.toStdString();
        // Comparing the whole rest of the line also shows that nothing follows the value, not even
        // blanks.
        sawTctl = sawTctl || (line.startsWith("hwmon:k10temp/Tctl ") && line.mid(valueColumn) == "55.1 °C");
        sawFault =
            sawFault || (line.startsWith("hwmon:acpitz/temp1 ") && line.mid(valueColumn) == "invalid: fault");
    }
    EXPECT_TRUE(sawTctl) << SensorTable(ListHostSensors(THostSensorTree(dir.Dir()))).toStdString();
    EXPECT_TRUE(sawFault);
}

} // namespace
} // namespace kovarin
