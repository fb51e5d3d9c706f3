// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Alarms.h"
#include "device/DeviceControl.h"
#include "device/FaceSnapshot.h"

#include <QObject>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace kovarin {

class IHistoryClock;
class TAlarmDesk;
class THistoryRing;
class TProfileOperations;
class TSettingsWriteError;

// Whether the controller behind a face can be reached: in the window's own process it always can;
// behind the bus its service may have ended (the window greys its controls and waits for it), or
// speak another version of the interface (the window shows, and changes nothing).
enum class TFaceReach { Present, Stopped, ReadOnly };

// The signals of a face, as the controller raises them. A QObject of its own, so that the face
// itself stays a plain interface that a window holds by reference.
class TControllerFaceSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The start-up is done: the device answers and the settings are in the model.
    void started();
    // A full refresh has been taken in; `setup` is the channels' set-up as it stands now.
    void refreshCompleted(const kovarin::TChannelSetup& setup, bool alarmsChanged);
    // The link or the refresh stage changed.
    void linkChanged();
    // Every beat, with what it read; the alarms have seen it already.
    void heartbeat(const kovarin::TFaceSnapshot& snapshot, bool alarmsChanged);
    // Someone asked for the window to come to the front.
    void showRequested();
    // A profile was applied, saved or deleted by someone else than this window.
    void profilesChanged();
    // The face's Reach() changed: the service ended, came back, or speaks another version.
    void reachChanged();
};

// Says what went wrong when the settings file could not be written. A save calls it at the step
// where it stopped, before it returns false.
using TSettingsFailure = std::function<void(const TSettingsWriteError& error)>;

// Everything the windows and the tray read of the program and change in it: the device's readers
// and operations, the settings file's saves, the profiles, the alarms and the history. Each
// window holds one and cannot tell whether the controller runs in its own process (TInProcessFace)
// or behind the bus. Every operation works as the TDeviceControl operation of the same name does.
class IControllerFace {
public:
    virtual ~IControllerFace() = default;

    virtual TControllerFaceSignals& Signals() = 0;

    // Where the controller stands; a face over the bus may lose it (see TFaceReach).
    virtual TFaceReach Reach() const { return TFaceReach::Present; }
    // Why the face is read-only, naming the versions found; empty otherwise.
    virtual std::string ReadOnlyReason() const { return {}; }
    // A window over a service apart from it: it owns no port, file or effect, and the service starts
    // with the session (the tray's "Start on login" says so).
    virtual bool OverTheBus() const { return false; }

    // The device's readers.
    virtual TSensorView Sensors() const = 0;
    virtual TFanView Fans() const = 0;
    virtual TGeneralSettings GeneralSettings() const = 0;
    virtual TEffectSettings EffectSettings() const = 0;
    virtual TDeviceOverview Overview() const = 0;
    virtual std::optional<TChannelSettings> ChannelSettings(int channelIndex) const = 0;
    virtual TAlarmInputs AlarmInputs() const = 0;
    virtual TChangeRefusal ChangeRefusal() const = 0;
    virtual bool RefreshDone() const = 0;

    // The main window's controls.
    virtual bool SetMode(int channelIndex, TChannelMode mode) = 0;
    virtual bool MovePowerControl(int channelIndex, int percent) = 0;

    // A window on its own (no controller beats for it): it takes the readings, the beat's copy and
    // the end of a full refresh itself.
    virtual TReadings TakeReadings() = 0;
    virtual TFaceSnapshot TakeSnapshot() = 0;
    virtual TChannelSetup RestoreChannelSetup() = 0;
    virtual TChannelSetup CompleteRefresh() = 0;

    // The dialogs' saves. Those that keep something in the settings file write it at their fixed
    // step; a failed write is handed to `failed` and the save stops there, returning false.
    virtual bool SaveChannelSettings(int channelIndex, const TChannelSettings& settings) = 0;
    virtual bool SaveSensors(const TSensorSettings& settings, const TSettingsFailure& failed) = 0;
    virtual bool SaveFanSetup(const TFanSetup& setup, const TSettingsFailure& failed) = 0;
    virtual bool SaveGeneralSettings(const TGeneralSettings& settings, const TSettingsFailure& failed) = 0;
    virtual void ResetHardware() = 0;

    // The effects dialog: live edits, and its save of all four channels' effects.
    virtual void ChooseEffectKinds(const std::array<int, ChannelCount>& kinds) = 0;
    virtual bool SetEffectRandomness(int channelIndex, int randomness) = 0;
    virtual bool SetEffectSetting(int32_t TEffectData::*setting,
                                  const std::array<int, ChannelCount>& values) = 0;
    virtual bool SaveEffects(const TSettingsFailure& failed) = 0;

    // An open dialog's live values; the answers show a few passes later.
    virtual void RequestRawTemperatures() = 0;
    virtual void RequestFanFeedback() = 0;

    // The tray's "Notifications" switch as the settings file keeps it. The save throws
    // TSettingsWriteError when the file cannot be written.
    virtual bool NotificationsOn() const = 0;
    virtual void SaveNotificationsOn(bool on) = 0;
    // "Start on login": whether the program's autostart entry is there; none while no entry is
    // managed (before the window's program has found it). The change throws TSettingsWriteError
    // when the entry cannot be written or removed.
    virtual std::optional<bool> StartsOnLogin() const = 0;
    virtual void SetStartOnLogin(bool on) = 0;
    // Where the settings live, as the About dialog names them.
    virtual std::string SettingsPath() const = 0;

    // The profiles, the alarms and the history's samples; none where the program has none (a
    // window on its own, in some tests).
    virtual TProfileOperations* Profiles() = 0;
    virtual TAlarmDesk* Alarms() = 0;
    virtual const THistoryRing* HistoryRing() const = 0;
    virtual const IHistoryClock* HistoryClock() const = 0;

protected:
    IControllerFace() = default;
    IControllerFace(const IControllerFace&) = default;
    IControllerFace& operator=(const IControllerFace&) = default;
};

} // namespace kovarin
