// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/UiContext.h"

#include <QIcon>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QSystemTrayIcon;
class QTimer;

namespace kovarin {

class TAboutForm;
class TAlarmDesk;
class TProfileMenu;
class TEffectsForm;
class TFanSetupForm;
class TForm3;
class TGeneralForm;
class THistory;
class TSensorsForm;

// Whether the desktop has a notification area. Without one the window must stay reachable: it is
// shown after the first refresh whatever "Load hidden" says, and minimising keeps a task-bar entry.
enum class TTrayPresence { Available, Unavailable };

// The main window: live readings of the four channels and eight sensors, the mode lists and power
// sliders, the buttons that open the six dialogs, the one-second refresh timer and the tray icon.
// It owns the six dialogs (as Qt children); the program comes in through the context's face, which
// may be in this process or behind the bus. Closing it emits shutdownRequested; whoever owns the
// link carries the shutdown out.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(TUiContext& context, TTrayPresence tray, QWidget* parent = nullptr);
    ~TForm1() override;

    // The end of start-up, after the settings have been loaded: channel and sensor names.
    void ShowNames();

    void ShowReadings();
    void ShowReadings(const TReadings& readings);
    void ShowChannelSetup();
    void ShowChannelSetup(const TChannelSetup& setup);
    // A window on its own: it completes the refresh itself, feeds its alarms and starts Timer1.
    void OnRefreshComplete();
    void Timer1Timer();

    // The mode lists, the sliders' state and the active-sensor boxes as `model` holds them, whoever
    // changed it: a dialog, a script, a profile or its timed return, "Full speed", a reattach or a
    // reset. Every tick shows the model's snapshot through it; nothing is sent.
    void FollowModel(const TDeviceOverview& model);
    // A window that follows the controller: Timer1 stays idle, and the controller's signals come to
    // the two calls below instead (the refresh it completed, and each beat's snapshot).
    void FollowHeartbeat() { followsHeartbeat = true; }
    void ShowRefreshComplete(const TChannelSetup& setup, bool alarmsChanged);
    // The window's part of a beat: the tray's presence, the first showing, what scripts changed,
    // the readings, an open dialog's live values, the history window, the alarms and the tray's
    // hint, all from the one snapshot (an open dialog reads its own live values).
    void ShowHeartbeat(const TFaceSnapshot& snapshot, bool alarmsChanged);

    // Show, restore from minimised and bring to the front (tray click, "&Show", first tick).
    void ShowAndRaise();

    // Where the link stands, from the model: the tray's hint and picture, the window's caption and
    // the temperature boxes. Called when the worker reports a change.
    void ShowLinkState();

    // Whether the face's controller can be reached (IControllerFace::Reach), called when that
    // changes. Stopped: the caption says so, every control and the tray icon are greyed and no
    // dialog saves. ReadOnly: the readings go on, every control that changes something is greyed,
    // and the reason is told once. Present again: the controls come back with a fresh snapshot.
    void ShowReach();

    // "Start on &login": the icon's menu item and the window's context menu, enabled once the
    // entry to manage is known.
    // The face manages the entry from now on.
    void UseAutostart();
    // The tray menu's "&Profiles" submenu and the timed profile's line in the tray's tooltip.
    void UseProfiles(TProfileOperations& operations);
    // The link's hint, and under it the timed profile that runs, if any.
    void ShowTrayToolTip();

    // The alarms: fed at every tick and completed refresh, shown in the tray and the boxes; the
    // tray's "&Notifications" switches their notifications, as the settings file keeps it.
    void UseAlarms(TAlarmDesk& desk);

    // Whether the desktop has a notification area, asked on every tick of the timer; a change
    // goes to SetTrayPresence.
    void SetTrayProbe(std::function<TTrayPresence()> probe);
    // The notification area appeared (the icon shows, minimising hides into it from now on) or
    // disappeared (the icon goes, and a hidden window is shown).
    void SetTrayPresence(TTrayPresence now);
    TTrayPresence TrayPresence() const { return tray; }

    // The dialogs are built when first wanted, and kept: a program that sits in the tray all day
    // need not hold six windows' worth of controls it may never show.
    TForm3& ChannelDialog();
    TSensorsForm& SensorsDialog();
    TFanSetupForm& FansDialog();
    TEffectsForm& EffectsDialog();
    TGeneralForm& GeneralDialog();
    TAboutForm& AboutDialog();
    THistory& History() { return *history; }

signals:
    // The window has been closed (close box, "&Close" or a stop signal): end the program.
    void shutdownRequested();
    // The end of every tick of Timer1. Whatever else must happen once a second rides on it (the
    // scripting interface's PropertiesChanged), so that no further timer wakes the program.
    void ticked();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Wheels over mode lists without focus, and double clicks on temperature boxes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The controls of one channel row and of one sensor row.
    struct TChannelControls {
        QLineEdit* name = nullptr;
        QSlider* slider = nullptr;
        QComboBox* modeList = nullptr;
        QLabel* modeLabel = nullptr; // hidden: names the list for a screen reader (see NameChannelRow)
        QLineEdit* activeSensor = nullptr;
        QLineEdit* temperature = nullptr;
        QLabel* fanSpeed = nullptr; // "720 RPM" while the fan's speed is monitored
    };
    struct TSensorControls {
        QLineEdit* name = nullptr;
        QLineEdit* temperature = nullptr;
    };

