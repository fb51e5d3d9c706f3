// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CurveDriver.h"

#include "hostsensors/CurveReadings.h"
#include "hostsensors/HostSensorTree.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace kovarin {

namespace {

// The reader over the host's hwmon files, with a clock of its own: IClock serves one waiter, and
// the reader waits on it between rounds.
class THostCurveSensors final : public ICurveSensors {
public:
    THostCurveSensors(const std::string& root, std::vector<std::string> ids, std::function<void()> published)
        : tree(std::filesystem::path(root)),
          reader(tree, clock, std::chrono::seconds(1), std::move(published), std::move(ids)) {}

    void Watch(std::vector<std::string> ids) override { reader.Watch(std::move(ids)); }
    TSensorRound Latest() const override { return reader.Latest(); }
    IClock::TTimePoint Now() const override { return clock.Now(); }

private:
    THostSensorTree tree;
    TSteadyClock clock;
    THostSensorReader reader; // last: its thread uses the tree and the clock
};

} // namespace

TCurveSensorsFactory HostCurveSensors(std::string root) {
    return [root = std::move(root)](std::vector<std::string> ids,
                                    std::function<void()> published) -> std::unique_ptr<ICurveSensors> {
        return std::make_unique<THostCurveSensors>(root, std::move(ids), std::move(published));
    };
}

const char* CurveRunStateWord(TCurveRunState state) {
    switch (state) {
    case TCurveRunState::Active:
        return "active";
    case TCurveRunState::Failsafe:
        return "failsafe";
    case TCurveRunState::Off:
        break;
    }
    return "off";
}

TCurveDriver::TCurveDriver(TDeviceControl& control, TCurveSensorsFactory makeSensors)
    : control(control), makeSensors(std::move(makeSensors)) {}

TCurveDriver::~TCurveDriver() {
    sensors.reset(); // the reader's thread ends before the rest goes
}

void TCurveDriver::Load(const TCurvesAtStart& start) {
    for (const std::string& problem : start.problems) {
        std::fprintf(stderr, "%s\n", problem.c_str());
    }
    std::fflush(stderr);
    for (int c = 0; c < ChannelCount; ++c) {
        SetCurve(c, start.curves[c]);
        channels[c].wanted = start.resume[c];
    }
}

const std::optional<TSoftwareCurve>& TCurveDriver::Curve(int channelIndex) const {
    static const std::optional<TSoftwareCurve> none;
    return channelIndex >= 0 && channelIndex < ChannelCount ? channels[channelIndex].curve : none;
}

bool TCurveDriver::SetCurve(int channelIndex, std::optional<TSoftwareCurve> curve) {
    if (channelIndex < 0 || channelIndex >= ChannelCount || (curve && !CurveProblem(*curve).empty())) {
        return false;
    }
    TChannelDrive& drive = channels[channelIndex];
    const int failsafe = curve && !curve->failsafe.automatic ? curve->failsafe.percent : CurveFailsafeAuto;
    drive.curve = std::move(curve);
    // A new curve starts afresh: its first evaluation sends its power.
    Leave(drive);
    control.SetCurve(channelIndex, drive.curve.has_value(), failsafe);
    WatchInputs();
    return true;
}

void TCurveDriver::OnRefreshComplete() {
    for (int c = 0; c < ChannelCount; ++c) {
        TChannelDrive& drive = channels[c];
        // The refresh read the device's modes over ours: a Curve channel came back as Manual, or
        // as Auto from a device that the last run handed it back to.
        if (drive.wanted && drive.curve) {
            control.ResumeCurve(c);
        }
        if (drive.run) {
            drive.run->ForgetSent(); // the device may have been reset meanwhile
        }
    }
}

void TCurveDriver::OnBeat(const TDeviceSnapshot& snapshot) {
    lastSnapshot = snapshot;
    bool needed = false;
    {
        TDeviceState::TReadLocked model(*snapshot);
        // While a refresh is under way the modes are the device's, not ours: what was wanted stays.
        const bool modesOurs = model->refreshStage == TRefreshStage::Done;
        for (int c = 0; c < ChannelCount; ++c) {
            TChannelDrive& drive = channels[c];
            if (modesOurs) {
                drive.wanted = model->channels[c].mode == cmCurve;
            }
            needed = needed || (drive.curve && drive.wanted);
        }
    }
    if (stopped) {
        return;
    }
    if (needed && !sensors) {
        sensors = makeSensors(HostInputs(), [this] {
            QMetaObject::invokeMethod(
                this, [this] { Evaluate(); }, Qt::QueuedConnection);
        });
        readerStarted = sensors->Now();
    } else if (!needed && sensors) {
        sensors.reset();
        evaluatedRound = 0; // a new reader counts its rounds from 1 again
        for (TChannelDrive& drive : channels) {
            Leave(drive);
        }
    }
    Evaluate();
}

