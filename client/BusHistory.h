// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/ServiceLink.h"
#include "device/DeviceControl.h"
#include "history/HistoryClock.h"
#include "history/HistoryRing.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace kovarin {

// The service's monotonic clock as read in this process: the client's own clock plus an offset
// learnt from the samples as they come. A sample's time is one the service's clock had already
// read when it was sent, so each one bounds the offset from below; the largest bound so far is the
// offset, and it only grows, so this clock never goes back and never reads before the newest sample
// seen. Until the first sample it reads the client's own clock, which on one machine is the same
// CLOCK_BOOTTIME that the service's real clock reads.
class TServiceHistoryClock final : public IHistoryClock {
public:
    explicit TServiceHistoryClock(const IHistoryClock& local) : local(local) {}

    int64_t MonotonicMs() const override { return local.MonotonicMs() + offset.value_or(0); }
    int64_t WallMs() const override { return local.WallMs(); }

    // A sample the service took at `serviceMs` has just arrived.
    void Saw(int64_t serviceMs);

private:
    const IHistoryClock& local;
    std::optional<int64_t> offset;
};

// The history as a window over the bus has it: a mirror of the service's ring, filled with all of
// its samples at the first use (HistorySamples over all times) and then topped up with the samples
// newer than its newest, which the bus face does once a beat. The history's windows draw the mirror
// as they draw the controller's own ring, on the service's clock.
class TBusHistory {
public:
    TBusHistory(TServiceLink& link, const IHistoryClock& localClock,
                std::size_t capacity = THistoryRing::DefaultCapacity);

    // Asks the service only while `compatible` says so: HistorySamples came with the second
    // version, and a service of another one may not take it (its window shows no history). Without
    // it, the mirror asks whenever it needs to.
    void AskOnlyWhile(std::function<bool()> compatible) { mayAsk = std::move(compatible); }

    // The mirror; the first call fills it.
    const THistoryRing& Ring();
    const IHistoryClock& Clock() const { return clock; }

    // Takes the service's samples newer than the mirror's newest (all of them the first time).
    // False when the service gave none it could take: no answer, or an answer of the wrong shape.
    bool TopUp();

    // One beat of the service, whose history took the beat's sample at `sampleMs` after the one at
    // `beforeMs` (-1: none). A mirror that ends with the one before takes this one from the beat's
    // own snapshot, as the service's ring took it, and asks for nothing; one that lacks more (a
    // beat it could not read, a service that came back) asks for what it lacks. Before its first
    // use the mirror takes nothing: the fill brings everything then.
    void TakeBeat(int64_t sampleMs, int64_t beforeMs, const TDeviceOverview& overview);

private:
    // Appends the answer's samples; false when its lists do not fit together.
    bool Take(const QList<qlonglong>& times, const QList<bool>& gaps, const QList<double>& values);

    TServiceLink& link;
    std::function<bool()> mayAsk;
    THistoryRing ring;
    TServiceHistoryClock clock;
    bool filled = false;
    bool fetching = false; // a beat that comes while the answer is awaited takes nothing twice
};

} // namespace kovarin
