// SPDX-License-Identifier: GPL-3.0-or-later
// The history of a window over the bus: its mirror holds the samples of the service's ring after
// the first fill and after each top-up, and its clock reads the service's monotonic time.

#include "client/BusHistory.h"
#include "ServiceOnBus.h"
#include "core/Controller.h"
#include "history/HistorySample.h"
#include "remote/ControllerService.h"
#include "tests/support/ReadDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace kovarin {
namespace {

// The service's clock in these tests: far from the client's, as a clock of another origin would be.
class TShiftedClock final : public IHistoryClock {
public:
    static constexpr int64_t Shift = 9'000'000'000;
    int64_t MonotonicMs() const override { return local.MonotonicMs() + Shift; }
    int64_t WallMs() const override { return local.WallMs(); }

private:
    TSystemHistoryClock local;
};

class BusHistory : public ::testing::Test {
protected:
    static constexpr std::size_t Capacity = 50;

    void SetUp() override {
        ASSERT_TRUE(bus.Start());
        mirror.emplace(*bus.link, localClock, Capacity);
        TControllerService::TTarget target;
        target.control = &control;
        target.historySamples = [this](qint64 fromMs, qint64 toMs) {
            ++sampleCalls;
            return HistorySamples(serviceRing, fromMs, toMs);
        };
        target.historyNewest = [this] { return static_cast<qint64>(serviceRing.NewestTime().value_or(-1)); };
        bus.service.Attach(std::move(target));
    }

    // `count` samples a second apart up to the service's now (closer, after those recorded before),
    // every seventh a gap, with values that differ from sample to sample.
    void Record(int count) {
        const int64_t now = serviceClock.MonotonicMs();
        for (int k = count - 1; k >= 0; --k) {
            const int64_t time = std::max(lastTime + 1, now - 1000 * k);
            lastTime = time;
            ++recorded;
            if (recorded % 7 == 0) {
                serviceRing.AppendGap(time);
                continue;
            }
            THistoryReadings readings;
            for (int s = 0; s < SensorCount; ++s) {
                readings.temps[s] = 20.0f + static_cast<float>((recorded * 13 + s * 7) % 600) / 10.0f;
            }
            for (int c = 0; c < ChannelCount; ++c) {
                readings.levels[c] = (recorded * 3 + c * 11) % 101;
            }
            serviceRing.Append(time, readings);
        }
    }

    // The rings' samples side by side, as text, so that a difference shows where it is.
    static std::vector<std::string> Samples(const THistoryRing& ring) {
        std::vector<std::string> samples;
        for (std::size_t i = 0; i < ring.Size(); ++i) {
            const THistorySample sample = ring.At(i);
            std::string line = std::to_string(sample.timeMs) + (sample.gap ? " gap" : "");
            for (int series = 0; series < HistorySeriesCount && !sample.gap; ++series) {
                line += " " + std::to_string(sample.Value(series));
            }
            samples.push_back(line);
        }
        return samples;
    }

    // One beat of the service: its ring takes the beat's sample, and the beat tells the mirror the
    // times of the newest two; `told` false stands for a beat the client never read.
    void Beat(TLinkState link, int seed, bool told = true) {
        TDeviceOverview overview;
        overview.linkState = link;
        for (int s = 0; s < SensorCount; ++s) {
            overview.readings.sensorTemps[s] = 25.5f + static_cast<float>(seed + s);
        }
        for (int c = 0; c < ChannelCount; ++c) {
            overview.outputLevels[c] = static_cast<int16_t>((seed * 7 + c) % 101);
        }
        const int64_t before = serviceRing.NewestTime().value_or(-1);
        lastTime = std::max(lastTime + 1000, serviceClock.MonotonicMs());
        RecordSampleAt(serviceRing, lastTime, overview);
        if (told) {
            mirror->TakeBeat(lastTime, before, overview);
        }
    }

