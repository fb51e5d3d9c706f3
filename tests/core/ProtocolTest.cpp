// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/Protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace kovarin {
namespace {

using TValues = std::array<int32_t, BlockSize>;

TEST(Protocol, CommandFormersMatchTheWireCodes) {
    // Channel 2's fourth curve temperature point goes out as command 99.
    EXPECT_EQ(CurveTempCommand(2, 3), 99);
    // The channels lie 16 commands apart, and each has six temperature commands followed by six
    // power commands: channel 1 has 80 to 85 and 86 to 91.
    const int firstTemp[] = {80, 96, 112, 128};
    const int firstPower[] = {86, 102, 118, 134};
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(CurveTempCommand(c, 0), firstTemp[c - 1]);
        EXPECT_EQ(CurveTempCommand(c, 5), firstTemp[c - 1] + 5);
        EXPECT_EQ(CurvePowerCommand(c, 0), firstPower[c - 1]);
        EXPECT_EQ(CurvePowerCommand(c, 5), firstPower[c - 1] + 5);
        EXPECT_EQ(PowerCommand(c), 16 + c);
        EXPECT_EQ(InitialPowerCommand(c), 22 + c);
        // The channel counts from 1, so channel 1 gives 0x90 itself, 144. A caller with an array
        // index has to add 1 first.
        EXPECT_EQ(TempMaxCommand(c), 0x90 + c - 1);
        EXPECT_EQ(HysteresisCommand(c), 0xA0 + c - 1);
        EXPECT_EQ(TempWarnCommand(c), 0xB0 + c - 1);
        EXPECT_EQ(SensorCommand(c), 0xC0 + c - 1);
    }
    EXPECT_EQ(ScaleFactorCommand(8), 41);
    EXPECT_EQ(HalfDegrees(45), 90);
}

TEST(Protocol, Masks) {
    EXPECT_EQ(SensorMask(0), 0);
    EXPECT_EQ(SensorMask(1), 1);
    EXPECT_EQ(SensorMask(3), 4);
    EXPECT_EQ(SensorMask(8), 128);
    // Sensors end at 8. Shifting for sensor 9 would give 256, which does not fit a byte, so the
    // answer is "no sensor".
    EXPECT_EQ(SensorMask(9), 0);

    EXPECT_EQ(SensorFromMask(0x00), 0);
    EXPECT_EQ(SensorFromMask(0x06), 2); // several bits count as the lowest
    EXPECT_EQ(SensorFromMask(0x80), 8);
    EXPECT_EQ(SensorFromMask(0xFF), 1);

    TDeviceModel state;
    state.channels[0].mode = cmManual;
    state.channels[2].mode = cmEffect;
    state.channels[3].mode = cmManual;
    // Effect counts as manual to the device: channels 1, 3 and 4 give 1 + 4 + 8 = 13. Channel 2
    // keeps its default mode and adds nothing.
    EXPECT_EQ(ManualMask(state), 1 + 4 + 8);
    state.channels[2].isNotMonitoringRPM = true;
    EXPECT_EQ(MonitoringOffMask(state), 4);
}

TEST(Protocol, ReadSet) {
    for (int command = 0; command < 256; ++command) {
        // The read commands have gaps at 53 and 63. 54 is one of them although the table in the
        // next test lists no block for it.
        const bool expected = (command >= 49 && command <= 52) || (command >= 54 && command <= 62) ||
                              (command >= 64 && command <= 71);
        EXPECT_EQ(IsReadCommand(command), expected) << command;
    }
    // A refresh must not contain a command that changes a setting.
    for (int request : FullRefreshRequests) {
        EXPECT_TRUE(IsReadCommand(request));
    }
}

// Each request and the block it brings, as the command table lists them.
TEST(Protocol, AnswerBlockOfEveryRequest) {
    // The distance between request and block is not constant: it is 32 for 49 to 52 and for 64 to
    // 71, but 33 for 55 to 62. A single subtraction would therefore be wrong for one of the
    // groups.
    const std::vector<std::pair<int, int>> requestToBlock = {
        {49, 17}, {50, 18}, {51, 19}, {52, 20}, {55, 22}, {56, 23}, {57, 24}, {58, 25}, {59, 26}, {60, 27},
        {61, 28}, {62, 29}, {64, 32}, {65, 33}, {66, 34}, {67, 35}, {68, 36}, {69, 37}, {70, 38}, {71, 39}};
    for (const auto& [request, block] : requestToBlock) {
        EXPECT_EQ(AnswerBlockOf(request), block) << "request " << request;
    }
}

