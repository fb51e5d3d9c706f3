// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/CurveStatus.h"
#include "device/Alarms.h"
#include "device/Clock.h"
#include "device/DeviceControl.h"
#include "device/SoftwareCurve.h"
#include "hostsensors/HostSensorReader.h"
#include "remote/Status.h"
#include "settings/ProfileOperations.h"
#include "settings/SoftwareCurveSettings.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kovarin {

// Where the curves' host-sensor readings come from: the reader's thread in the program, a fake in
// the tests.
class ICurveSensors {
public:
    virtual ~ICurveSensors() = default;
    virtual void Watch(std::vector<std::string> ids) = 0;
    virtual TSensorRound Latest() const = 0;
    // Now, on the clock that stamps the rounds.
    virtual IClock::TTimePoint Now() const = 0;
};

// Makes the sensors once a channel needs them, watching `ids` from the first round on;
// `published` is to run after every round (on any thread).
using TCurveSensorsFactory = std::function<std::unique_ptr<ICurveSensors>(std::vector<std::string> ids,
                                                                          std::function<void()> published)>;

// The host's hwmon files below `root` (/sys in the program), read once a second on the reader's
// thread. The root is a plain string: a program without curves (the idle service) then runs no
// std::filesystem code at all, whose pages cost it about a quarter of a megabyte.
TCurveSensorsFactory HostCurveSensors(std::string root = "/sys");

// The software curves of the four channels, driven from the controller's thread. A channel in
// Curve mode gets its power from its curve: each round of the host-sensor reader (about once a
// second) is evaluated once, with the probes of the heartbeat's last snapshot, for every Curve
// channel, and a power command is queued only when the power changes. A failed input sends the
// channel to its failsafe and raises the channel's `sensor` alarm (WithAlarms).
//
// When a round is evaluated: a round that brings news (a reading changed, or one is invalid) at
// once, as the reader announces it. The two beat on their own clocks, so a beat would see it up to
// a second late, and a step of the input would take up to two seconds to reach the device; right
// after the round it takes one. A round that reads as the one before cannot change a power, so the
// reader does not wake this thread for it, and the next beat, which wakes it anyway, evaluates it;
// so does a beat while the reader has not finished a round for longer than StaleRoundAfter (its
// thread hangs in a read), so that the frozen readings count as failed.
//
// The reader runs only while some channel is in Curve mode, so a program without curves has no
// thread and no wake-ups for them.
class TCurveDriver : public QObject, public IProfileCurves {
    Q_OBJECT
public:
    TCurveDriver(TDeviceControl& control, TCurveSensorsFactory makeSensors);
    ~TCurveDriver() override;

    TCurveDriver(const TCurveDriver&) = delete;
    TCurveDriver& operator=(const TCurveDriver&) = delete;

    // At start, after the settings load: the curves of the settings file. A channel saved in Curve
    // mode with a valid curve resumes it at the first completed refresh; refused sections and
    // channels without a curve to resume are named on stderr.
    void Load(const TCurvesAtStart& start);

    // A channel's curve (0..3), or none; a channel without one can not be in Curve mode.
    const std::optional<TSoftwareCurve>& Curve(int channelIndex) const override;
    // A new curve for the channel, or none; a Curve channel that loses its curve becomes Manual.
    // False when the curve cannot run (CurveProblem) or the channel is out of range.
    bool SetCurve(int channelIndex, std::optional<TSoftwareCurve> curve) override;

    // A full refresh has been taken in: the channels that were in Curve mode before it (or that
    // resume their curve at start) are Curve again, and every curve's power goes out afresh.
    void OnRefreshComplete();
    // The heartbeat's snapshot: the probes and modes the evaluations read from now on. Evaluates a
    // round that has not been, or a stale one.
    void OnBeat(const TDeviceSnapshot& snapshot);
    // One evaluation of every Curve channel, with the latest round: once for each round, and again
    // at every call while the reader has finished no round (the first included) for longer than
    // StaleRoundAfter.
    void Evaluate();
    // The program ends: nothing more is sent. The reader stops when the driver goes.
    void Stop();

    // The alarm rules' inputs with the failed curve inputs filled in.
    TAlarmInputs WithAlarms(TAlarmInputs inputs) const;
    TCurveStatus Status(int channelIndex) const;
    // The curves' inputs and states into a script's status.
    void AddTo(TStatus& status) const;

private:
    struct TChannelDrive {
        std::optional<TSoftwareCurve> curve;
        std::optional<TCurveChannel> run; // while the channel is in Curve mode
        bool wanted = false;              // in Curve mode at the last beat that could tell
        TCurveStatus status;
        std::vector<TCurveAlarm> failed; // the inputs failed now, in the order they failed
    };

    void WatchInputs();
    std::vector<std::string> HostInputs() const;
    void EvaluateChannel(int channelIndex, const TDeviceModel& model, const TSensorRound& round,
                         IClock::TTimePoint now);
    void Leave(TChannelDrive& drive);

    TDeviceControl& control;
    TCurveSensorsFactory makeSensors;
    std::array<TChannelDrive, ChannelCount> channels;
    TDeviceSnapshot lastSnapshot;
    std::uint64_t evaluatedRound = 0;   // the number of the round evaluated last; 0: none yet
    IClock::TTimePoint readerStarted{}; // the reader's age before its first round counts from here
    bool stopped = false;
    std::unique_ptr<ICurveSensors> sensors; // last: its thread posts to this object
};

} // namespace kovarin