    int sampleCalls = 0;
    test::TReadDeviceState state;
    TCommandQueue queue;
    TDeviceControl control{state, queue};
    TShiftedClock serviceClock;
    THistoryRing serviceRing{Capacity};
    int recorded = 0;
    int64_t lastTime = 0;
    test::TServiceOnBus bus;
    TSystemHistoryClock localClock;
    std::optional<TBusHistory> mirror;
};

TEST_F(BusHistory, TheMirrorHoldsTheServicesSamplesAfterTheFillAndEachTopUp) {
    Record(30);
    ASSERT_EQ(Samples(mirror->Ring()), Samples(serviceRing)) << "after the first fill";
    ASSERT_EQ(mirror->Ring().Size(), 30u);

    // More than the ring holds: the oldest go in both.
    Record(35);
    EXPECT_TRUE(mirror->TopUp());
    EXPECT_EQ(serviceRing.Size(), Capacity);
    EXPECT_EQ(Samples(mirror->Ring()), Samples(serviceRing)) << "after a top-up past the wrap";

    Record(1);
    EXPECT_TRUE(mirror->TopUp());
    EXPECT_EQ(Samples(mirror->Ring()), Samples(serviceRing)) << "after one beat's top-up";

    const uint64_t revision = mirror->Ring().Revision();
    EXPECT_FALSE(mirror->TopUp()) << "nothing new";
    EXPECT_EQ(mirror->Ring().Revision(), revision);
}

// A client's heartbeat asks the service for nothing: a beat that follows the mirror's newest sample
// is taken from the beat itself, the same sample as the service's ring took. A beat the client could
// not read leaves a hole, which the next beat fills by asking.
TEST_F(BusHistory, ABeatThatFollowsTheMirrorIsTakenFromTheBeatItself) {
    Record(5);
    Beat(TLinkState::Connected, 1);
    EXPECT_EQ(sampleCalls, 0) << "a mirror nobody has used yet takes nothing";
    ASSERT_EQ(Samples(mirror->Ring()), Samples(serviceRing));
    ASSERT_EQ(sampleCalls, 1) << "the first use fills the mirror";

    Beat(TLinkState::Connected, 2);
    Beat(TLinkState::Lost, 3); // a gap
    Beat(TLinkState::Connected, 4);
    EXPECT_EQ(sampleCalls, 1) << "the beats' samples came with the beats";
    EXPECT_EQ(Samples(mirror->Ring()), Samples(serviceRing));

    Beat(TLinkState::Connected, 5, /*told=*/false);
    Beat(TLinkState::Connected, 6);
    EXPECT_EQ(sampleCalls, 2) << "the missed beat's sample is asked for";
    EXPECT_EQ(Samples(mirror->Ring()), Samples(serviceRing));

    const uint64_t revision = mirror->Ring().Revision();
    mirror->TakeBeat(lastTime, lastTime - 1000, TDeviceOverview{});
    EXPECT_EQ(mirror->Ring().Revision(), revision) << "a beat of a sample the mirror has changes nothing";
    EXPECT_EQ(sampleCalls, 2);
}

// The window's "now" is the service's: never before the newest sample it has, never after the
// service's clock, and not a whole origin apart from it.
TEST_F(BusHistory, TheClockReadsTheServicesTime) {
    Record(5);
    ASSERT_TRUE(mirror->TopUp());
    const int64_t newest = *mirror->Ring().NewestTime();
    const int64_t read = mirror->Clock().MonotonicMs();
    const int64_t serviceNow = serviceClock.MonotonicMs();
    EXPECT_GE(read, newest);
    EXPECT_LE(read, serviceNow);
    // A busy machine may take long to hand the answer over; a minute is far from the origin's shift.
    EXPECT_GT(read, serviceNow - 60'000);
    EXPECT_LT(std::abs(mirror->Clock().WallMs() - localClock.WallMs()), 60'000)
        << "the wall clock is the machine's";
}

} // namespace
} // namespace kovarin
