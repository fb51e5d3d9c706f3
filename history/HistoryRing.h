// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace kovarin {

// One moment of the device: the scaled temperatures of the eight sensors in °C and the output
// levels of the four channels in percent.
struct THistoryReadings {
    std::array<float, SensorCount> temps{};
    std::array<int, ChannelCount> levels{};
};

// The lines of the history: sensors 1..8 are series 0..7, channels 1..4 series 8..11.
inline constexpr int HistorySeriesCount = SensorCount + ChannelCount;
constexpr bool IsTemperatureSeries(int series) {
    return series < SensorCount;
}

// A sample as the ring hands it out. A gap has no values: the device was lost or not answering.
struct THistorySample {
    int64_t timeMs = 0; // monotonic
    bool gap = false;
    THistoryReadings readings;

    // The value of series 0..11 in its unit (°C or %).
    float Value(int series) const;
};

// The last day of readings, one sample a second: a ring of 86,400 compact samples (24 bytes each,
// about 2 MB), allocated once and never grown. Times come from a monotonic clock and only ever
// increase; each sample keeps its own, so a pause in the recording (a suspend, a stalled program)
// shows as a hole in time. Temperatures are kept to a tenth of a degree, levels as whole percent.
class THistoryRing {
public:
    static constexpr std::size_t DefaultCapacity = 86400;

    explicit THistoryRing(std::size_t capacity = DefaultCapacity);

    // Appends a sample, overwriting the oldest once the ring is full. A time that is not later than
    // the newest sample's is refused (false): the times stay strictly increasing.
    bool Append(int64_t timeMs, const THistoryReadings& readings);
    bool AppendGap(int64_t timeMs);

    std::size_t Size() const { return count; }
    std::size_t Capacity() const { return capacity; }
    bool Empty() const { return count == 0; }

    // Sample i, 0 being the oldest kept; i < Size().
    THistorySample At(std::size_t i) const;
    int64_t TimeAt(std::size_t i) const;
    bool GapAt(std::size_t i) const;
    float ValueAt(std::size_t i, int series) const;
    std::optional<int64_t> NewestTime() const;

    // The first sample whose time is at or after timeMs (Size() when there is none).
    std::size_t LowerBound(int64_t timeMs) const;
    // The samples with fromMs <= time < toMs, as the index range [first, last).
    struct TIndexRange {
        std::size_t first = 0;
        std::size_t last = 0;
        std::size_t Size() const { return last - first; }
    };
    TIndexRange Range(int64_t fromMs, int64_t toMs) const;

    // A sample's values as kept: tenths of a degree for the temperatures, whole percent for the
    // levels.
    using TTenths = std::array<int16_t, SensorCount>;
    using TLevels = std::array<uint8_t, ChannelCount>;

    // A sample as the ring keeps it, for loops through many of them (VisitStretches).
    struct TPacked {
        TTenths tenths; // °C × 10
        TLevels levels;
        uint32_t stamp; // bit 31: gap; bits 0..30: ms after the ring's origin
    };

    // Calls visit(begin, end) with the samples of the range as at most two stretches of memory, before
    // and after the wrap, oldest first. TimeOf and IsGap read them.
    template <class TVisit> void VisitStretches(TIndexRange range, TVisit&& visit) const {
        const std::size_t last = range.last < count ? range.last : count;
        std::size_t i = range.first;
        while (i < last) {
            const std::size_t at = (head + i) % capacity;
            const std::size_t run = capacity - at < last - i ? capacity - at : last - i;
            visit(&storage[at], &storage[at] + run);
            i += run;
        }
    }
    int64_t TimeOf(const TPacked& sample) const {
        return origin + static_cast<int64_t>(sample.stamp & OffsetMask);
    }
    static bool IsGap(const TPacked& sample) { return sample.stamp > OffsetMask; }
    // A stamp below this belongs to a sample with values from before timeMs; a gap's never is.
    uint32_t StampLimit(int64_t timeMs) const {
        const int64_t offset = timeMs - origin;
        return offset <= 0 ? 0
                           : static_cast<uint32_t>(
                                 offset < int64_t{OffsetMask} + 1 ? offset : int64_t{OffsetMask} + 1);
    }

    // Calls visit(timeMs, gap, tenths, levels) for each sample of the range, oldest first, with
    // references into the ring (all 0 for a gap).
    template <class TVisit> void VisitRaw(TIndexRange range, TVisit&& visit) const {
        VisitStretches(range, [&](const TPacked* slot, const TPacked* end) {
            for (; slot != end; ++slot) {
                visit(TimeOf(*slot), IsGap(*slot), slot->tenths, slot->levels);
            }
        });
    }

    // Counts the samples appended so far: what was built from the ring is still true while it stays.
    uint64_t Revision() const { return revision; }

    // Bytes held for the samples.
    std::size_t MemoryBytes() const;

private:
    static_assert(sizeof(TPacked) == 24);
    static constexpr uint32_t OffsetMask = 0x7fffffffu;

    bool Push(int64_t timeMs, const TPacked& packed);
    const TPacked& Slot(std::size_t i) const { return storage[(head + i) % capacity]; }
    // Moves `origin` up to the oldest sample's time so that the offsets stay below 2^31 ms.
    void Rebase(int64_t timeMs);

    std::size_t capacity;
    std::unique_ptr<TPacked[]> storage;
    std::size_t head = 0; // index of the oldest sample
    std::size_t count = 0;
    int64_t origin = 0; // monotonic time of offset 0
    uint64_t revision = 0;
};

} // namespace kovarin
