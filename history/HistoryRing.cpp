// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryRing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kovarin {

namespace {

// Keeps timed readings in a fixed-size ring, each packed into one slot, with the newest
// overwriting the oldest once the ring is full. Append and AppendGap pack their input and hand it
// to Push, which stamps the slot with its offset from the shared origin; the top bit of the stamp
// marks a gap. Readers count samples from the oldest, and the time searches rely on Push letting
// in only rising times.
constexpr uint32_t GapBit = 0x80000000u;
constexpr int64_t OffsetLimit = GapBit; // offsets stay below 2^31 ms, about 24.8 days

int16_t ToTenths(float degrees) {
    // NaN and infinities are stored as 0, so they read back as 0.0 degrees.
    if (!std::isfinite(degrees)) {
        return 0;
    }
    // 41.26 becomes 412.6, is stored as 413 and reads back as 41.3. The clamp comes before the
    // cast because converting a float outside the target's range is undefined.
    const float tenths = std::round(degrees * 10.0f);
    return static_cast<int16_t>(std::clamp(tenths, -32767.0f, 32767.0f));
}

uint8_t ToLevel(int level) {
    return static_cast<uint8_t>(std::clamp(level, 0, 255));
}

} // namespace

float THistorySample::Value(int series) const {
    return IsTemperatureSeries(series) ? readings.temps[series]
                                       : static_cast<float>(readings.levels[series - SensorCount]);
}

THistoryRing::THistoryRing(std::size_t capacity)
    // Left uninitialised: a slot is only read once written, and the memory is taken up as the
    // ring fills rather than all at start.
    : capacity(std::max<std::size_t>(capacity, 1)),
      storage(std::make_unique_for_overwrite<TPacked[]>(this->capacity)) {}

bool THistoryRing::Append(int64_t timeMs, const THistoryReadings& readings) {
    TPacked packed{};
    for (int s = 0; s < SensorCount; ++s) {
        packed.tenths[s] = ToTenths(readings.temps[s]);
    }
    for (int c = 0; c < ChannelCount; ++c) {
        packed.levels[c] = ToLevel(readings.levels[c]);
    }
    return Push(timeMs, packed);
}

bool THistoryRing::AppendGap(int64_t timeMs) {
    TPacked packed{};
    packed.stamp = GapBit;
    return Push(timeMs, packed);
}

// A time equal to or before the newest is refused and leaves the samples and the revision
// untouched.
bool THistoryRing::Push(int64_t timeMs, const TPacked& packed) {
    if (count == 0) {
        origin = timeMs;
    } else if (timeMs <= TimeAt(count - 1)) {
        return false;
    } else if (timeMs - origin >= OffsetLimit) {
        Rebase(timeMs);
    }
    // In a full ring this is the oldest slot: with capacity 4, head 1 and count 4 it is slot 1,
    // and head then moves on to 2.
    TPacked& slot = storage[(head + count) % capacity];
    slot = packed;
    slot.stamp = (packed.stamp & GapBit) | static_cast<uint32_t>(timeMs - origin);
    ++revision;
    if (count < capacity) {
        ++count;
    } else {
        head = (head + 1) % capacity;
    }
    return true;
}

void THistoryRing::Rebase(int64_t timeMs) {
    // Samples so old that the new one could not be counted from them are dropped; they lie weeks
    // before it, far outside any range the window shows.
    while (count > 0 && timeMs - TimeAt(0) >= OffsetLimit) {
        head = (head + 1) % capacity;
        --count;
    }
    // Every sample left is now less than OffsetLimit before timeMs, so counting from the oldest
    // makes the new offset fit in 31 bits. If none is left, the new sample itself becomes the
    // origin.
    const int64_t newOrigin = count > 0 ? TimeAt(0) : timeMs;
    const auto shift = static_cast<uint32_t>(newOrigin - origin);
    for (std::size_t i = 0; i < count; ++i) {
        TPacked& slot = storage[(head + i) % capacity];
        // The gap bit is set aside during the subtraction and put back unchanged.
        slot.stamp = (slot.stamp & GapBit) | ((slot.stamp & ~GapBit) - shift);
    }
    origin = newOrigin;
}

int64_t THistoryRing::TimeAt(std::size_t i) const {
    return origin + static_cast<int64_t>(Slot(i).stamp & ~GapBit);
}

bool THistoryRing::GapAt(std::size_t i) const {
    return (Slot(i).stamp & GapBit) != 0;
}

// Does not check for a gap, whose slot reads as zeros; GapAt tells the two apart.
float THistoryRing::ValueAt(std::size_t i, int series) const {
    const TPacked& slot = Slot(i);
    return IsTemperatureSeries(series) ? static_cast<float>(slot.tenths[series]) / 10.0f
                                       : static_cast<float>(slot.levels[series - SensorCount]);
}

THistorySample THistoryRing::At(std::size_t i) const {
    const TPacked& slot = Slot(i);
    THistorySample sample;
    sample.timeMs = TimeAt(i);
    sample.gap = GapAt(i);
    if (!sample.gap) {
        for (int s = 0; s < SensorCount; ++s) {
            sample.readings.temps[s] = static_cast<float>(slot.tenths[s]) / 10.0f;
        }
        for (int c = 0; c < ChannelCount; ++c) {
            sample.readings.levels[c] = slot.levels[c];
        }
    }
    return sample;
}

std::optional<int64_t> THistoryRing::NewestTime() const {
    if (count == 0) {
        return std::nullopt;
    }
    return TimeAt(count - 1);
}

// Gives the first index whose time is not before timeMs, or count if there is none: for times 10,
// 20, 30, asking for 20 gives 1 and for 31 gives 3.
std::size_t THistoryRing::LowerBound(int64_t timeMs) const {
    std::size_t low = 0;
    std::size_t high = count;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (TimeAt(middle) < timeMs) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// A sample at fromMs is included, one at toMs is not.
THistoryRing::TIndexRange THistoryRing::Range(int64_t fromMs, int64_t toMs) const {
    if (toMs <= fromMs) {
        const std::size_t at = LowerBound(fromMs);
        return {at, at};
    }
    return {LowerBound(fromMs), LowerBound(toMs)};
}

std::size_t THistoryRing::MemoryBytes() const {
    return capacity * sizeof(TPacked);
}

} // namespace kovarin