    void BuildHeader();
    void BuildChannelPanel();
    void BuildChannelFigures(int channelIndex, QWidget& panel);
    void BuildSensorPanel();
    void BuildButtonPanel();
    void BuildTray();
    template <class TDialog> TDialog& Built(TDialog*& dialog);

    void FormShow();
    void FormClose();

    void ComboBox5Select(int item);
    void ComboBox6Select(int item);
    void ComboBox7Select(int item);
    void ComboBox8Select(int item);
    void ModeListSelect(int channelIndex, int item);

    void TrackBar1Change(int position);
    void TrackBar2Change(int position);
    void TrackBar3Change(int position);
    void TrackBar4Change(int position);
    void SliderChange(int channelIndex, int position);
    int ShownPower(int channelIndex) const;
    void ShowModeControls();
    static void ShowCurveItem(QComboBox& list, bool hasCurve);
    void ShowDialogsReadiness();

    void Button8Click();
    void Button13Click();
    void Button14Click();
    void Button15Click();
    void Button1Click();
    void Button3Click();
    void Button2Click();
    void Button4Click();
    void BitBtn1Click();

    void NameChannelRow(int channelIndex, const QString& userName);
    void NameSensorRow(int sensorIndex, const QString& userName);
    void ShowChannelNames();
    void ShowSensorNames();
    void ShowActiveSensors();
    void ShowFanSpeeds();
    void ShowFanSpeeds(const TFanView& fans, TLinkState link);
    void ShowActiveSensors(const TDeviceOverview& model);
    void RefreshOpenDialog();

    void TrayIcon1Click();
    void History1Click();
    void Show1Click();
    void Close1Click();
    void StartOnLogin1Click();
    void ShowAutostartState();
    void MirrorTrayMenu(); // the icon menu's items into the window's context menu
    void Notifications1Click();
    void UpdateAlarms();
    void ShowAlarms();
    void ShowTray(TLinkState linkState, const std::string& portPath);
    // Changes go to the controller only while it is present: never to a stopped service, nor to
    // one that speaks another version of the interface.
    bool ChangesAllowed() const;
    void ShowDialogButtons();
    void ShowTrayChangers();
    void TellReadOnlyReason();
    void ShowFreshSnapshot();

    TUiContext& context;
    TTrayPresence tray;
    std::function<TTrayPresence()> trayProbe;
    TProfileOperations* profiles = nullptr;
    TProfileMenu* profileMenu = nullptr;
    QString linkToolTip;    // the link's hint, as ShowLinkState last found it
    bool linkShown = false; // ShowLinkState has run
    QString trayToolTip;    // as last set
    TAlarmDesk* alarms = nullptr;
    bool shownOnce = false;
    bool closed = false;           // the shutdown has been requested; nothing comes back to life after it
    bool followsHeartbeat = false; // the controller beats; Timer1 stays idle
    bool refreshSeen = false;      // a full refresh has completed: the dialogs can be opened
    bool readOnlyTold = false;     // the reason for a read-only face has been shown

    std::array<TChannelControls, ChannelCount> channelRows{};
    std::array<TSensorControls, SensorCount> sensorRows{};
    std::array<QPushButton*, 8> dialogButtons{};
    // The three panels, greyed as a whole while the service is stopped: each control inside keeps
    // its own state for the service's return.
    std::array<QWidget*, 3> panels{};
    QTimer* Timer1 = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    const QIcon fanIcon;       // the window's and the tray's while connected
    const QIcon greyedFanIcon; // the tray's while not connected
    QIcon alarmFanIcon;        // the two above with the red mark of an active alarm, drawn on first use
    QIcon alarmGreyedFanIcon;
    // The boxes that show an alarm in red now: the temperature (over-temperature) and the name
    // (stall) of each channel.
    std::array<bool, ChannelCount> temperatureAlarmShown{};
    std::array<bool, ChannelCount> nameAlarmShown{};
    QMenu* PopupMenu1 = nullptr;
    QMenu* WindowMenu1 = nullptr; // the window's context menu
    QAction* StartOnLogin1 = nullptr;
    QAction* Notifications1 = nullptr;

    TForm3* form3 = nullptr;
    TSensorsForm* sensorsForm = nullptr;
    TFanSetupForm* fanSetupForm = nullptr;
    TEffectsForm* effectsForm = nullptr;
    TAboutForm* aboutForm = nullptr;
    TGeneralForm* generalForm = nullptr;
    std::unique_ptr<THistory> history; // its window is ours too, but goes with it
};

} // namespace kovarin