void TCurveDriver::Evaluate() {
    if (stopped || !sensors || !lastSnapshot) {
        return;
    }
    if (control.ChangeRefusal() != TChangeRefusal::None) {
        // The device takes nothing now; once it does, every curve's power goes out again.
        for (TChannelDrive& drive : channels) {
            if (drive.run) {
                drive.run->ForgetSent();
            }
        }
        return;
    }
    const TSensorRound round = sensors->Latest();
    const IClock::TTimePoint now = sensors->Now();
    // Each round counts once towards an input's failure or recovery; a stale round counts at every
    // evaluation, since its readings can no longer be believed. Before its first round the reader
    // is as old as it is.
    const IClock::TTimePoint roundAt = round.number == 0 ? readerStarted : round.at;
    if (round.number == evaluatedRound && now - roundAt <= StaleRoundAfter) {
        return;
    }
    evaluatedRound = round.number;
    // A copy of the beat's snapshot, taken under its own lock and then let go: the operations below
    // take the queue's lock, which is never taken while any model's guard is held.
    const TDeviceModel model = lastSnapshot->Snapshot();
    for (int c = 0; c < ChannelCount; ++c) {
        EvaluateChannel(c, model, round, now);
    }
}

void TCurveDriver::EvaluateChannel(int channelIndex, const TDeviceModel& model, const TSensorRound& round,
                                   IClock::TTimePoint now) {
    TChannelDrive& drive = channels[channelIndex];
    const TChannelData& channel = model.channels[channelIndex];
    if (!drive.curve || channel.mode != cmCurve) {
        Leave(drive);
        return;
    }
    if (!drive.run) {
        drive.run.emplace(channelIndex + 1, *drive.curve);
    }
    std::array<double, SensorCount> probes{};
    for (int s = 0; s < SensorCount; ++s) {
        probes[s] = model.sensors[s].scaledTemp;
    }
    const std::vector<TSensorReading> readings = CurveReadings(drive.curve->inputs, round, now, probes);
    const TCurveDecision decision = drive.run->Evaluate(readings, channel.sensorIndex != 0);
    for (const TCurveAlarm& alarm : decision.alarms) {
        if (alarm.started) {
            drive.failed.push_back(alarm);
        } else {
            std::erase_if(drive.failed,
                          [&](const TCurveAlarm& failed) { return failed.input == alarm.input; });
        }
    }
    drive.status.state =
        decision.state == TCurveState::Failsafe ? TCurveRunState::Failsafe : TCurveRunState::Active;
    drive.status.mixed = decision.mixed;
    bool taken = true;
    if (decision.action == TCurveAction::SetPower) {
        taken = control.SetCurvePower(channelIndex, decision.percent);
    } else if (decision.action == TCurveAction::HandToAuto) {
        taken = control.HandCurveToDevice(channelIndex);
    }
    if (!taken) {
        drive.run->ForgetSent(); // the channel left Curve mode since the snapshot
    }
}

void TCurveDriver::Leave(TChannelDrive& drive) {
    drive.run.reset();
    drive.failed.clear();
    drive.status = {};
}

void TCurveDriver::Stop() {
    // The reader is joined only when the driver goes: a read that hangs (a drive that does not
    // answer) must not hold up the handover.
    stopped = true;
}

void TCurveDriver::WatchInputs() {
    if (sensors) {
        sensors->Watch(HostInputs());
    }
}

std::vector<std::string> TCurveDriver::HostInputs() const {
    std::vector<std::string> ids;
    for (const TChannelDrive& drive : channels) {
        if (!drive.curve) {
            continue;
        }
        for (const std::string& id : drive.curve->inputs) {
            if (!ProbeOfInputId(id) && std::find(ids.begin(), ids.end(), id) == ids.end()) {
                ids.push_back(id);
            }
        }
    }
    return ids;
}

TAlarmInputs TCurveDriver::WithAlarms(TAlarmInputs inputs) const {
    for (int c = 0; c < ChannelCount; ++c) {
        if (!channels[c].failed.empty()) {
            inputs.channels[c].failedCurveInput = channels[c].failed.front().input;
            inputs.channels[c].failedCurveReason = channels[c].failed.front().reason;
        }
    }
    return inputs;
}

void TCurveDriver::AddTo(TStatus& status) const {
    status.curveInputs.clear();
    status.curveStates.clear();
    for (const TChannelDrive& drive : channels) {
        status.curveInputs.append(drive.status.mixed.value_or(0));
        status.curveStates.append(QString::fromLatin1(CurveRunStateWord(drive.status.state)));
    }
}

TCurveStatus TCurveDriver::Status(int channelIndex) const {
    return channelIndex >= 0 && channelIndex < ChannelCount ? channels[channelIndex].status : TCurveStatus{};
}

} // namespace kovarin