// The refresh lists as the device sees them, request by request.
TEST(Protocol, RefreshListsOnTheWire) {
    // The order is compared too: 52 and 51 come last, after the curves. The periodic list below
    // brings blocks 17, 24 and 27, that is output levels, scaled temperatures, and sensor
    // assignments with the channels' temperatures.
    EXPECT_EQ(std::vector<int>(FullRefreshRequests.begin(), FullRefreshRequests.end()),
              (std::vector<int>{49, 55, 56, 57, 58, 59, 60, 61, 62, 64, 65, 66, 67, 68, 69, 70, 71, 52, 51}));
    EXPECT_EQ(std::vector<int>(PeriodicRefreshRequests.begin(), PeriodicRefreshRequests.end()),
              (std::vector<int>{49, 57, 60}));
}

struct TRpmCase {
    int low, high;
    int32_t rpm;
};

class RpmTest : public ::testing::TestWithParam<TRpmCase> {};

TEST_P(RpmTest, PeriodToRpm) {
    const TRpmCase c = GetParam();
    TDeviceModel state;
    // Each channel has two bytes in block 19, the low one first, which form a period.
    DecodeBlock(state, TValues{19, c.low, c.high, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(state.channels[0].rpm, c.rpm);
}

// The speed is 30000000 / period in whole numbers: low 0 and high 100 give 25600, and 1171.875 is
// cut to 1171. A high byte of 0 gives 0 rpm whatever the low byte is, so a period below 256, zero
// included, is never divided by.
INSTANTIATE_TEST_SUITE_P(Block19, RpmTest,
                         ::testing::Values(TRpmCase{0x00, 0x01, 30000000 / 256}, // period 256
                                           TRpmCase{0xFF, 0x00, 0},              // high byte 0
                                           TRpmCase{0x00, 0x00, 0},              // period 0
                                           TRpmCase{0, 100, 1171}, TRpmCase{0xFF, 0xFF, 30000000 / 65535}));

TEST(DecodeBlock, OutputLevelsAndRotation) {
    TDeviceModel state;
    // Positions 1 to 4 are the levels and 5 to 8 the rotation flags, where any value but 0 counts
    // as rotating, as the 2 shows. The 99 in position 9 belongs to no field.
    EXPECT_TRUE(DecodeBlock(state, TValues{17, 10, 20, 120, 255, 0, 1, 2, 0, 99}));
    EXPECT_EQ(state.channels[0].outputLevel, 10);
    EXPECT_EQ(state.channels[2].outputLevel, 120);
    EXPECT_EQ(state.channels[3].outputLevel, 255);
    EXPECT_FALSE(state.channels[0].isRotating);
    EXPECT_TRUE(state.channels[1].isRotating);
    EXPECT_TRUE(state.channels[2].isRotating);
    EXPECT_FALSE(state.channels[3].isRotating);
}

TEST(DecodeBlock, RpmOfAllFourChannels) {
    TDeviceModel state;
    DecodeBlock(state, TValues{19, 0, 1, 0, 2, 0, 4, 0, 0, 0});
    EXPECT_EQ(state.channels[0].rpm, 30000000 / 256);
    EXPECT_EQ(state.channels[1].rpm, 30000000 / 512);
    EXPECT_EQ(state.channels[2].rpm, 30000000 / 1024);
    EXPECT_EQ(state.channels[3].rpm, 0);
}

TEST(DecodeBlock, GeneralBlockChangesOnlyBytesSixToEight) {
    TDeviceModel state;
    // Gives the model known levels first, so that block 20 can be seen to leave them alone; its
    // first five data bytes are 99 and must go nowhere.
    DecodeBlock(state, TValues{17, 1, 2, 3, 4, 1, 1, 1, 1, 0});
    DecodeBlock(state, TValues{20, 99, 99, 99, 99, 99, 200, 1, 0, 77});
    EXPECT_EQ(state.pwmFrequency, 200);
    EXPECT_TRUE(state.visualAlarm);
    EXPECT_FALSE(state.audibleAlarm);
    EXPECT_EQ(state.channels[0].outputLevel, 1);
    EXPECT_EQ(state.stepUp, 0);
}

TEST(DecodeBlock, InitialPowerAndMonitoring) {
    TDeviceModel state;
    // The first four bytes switch monitoring off when they are not 0, so the sense is inverted: 0
    // means monitored. The next four are the powers for Manual.
    DecodeBlock(state, TValues{22, 0, 1, 0, 5, 40, 50, 60, 70, 0});
    EXPECT_FALSE(state.channels[0].isNotMonitoringRPM);
    EXPECT_TRUE(state.channels[1].isNotMonitoringRPM);
    EXPECT_TRUE(state.channels[3].isNotMonitoringRPM);
    EXPECT_EQ(state.channels[0].manualPower, 40);
    EXPECT_EQ(state.channels[3].manualPower, 70);
}

TEST(DecodeBlock, TemperaturesInHalfDegrees) {
    TDeviceModel state;
    // The bytes count as unsigned, so 255 is 127.5 °C and not a negative temperature.
    DecodeBlock(state, TValues{23, 0, 1, 45, 255, 80, 81, 100, 200, 0});
    EXPECT_FLOAT_EQ(state.sensors[0].rawTemp, 0.0f);
    EXPECT_FLOAT_EQ(state.sensors[1].rawTemp, 0.5f);
    EXPECT_FLOAT_EQ(state.sensors[2].rawTemp, 22.5f);
    EXPECT_FLOAT_EQ(state.sensors[3].rawTemp, 127.5f);
    EXPECT_FLOAT_EQ(state.sensors[7].rawTemp, 100.0f);

    // Same layout as block 23, but for the scaled temperatures; the raw value of sensor 1 has to
    // stay at 0.
    DecodeBlock(state, TValues{24, 90, 0, 0, 0, 0, 0, 0, 7, 0});
    EXPECT_FLOAT_EQ(state.sensors[0].scaledTemp, 45.0f);
    EXPECT_FLOAT_EQ(state.sensors[7].scaledTemp, 3.5f);
    EXPECT_FLOAT_EQ(state.sensors[0].rawTemp, 0.0f);

    DecodeBlock(state, TValues{25, 100, 255, 0, 1, 2, 3, 4, 200, 0});
    EXPECT_FLOAT_EQ(state.sensors[0].scaleFactor, 100.0f); // factors are not halved
    EXPECT_FLOAT_EQ(state.sensors[1].scaleFactor, 255.0f);
    EXPECT_FLOAT_EQ(state.sensors[7].scaleFactor, 200.0f);
}

TEST(DecodeBlock, ChannelTemperatures) {
    TDeviceModel state;
    DecodeBlock(state, TValues{26, 140, 141, 0, 255, 150, 151, 2, 3, 0});
    EXPECT_FLOAT_EQ(state.channels[0].tempMax, 70.0f);
    EXPECT_FLOAT_EQ(state.channels[1].tempMax, 70.5f);
    EXPECT_FLOAT_EQ(state.channels[3].tempMax, 127.5f);
    EXPECT_FLOAT_EQ(state.channels[0].tempWarn, 75.0f);
    EXPECT_FLOAT_EQ(state.channels[3].tempWarn, 1.5f);

    // Block 28 carries the hysteresis in its first four bytes and the modes in the other four.
    DecodeBlock(state, TValues{28, 10, 11, 0, 0, 1, 0, 1, 0, 0});
    EXPECT_FLOAT_EQ(state.channels[0].hysteresis, 5.0f);
    EXPECT_FLOAT_EQ(state.channels[1].hysteresis, 5.5f);
}

TEST(DecodeBlock, AssignmentsUseTheLowestSensorBit) {
    TDeviceModel state;
    // Set beforehand, so that the mask 0x00 is seen to clear the assignment and not just to leave
    // a default.
    state.channels[1].sensorIndex = 5;
    DecodeBlock(state, TValues{27, 0x06, 0x00, 0x80, 0x01, 60, 61, 0, 255, 0});
    EXPECT_EQ(state.channels[0].sensorIndex, 2);
    EXPECT_EQ(state.channels[1].sensorIndex, 0);
    EXPECT_EQ(state.channels[2].sensorIndex, 8);
    EXPECT_EQ(state.channels[3].sensorIndex, 1);
    EXPECT_FLOAT_EQ(state.channels[0].relevantTemp, 30.0f);
    EXPECT_FLOAT_EQ(state.channels[1].relevantTemp, 30.5f);
    EXPECT_FLOAT_EQ(state.channels[3].relevantTemp, 127.5f);
}

TEST(DecodeBlock, HysteresisBlockOverwritesEveryMode) {
    TDeviceModel state;
    EXPECT_FALSE(state.modesRead);
    state.channels[0].mode = cmEffect;
    state.channels[1].mode = cmManual;
    state.channels[2].mode = cmAuto;
    state.channels[3].mode = cmEffect;
    // The last four bytes replace the mode whatever it was, so a channel playing an effect becomes
    // Manual on 1 and Auto on 0. Code that wants to keep an effect across this block must remember
    // it itself.
    DecodeBlock(state, TValues{28, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    EXPECT_EQ(state.channels[0].mode, cmManual);
    EXPECT_EQ(state.channels[1].mode, cmAuto);
    EXPECT_EQ(state.channels[2].mode, cmManual);
    EXPECT_EQ(state.channels[3].mode, cmAuto);
    EXPECT_TRUE(state.modesRead);

    DecodeBlock(state, TValues{28, 0, 0, 0, 0, 7, 0, 0, 0, 0});
    EXPECT_EQ(state.channels[0].mode, 7); // kept as received
}

TEST(DecodeBlock, BlockageAndStepValues) {
    TDeviceModel state;
    // The 99 in position 5 has no field, so the steps start at position 6, in the order down,
    // limit, up.
    DecodeBlock(state, TValues{29, 5, 6, 7, 255, 99, 2, 30, 8, 0});
    EXPECT_EQ(state.channels[0].blockageLevel, 5);
    EXPECT_EQ(state.channels[3].blockageLevel, 255);
    EXPECT_EQ(state.stepDown, 2);
    EXPECT_EQ(state.stepLimit, 30);
    EXPECT_EQ(state.stepUp, 8);
}

TEST(DecodeBlock, CurveBlocksGoToTheirChannel) {
    TDeviceModel state;
    // Blocks 32 to 35 bring the temperatures of channels 1 to 4 in half degrees, stored as whole
    // ones with the half dropped: 81 becomes 40 and 255 becomes 127. The 9s after the six points
    // are ignored.
    DecodeBlock(state, TValues{32, 81, 20, 40, 60, 80, 255, 9, 9, 9});
    EXPECT_EQ(state.channels[0].curveTemp, (std::array<int16_t, 6>{40, 10, 20, 30, 40, 127}));
    DecodeBlock(state, TValues{35, 1, 2, 3, 4, 5, 6, 0, 0, 0});
    EXPECT_EQ(state.channels[3].curveTemp, (std::array<int16_t, 6>{0, 1, 1, 2, 2, 3}));
    // Blocks 36 to 39 bring the powers, so 37 is channel 2. They are not halved.
    DecodeBlock(state, TValues{37, 0, 10, 20, 50, 80, 100, 0, 0, 0});
    EXPECT_EQ(state.channels[1].curvePower, (std::array<int16_t, 6>{0, 10, 20, 50, 80, 100}));
    EXPECT_EQ(state.channels[0].curvePower, (std::array<int16_t, 6>{}));
}

TEST(DecodeBlock, BlocksWithoutDecoderChangeNothing) {
    // Includes 18, the answer to request 50, as well as numbers on both sides of the decoded
    // groups and above 127.
    for (int block : {0, 16, 18, 21, 30, 31, 40, 127, 128, 200, 255}) {
        TDeviceModel state;
        EXPECT_FALSE(DecodeBlock(state, TValues{block, 9, 9, 9, 9, 9, 9, 9, 9, 9})) << block;
        EXPECT_EQ(state.channels[0].outputLevel, 0) << block;
        EXPECT_FLOAT_EQ(state.sensors[0].rawTemp, 0.0f) << block;
        EXPECT_EQ(state.channels[0].curveTemp[0], 0) << block;
        EXPECT_FALSE(state.modesRead) << block;
    }
}

TEST(ReceiveBuffer, ShortAnswerZeroesTheNextPositionAndKeepsTheRest) {
    TReceiveBuffer buffer;
    const uint8_t full[BlockSize] = {17, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::memcpy(buffer.Data(), full, BlockSize);
    // A full answer leaves no next position, so nothing is zeroed.
    EXPECT_EQ(buffer.Accept(BlockSize), (TValues{17, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    const uint8_t shortAnswer[3] = {24, 200, 201};
    std::memcpy(buffer.Data(), shortAnswer, 3);
    // Three bytes came, so position 3 becomes 0, while 4 to 9 still hold the answer before.
    EXPECT_EQ(buffer.Accept(3), (TValues{24, 200, 201, 0, 4, 5, 6, 7, 8, 9}));

    buffer.Data()[0] = 255;
    // The leftovers add up: position 1 is zeroed now, 201 is from the second answer, the 0 after
    // it is the mark that answer left, and the rest is from the first.
    EXPECT_EQ(buffer.Accept(1), (TValues{255, 0, 201, 0, 4, 5, 6, 7, 8, 9}));
}

TEST(DecodeBlock, AnyByteValuesAreSafe) {
    // Every block number with extreme data bytes: no crash, and undecoded blocks are reported.
    for (int block = 0; block < 256; ++block) {
        // The values at the edges of a signed and an unsigned byte, where a wrong conversion would
        // show.
        for (int fill : {0, 1, 127, 128, 255}) {
            TDeviceModel state;
            TValues values;
            values.fill(fill);
            values[0] = block;
            const bool decoded = DecodeBlock(state, values);
            // The decoded blocks are 17, 19, 20, 22 to 29 and 32 to 39. A new decoder has to be
            // added here, and its number removed from the list in
            // BlocksWithoutDecoderChangeNothing if it is there.
            const bool expected = block == 17 || block == 19 || block == 20 || (block >= 22 && block <= 29) ||
                                  (block >= 32 && block <= 39);
            EXPECT_EQ(decoded, expected) << block;
        }
    }
}

} // namespace
} // namespace kovarin
