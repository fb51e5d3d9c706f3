// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainWindow.h"

#include "history/History.h"

#include "core/AlarmDesk.h"
#include "ui/AlarmMark.h"
#include "ui/FanIcon.h"
#include "ui/LinkDisplay.h"
#include "ui/LinkLabel.h"
#include "ui/LiveFigures.h"
#include "ui/PanelBox.h"
#include "ui/ProfileMenu.h"
#include "ui/Translations.h"
#include "ui/dialogs/AboutForm.h"
#include "ui/dialogs/ChannelDialog.h"
#include "ui/dialogs/EffectsForm.h"
#include "ui/dialogs/FanSetupForm.h"
#include "ui/dialogs/GeneralForm.h"
#include "ui/dialogs/SensorsForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <string_view>

namespace kovarin {

namespace {

constexpr int ClientWidth = 522;
constexpr int ClientHeight = 278;
constexpr int RefreshIntervalMs = 1000;
constexpr int BoxHeight = 21;
const QString DegreesUnit = QStringLiteral("°C");

// The addresses behind the header's links: the maker's and the author's sites are the About
// dialog's; Label11 shows its own address as its text.
constexpr const char* MakerAddress = about_links::MakerSite;
constexpr const char* AuthorAddress = about_links::AuthorSite;
constexpr const char* ProjectAddress = "https://kovarin.example.org/";

QString FromName(const TName& name) {
    const std::string_view text = name.View();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString FormatTemperature(float degrees) {
    return QString::asprintf("%0.1f", static_cast<double>(degrees));
}

// A box is touched only when its text changes: setting the same text again would still repaint it
// (and the panel behind it) on every tick.
void ShowText(QLineEdit& box, const QString& text) {
    if (box.text() != text) {
        box.setText(text);
    }
}

// The slider only shows where the channel's power control stands; moving it by program must not
// look like the user's move.
void ShowPosition(QSlider& slider, int position) {
    const QSignalBlocker quiet(slider);
    slider.setValue(position);
}

QLineEdit* ReadOnlyBox(const char* objectName, const QString& text, const QRect& where, QWidget* parent) {
    auto* box = new QLineEdit(text, parent);
    box->setObjectName(objectName);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::ClickFocus); // selectable with the mouse, but not a tab stop
    box->setGeometry(where);
    return box;
}

// A box for a temperature, which changes every few seconds. Its digits need no text shaping, and
// laid out without it a new reading costs much less to show.
QLineEdit* ReadingBox(const char* objectName, const QRect& where, QWidget* parent) {
    QLineEdit* box = ReadOnlyBox(objectName, "-", where, parent);
    QFont font = box->font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    box->setFont(font);
    return box;
}

// What "Start on login" says in a window over the service.
QString ServiceStartsWithSessionText() {
    return QCoreApplication::translate("kovarin::TForm1",
                                       "The service already starts with your session; its window needs "
                                       "no autostart entry of its own.");
}

QLabel* PlainLabel(const QString& text, const QPoint& at, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->move(at);
    label->adjustSize();
    return label;
}

} // namespace

TForm1::TForm1(TUiContext& context, TTrayPresence tray, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      context(context), tray(tray), fanIcon(FanIcon()), greyedFanIcon(GreyedIcon(fanIcon)) {
    setObjectName("Form1");
    setWindowTitle("Velmor Kovarin Controller");
    setWindowIcon(fanIcon);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    setFixedSize(ClientWidth, ClientHeight);
    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }

    BuildHeader();
    BuildChannelPanel();
    BuildSensorPanel();
    BuildButtonPanel();

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(RefreshIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    IControllerFace& face = context.face;
    const auto overview = [&face] { return face.Overview(); };
    history = face.HistoryRing() != nullptr
                  ? std::make_unique<THistory>(*face.HistoryRing(), *face.HistoryClock(), overview,
                                               context.messages, this)
                  : std::make_unique<THistory>(overview, context.messages, this);
    BuildTray();
}

TForm1::~TForm1() = default;

void TForm1::BuildHeader() {
    struct THeaderItem {
        const char* objectName;
        const char* text;
        const char* address; // nullptr: a plain label
        int gapAfter;        // pixels to the next label
    };
    static constexpr THeaderItem Items[] = {
        {"Label7", "Velmor", MakerAddress, 0},          {"Label9", " Kovarin Controller", nullptr, 4},
        {"Label8", QT_TR_NOOP("by "), nullptr, 0},      {"Label10", "Kelwarrow,", AuthorAddress, 4},
        {"Label11", ProjectAddress, ProjectAddress, 0},
    };
    int x = 8;
    for (const THeaderItem& item : Items) {
        QLabel* label = nullptr;
        if (item.address != nullptr) {
            auto* link = new TLinkLabel(tr(item.text), item.objectName, this);
            const QString address = item.address;
            connect(link, &TLinkLabel::clicked, this, [this, address] { context.urls.Open(address); });
            label = link;
        } else {
            label = new QLabel(tr(item.text), this);
            label->setObjectName(item.objectName);
        }
        label->move(x, 8);
        label->adjustSize();
        x += label->width() + item.gapAfter;
    }

    auto* about = new QPushButton(tr("&About"), this);
    about->setObjectName("BitBtn1");
    about->setFocusPolicy(Qt::ClickFocus);
    about->setGeometry(ClientWidth - 8 - 75, 4, 75, 23);
    connect(about, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
}

void TForm1::BuildChannelPanel() {
    struct TChannelRowNames {
        const char* name;
        const char* slider;
        const char* modeList;
        const char* activeSensor;
        const char* temperature;
        void (TForm1::*modeSelect)(int);
        void (TForm1::*sliderChange)(int);
    };
    static constexpr TChannelRowNames Rows[ChannelCount] = {
        {"Edit13", "TrackBar1", "ComboBox5", "Edit25", "Edit17", &TForm1::ComboBox5Select,
         &TForm1::TrackBar1Change},
        {"Edit14", "TrackBar2", "ComboBox6", "Edit26", "Edit18", &TForm1::ComboBox6Select,
         &TForm1::TrackBar2Change},
        {"Edit15", "TrackBar3", "ComboBox7", "Edit27", "Edit19", &TForm1::ComboBox7Select,
         &TForm1::TrackBar3Change},
        {"Edit16", "TrackBar4", "ComboBox8", "Edit28", "Edit20", &TForm1::ComboBox8Select,
         &TForm1::TrackBar4Change},
    };
    // Column positions inside the panel. The slider's figure and the fan's speed stand between the
    // slider and the mode list, the temperature's unit after its box.
    constexpr int NameX = 8, SliderX = 98, ModeX = 294, SensorX = 368, TempX = 444;

    auto* panel = new TPanelBox(this);
    panel->setObjectName("ChannelPanel");
    panel->setGeometry(8, 28, ClientWidth - 16, 130);
    panels[0] = panel;
    PlainLabel(tr("Channels:"), {NameX, 8}, panel);
    PlainLabel(tr("Current output level:"), {SliderX, 8}, panel);
    PlainLabel(tr("Mode:"), {ModeX, 8}, panel);
    PlainLabel(tr("Active sensor:"), {SensorX, 8}, panel);

    for (int c = 0; c < ChannelCount; ++c) {
        const TChannelRowNames& names = Rows[c];
        const int y = 26 + c * 25;
        TChannelControls& row = channelRows[c];
        row.name = ReadOnlyBox(names.name, "", {NameX, y, 86, BoxHeight}, panel);

        row.slider = new TLevelSlider(QString("OutputLevel%1").arg(c + 1), panel);
        row.slider->setObjectName(names.slider);
        row.slider->setRange(0, 100);
        row.slider->setSingleStep(1);
        row.slider->setTickPosition(QSlider::NoTicks);
        // A tab stop, so that a Manual channel's power can be set without a mouse.
        row.slider->setFocusPolicy(Qt::StrongFocus);
        row.slider->setEnabled(false);
        row.slider->setGeometry(SliderX, y, 84, BoxHeight);
        connect(row.slider, &QSlider::valueChanged, this, names.sliderChange);

        row.modeList = new QComboBox(panel);
        row.modeList->setObjectName(names.modeList);
        // Item position = TChannelMode. "Curve" is there for every channel, selectable once the
        // channel has a software curve (ShowCurveItems).
        row.modeList->addItems({tr("Auto"), tr("Manual"), tr("Effect"), tr("Curve")});
        row.modeList->setItemData(cmCurve, tr("Set a software curve in the channel dialog first"),
                                  Qt::ToolTipRole);
        ShowCurveItem(*row.modeList, false);
        row.modeList->setCurrentIndex(cmAuto);
        row.modeList->setEnabled(false); // usable once the device's modes have been read
        row.modeList->setGeometry(ModeX, y, 70, BoxHeight);
        // activated, not currentIndexChanged: only the user's pick runs the handler.
        connect(row.modeList, &QComboBox::activated, this, names.modeSelect);
        // The wheel changes a mode only in the list that has the focus: scrolling over the window
        // must not switch a channel in passing.
        row.modeList->setFocusPolicy(Qt::StrongFocus);
        row.modeList->installEventFilter(this);
        row.modeLabel = new QLabel(panel);
        row.modeLabel->setBuddy(row.modeList);
        row.modeLabel->hide();

        row.activeSensor = ReadOnlyBox(names.activeSensor, "", {SensorX, y, 72, BoxHeight}, panel);
        row.temperature = ReadingBox(names.temperature, {TempX, y, 36, BoxHeight}, panel);
        row.temperature->installEventFilter(this);
        row.temperature->setToolTip(tr("Double-click or Ctrl+H shows the history"));
        BuildChannelFigures(c, *panel);
        NameChannelRow(c, {});
    }
}

// The accessible names say which channel a control belongs to, with the user's name for it once
// there is one: "Channel 1 (CPU) output level". The number keeps them apart when two names match.
void TForm1::NameChannelRow(int channelIndex, const QString& userName) {
    const QString channel = userName.isEmpty() ? tr("Channel %1").arg(channelIndex + 1)
                                               : tr("Channel %1 (%2)").arg(channelIndex + 1).arg(userName);
    TChannelControls& row = channelRows[channelIndex];
    row.name->setAccessibleName(tr("Channel %1 name").arg(channelIndex + 1));
    row.slider->setAccessibleName(tr("%1 output level").arg(channel));
    // On Linux a list box is read by its current item, and named by the label it is the buddy of.
    row.modeList->setAccessibleName(tr("%1 mode").arg(channel));
    row.modeLabel->setText(row.modeList->accessibleName());
    row.activeSensor->setAccessibleName(tr("%1 active sensor").arg(channel));
    row.temperature->setAccessibleName(tr("%1 temperature").arg(channel));
}

void TForm1::NameSensorRow(int sensorIndex, const QString& userName) {
    const QString sensor = userName.isEmpty() ? tr("Sensor %1").arg(sensorIndex + 1)
                                              : tr("Sensor %1 (%2)").arg(sensorIndex + 1).arg(userName);
    sensorRows[sensorIndex].name->setAccessibleName(tr("Sensor %1 name").arg(sensorIndex + 1));
    sensorRows[sensorIndex].temperature->setAccessibleName(tr("%1 temperature").arg(sensor));
}

// Beside the slider its level in percent (the slider keeps it in step), then the fan's speed while
// it is monitored; after the temperature box its unit.
void TForm1::BuildChannelFigures(int channelIndex, QWidget& panel) {
    constexpr int LevelGap = 2, LevelWidth = 36, SpeedGap = 4, SpeedWidth = 66;
    TChannelControls& row = channelRows[channelIndex];
    const QRect slider = row.slider->geometry();
    auto& levelSlider = static_cast<TLevelSlider&>(*row.slider);
    levelSlider.Figure().setGeometry(slider.right() + 1 + LevelGap, slider.y(), LevelWidth, slider.height());
    const int speedX = slider.right() + 1 + LevelGap + LevelWidth + SpeedGap;
    row.fanSpeed = new QLabel(&panel);
    row.fanSpeed->setObjectName(QString("FanSpeed%1").arg(channelIndex + 1));
    row.fanSpeed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row.fanSpeed->setGeometry(speedX, slider.y(), SpeedWidth, slider.height());
    UnitLabel(*row.temperature, DegreesUnit, QString("ChannelTempUnit%1").arg(channelIndex + 1), &panel);
}

// A monitored fan's last speed reading; nothing for a fan that is not monitored. Greyed, as the
// temperatures are, while the device is away.
void TForm1::ShowFanSpeeds() {
    ShowFanSpeeds(context.face.Fans(), context.face.Overview().linkState);
}

void TForm1::ShowFanSpeeds(const TFanView& fans, TLinkState link) {
    const bool connected = link == TLinkState::Connected;
    for (int c = 0; c < ChannelCount; ++c) {
        QLabel& speed = *channelRows[c].fanSpeed;
        const QString text = FanSpeedText(fans.setup.monitorRpm[c], fans.rpm[c]);
        if (speed.text() != text) {
            speed.setText(text);
        }
        if (speed.isEnabled() != connected) {
            speed.setEnabled(connected);
        }
    }
}

void TForm1::BuildSensorPanel() {
    struct TSensorRowNames {
        const char* name;
        const char* temperature;
    };
    // Sensors 1..4 in the left column, 5..8 in the right one, top to bottom.
    static constexpr TSensorRowNames Rows[SensorCount] = {
        {"Edit9", "Edit1"},  {"Edit10", "Edit2"}, {"Edit11", "Edit3"}, {"Edit12", "Edit4"},
        {"Edit21", "Edit5"}, {"Edit22", "Edit6"}, {"Edit23", "Edit7"}, {"Edit24", "Edit8"},
    };
    auto* panel = new TPanelBox(this);
    panel->setObjectName("SensorPanel");
    panel->setGeometry(8, 164, 330, 108);
    panels[1] = panel;
    for (int s = 0; s < SensorCount; ++s) {
        const int x = 8 + (s / 4) * 160;
        const int y = 8 + (s % 4) * 24;
        sensorRows[s].name = ReadOnlyBox(Rows[s].name, "", {x, y, 96, BoxHeight}, panel);
        sensorRows[s].temperature = ReadingBox(Rows[s].temperature, {x + 100, y, 42, BoxHeight}, panel);
        sensorRows[s].temperature->installEventFilter(this);
        sensorRows[s].temperature->setToolTip(tr("Double-click or Ctrl+H shows the history"));
        UnitLabel(*sensorRows[s].temperature, DegreesUnit, QString("SensorTempUnit%1").arg(s + 1), panel);
        NameSensorRow(s, {});
    }
}

void TForm1::BuildButtonPanel() {
    struct TButtonItem {
        const char* objectName;
        const char* text;
        void (TForm1::*click)();
    };
    // Left column top to bottom, then the right column.
    static constexpr TButtonItem Items[8] = {
        {"Button8", QT_TR_NOOP("Channel &1"), &TForm1::Button8Click},
        {"Button13", QT_TR_NOOP("Channel &2"), &TForm1::Button13Click},
        {"Button14", QT_TR_NOOP("Channel &3"), &TForm1::Button14Click},
        {"Button15", QT_TR_NOOP("Channel &4"), &TForm1::Button15Click},
        {"Button1", QT_TR_NOOP("&Sensors"), &TForm1::Button1Click},
        {"Button3", QT_TR_NOOP("&Fans"), &TForm1::Button3Click},
        {"Button2", QT_TR_NOOP("&Effects"), &TForm1::Button2Click},
        {"Button4", QT_TR_NOOP("&General"), &TForm1::Button4Click},
    };
    auto* panel = new TPanelBox(this);
    panel->setObjectName("ButtonPanel");
    panel->setGeometry(344, 164, ClientWidth - 8 - 344, 108);
    panels[2] = panel;
    for (int k = 0; k < 8; ++k) {
        auto* button = new QPushButton(tr(Items[k].text), panel);
        button->setObjectName(Items[k].objectName);
        button->setGeometry(8 + (k / 4) * 79, 8 + (k % 4) * 24, 75, 22);
        button->setEnabled(false); // usable once the device has been read
        connect(button, &QPushButton::clicked, this, Items[k].click);
        dialogButtons[k] = button;
    }
}

void TForm1::BuildTray() {
    // The icon's menu, top to bottom. New items go in this list.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    const auto addItem = [this](const char* text, const char* objectName, void (TForm1::*click)()) {
        QAction* item = PopupMenu1->addAction(tr(text));
        item->setObjectName(objectName);
        connect(item, &QAction::triggered, this, click);
        return item;
    };
    addItem(QT_TR_NOOP("&History"), "History1", &TForm1::History1Click);
    addItem(QT_TR_NOOP("&Show"), "Show1", &TForm1::Show1Click);
    StartOnLogin1 = addItem(QT_TR_NOOP("Start on &login"), "StartOnLogin1", &TForm1::StartOnLogin1Click);
    StartOnLogin1->setCheckable(true);
    StartOnLogin1->setEnabled(false); // until UseAutostart
    if (context.face.OverTheBus()) {
        // The service starts with the session (its user unit); a client window of its own at login
        // would only be a second face of it. The item stays, to say so when chosen.
        StartOnLogin1->setCheckable(false);
        StartOnLogin1->setEnabled(true);
        StartOnLogin1->setToolTip(ServiceStartsWithSessionText());
        PopupMenu1->setToolTipsVisible(true);
    }
    Notifications1 = addItem(QT_TR_NOOP("&Notifications"), "Notifications1", &TForm1::Notifications1Click);
    Notifications1->setCheckable(true);
    Notifications1->setChecked(true);
    Notifications1->setEnabled(false); // until UseAlarms
    addItem(QT_TR_NOOP("&Close"), "Close1", &TForm1::Close1Click);
    // The tick shows whether the entry is there now, whoever added or removed it.
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm1::ShowAutostartState);

    // The window's own context menu offers what the icon's menu offers: without a notification area
    // there is no icon menu, and the window is then the only way in. It takes the icon menu's own
    // items each time it opens, so that the two cannot drift apart.
    setContextMenuPolicy(Qt::CustomContextMenu);
    WindowMenu1 = new QMenu(this);
    WindowMenu1->setObjectName("WindowMenu1");
    connect(WindowMenu1, &QMenu::aboutToShow, this, &TForm1::ShowAutostartState);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        MirrorTrayMenu();
        WindowMenu1->popup(mapToGlobal(at));
    });

    // The keyboard's way to what a double click on a temperature box opens.
    auto* historyKey = new QAction(this);
    historyKey->setObjectName("HistoryKey");
    historyKey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(historyKey, &QAction::triggered, this, &TForm1::History1Click);
    addAction(historyKey);

    TrayIcon1 = new QSystemTrayIcon(fanIcon, this);
    TrayIcon1->setObjectName("TrayIcon1");
    TrayIcon1->setToolTip("Velmor Controller by QJ");
    TrayIcon1->setContextMenu(PopupMenu1);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            TrayIcon1Click();
        }
    });
    if (tray == TTrayPresence::Available) {
        TrayIcon1->show();
    }
}

void TForm1::MirrorTrayMenu() {
    // The shared items stay the icon menu's: clear() deletes only what this menu owns alone.
    WindowMenu1->clear();
    WindowMenu1->addActions(PopupMenu1->actions());
}

void TForm1::UseAutostart() {
    StartOnLogin1->setEnabled(true);
    ShowAutostartState();
}

void TForm1::UseProfiles(TProfileOperations& operations) {
    profiles = &operations;
    QAction* close = PopupMenu1->findChild<QAction*>("Close1");
    profileMenu = new TProfileMenu(operations, context.face, context.messages, *this, *PopupMenu1, close);
    connect(profileMenu, &TProfileMenu::changed, this, &TForm1::ShowTrayToolTip);
    ShowTrayChangers();
}

void TForm1::ShowTrayToolTip() {
    if (!linkShown) {
        return; // the icon keeps its first hint until the link's state is known
    }
    QString text = linkToolTip;
    if (profiles != nullptr && profiles->Timed()) {
        text += QLatin1Char('\n') + TimedProfileLine(*profiles);
    }
    if (alarms != nullptr) {
        QStringList lines;
        for (const TAlarm& alarm : alarms->Active()) {
            lines.append(alarms->TrayLine(alarm));
        }
        text = WithAlarmLines(text, lines, TrayToolTipLimit);
    }
    if (text != trayToolTip) {
        trayToolTip = text;
        TrayIcon1->setToolTip(text);
    }
}

void TForm1::ShowAutostartState() {
    if (const std::optional<bool> on = context.face.StartsOnLogin()) {
        StartOnLogin1->setChecked(*on);
    }
}

void TForm1::StartOnLogin1Click() {
    if (context.face.OverTheBus()) {
        context.messages.ShowError(tr("Start on login"), ServiceStartsWithSessionText());
        return;
    }
    if (!context.face.StartsOnLogin()) {
        return;
    }
    try {
        context.face.SetStartOnLogin(StartOnLogin1->isChecked());
    } catch (const TSettingsWriteError& error) {
        context.messages.ShowError(tr("Error"), UserText(error));
    }
    ShowAutostartState();
}

void TForm1::UseAlarms(TAlarmDesk& desk) {
    alarms = &desk;
    alarms->SetNotificationsOn(context.face.NotificationsOn());
    Notifications1->setChecked(alarms->NotificationsOn());
    ShowTrayChangers();
}

void TForm1::Notifications1Click() {
    if (alarms == nullptr || !ChangesAllowed()) {
        return;
    }
    const bool on = Notifications1->isChecked();
    alarms->SetNotificationsOn(on);
    try {
        context.face.SaveNotificationsOn(on);
    } catch (const TSettingsWriteError& error) {
        context.messages.ShowError(tr("Error"), UserText(error));
    }
}

void TForm1::SetTrayProbe(std::function<TTrayPresence()> probe) {
    trayProbe = std::move(probe);
}

void TForm1::SetTrayPresence(TTrayPresence now) {
    if (now == tray || closed) {
        return;
    }
    tray = now;
    if (tray == TTrayPresence::Available) {
        // A panel that started after the program: the icon appears, and from now on minimising
        // hides the window into it.
        TrayIcon1->show();
        return;
    }
    // The notification area has gone, and the icon with it: a window hidden in it would be out of
    // reach, so it comes back.
    TrayIcon1->hide();
    if (!isVisible()) {
        ShowAndRaise();
    }
}

template <class TDialog> TDialog& TForm1::Built(TDialog*& dialog) {
    if (dialog == nullptr) {
        dialog = new TDialog(context, this);
    }
    return *dialog;
}

TForm3& TForm1::ChannelDialog() {
    if (form3 == nullptr) {
        Built(form3).SetShowChannelSetup([this] { ShowChannelSetup(); });
    }
    return *form3;
}
TSensorsForm& TForm1::SensorsDialog() {
    return Built(sensorsForm);
}
TFanSetupForm& TForm1::FansDialog() {
    return Built(fanSetupForm);
}
TEffectsForm& TForm1::EffectsDialog() {
    return Built(effectsForm);
}
TGeneralForm& TForm1::GeneralDialog() {
    return Built(generalForm);
}
TAboutForm& TForm1::AboutDialog() {
    return Built(aboutForm);
}

// ---- Display ------------------------------------------------------------------------------------

void TForm1::ShowNames() {
    ShowChannelNames();
    ShowSensorNames();
}

void TForm1::ShowChannelNames() {
    const TDeviceOverview overview = context.face.Overview();
    std::array<QString, ChannelCount> names;
    for (int c = 0; c < ChannelCount; ++c) {
        names[c] = FromName(overview.channelNames[c]);
    }
    for (int c = 0; c < ChannelCount; ++c) {
        channelRows[c].name->setText(names[c]);
        NameChannelRow(c, names[c]);
    }
}

void TForm1::ShowSensorNames() {
    const TDeviceOverview overview = context.face.Overview();
    std::array<QString, SensorCount> names;
    for (int s = 0; s < SensorCount; ++s) {
        names[s] = FromName(overview.sensorNames[s]);
    }
    for (int s = 0; s < SensorCount; ++s) {
        sensorRows[s].name->setText(names[s]);
        NameSensorRow(s, names[s]);
    }
}

void TForm1::ShowActiveSensors() {
    ShowActiveSensors(context.face.Overview());
}

void TForm1::ShowActiveSensors(const TDeviceOverview& model) {
    for (int c = 0; c < ChannelCount; ++c) {
        const int sensor = model.sensorIndex[c];
        const bool named = sensor >= 1 && sensor <= SensorCount;
        ShowText(*channelRows[c].activeSensor, named ? FromName(model.sensorNames[sensor - 1]) : QString());
    }
}

void TForm1::ShowReadings() {
    ShowReadings(context.face.TakeReadings());
}

void TForm1::ShowReadings(const TReadings& readings) {
    // Auto channels' controls follow the device; Manual and Effect controls stay where they are.
    for (int s = 0; s < SensorCount; ++s) {
        ShowText(*sensorRows[s].temperature, FormatTemperature(readings.sensorTemps[s]));
    }
    for (int c = 0; c < ChannelCount; ++c) {
        ShowText(*channelRows[c].temperature, FormatTemperature(readings.channelTemps[c]));
    }
    for (int c = 0; c < ChannelCount; ++c) {
        ShowPosition(*channelRows[c].slider, readings.shownPower[c]);
    }
}

void TForm1::ShowChannelSetup() {
    // Restores the saved Effect modes; a Manual channel's control moves to its output level, and
    // the operation sends that level as the channel's power when it moves.
    ShowChannelSetup(context.face.RestoreChannelSetup());
}

void TForm1::ShowChannelSetup(const TChannelSetup& setup) {
    ShowActiveSensors();
    for (int c = 0; c < ChannelCount; ++c) {
        channelRows[c].modeList->setCurrentIndex(setup.modes[c]); // does not emit activated
    }
    // Auto and Effect sliders are neither enabled nor disabled here, and keep their positions.
    for (int c = 0; c < ChannelCount; ++c) {
        if (setup.modes[c] == cmManual) {
            channelRows[c].slider->setEnabled(true);
            ShowPosition(*channelRows[c].slider, setup.shownPower[c]);
        }
    }
}

void TForm1::OnRefreshComplete() {
    if (closed) {
        return; // a refresh that completed while the program is ending
    }
    const TChannelSetup setup = context.face.CompleteRefresh();
    if (!Timer1->isActive()) { // after a hardware reset the rhythm stays as it is
        Timer1->start();
    }
    ShowRefreshComplete(setup, alarms != nullptr && alarms->Update(context.face.AlarmInputs()));
}

void TForm1::ShowRefreshComplete(const TChannelSetup& setup, bool alarmsChanged) {
    if (closed) {
        return;
    }
    // From here on the mode lists and sliders take changes again, and the dialogs can save.
    refreshSeen = true;
    ShowChannelSetup(setup);
    ShowModeControls();
    ShowDialogsReadiness();
    ShowLinkState(); // the caption too: a reset's refresh has ended
    ShowDialogButtons();
    if (alarmsChanged && alarms != nullptr) {
        ShowAlarms();
    }
}

void TForm1::Timer1Timer() {
    if (closed) {
        return;
    }
    // A window on its own takes the beat's snapshot itself and feeds its history and alarms.
    const TFaceSnapshot snapshot = context.face.TakeSnapshot();
    history->Record();
    const bool alarmsChanged = alarms != nullptr && alarms->Update(snapshot.alarmInputs);
    ShowHeartbeat(snapshot, alarmsChanged);
    emit ticked();
    ShowTrayToolTip(); // after the tick, which may have ended a timed profile
}

void TForm1::ShowHeartbeat(const TFaceSnapshot& snapshot, bool alarmsChanged) {
    if (closed) {
        return;
    }
    // The notification area may come (a panel that starts late) or go (the panel ends); the tick
    // looks once a second, so that no further timer wakes the program.
    if (trayProbe) {
        SetTrayPresence(trayProbe());
    }
    const TDeviceOverview& overview = snapshot.overview;
    const bool loadHidden = snapshot.general.loadHidden;
    // Only the very first showing is automatic: a window minimised into the tray stays there.
    // Without a tray the window is the only way in, so "Load hidden" cannot keep it away.
    const bool mayShow = !loadHidden || tray == TTrayPresence::Unavailable;
    if (!shownOnce && !isVisible() && mayShow) {
        ShowAndRaise();
    }
    // Curve is offered only to a channel with a software curve; shown before the lists follow.
    for (int c = 0; c < ChannelCount; ++c) {
        ShowCurveItem(*channelRows[c].modeList, overview.hasCurve[c]);
    }
    ShowReadings(overview.readings);
    ShowFanSpeeds(snapshot.fans, overview.linkState);
    FollowModel(overview);
    RefreshOpenDialog();
    if (followsHeartbeat) {
        history->ShowLatest(); // the controller has recorded the sample
    }
    if (alarmsChanged && alarms != nullptr) {
        ShowAlarms();
    }
    if (followsHeartbeat) {
        ShowTrayToolTip(); // after the beat, which may have ended a timed profile
    }
}

// The mode list and the slider's state as the mode list's own handler leaves them; the slider's
// position follows the model in ShowReadings. While a full refresh is under way the lists and
// sliders stay disabled (see ShowModeControls).
void TForm1::FollowModel(const TDeviceOverview& model) {
    for (int c = 0; c < ChannelCount; ++c) {
        const int16_t mode = model.readings.modes[c];
        QComboBox& list = *channelRows[c].modeList;
        if (mode >= cmAuto && mode <= cmCurve && list.currentIndex() != mode) {
            list.setCurrentIndex(mode); // does not emit activated
        }
        const bool takesChanges = model.refreshDone && ChangesAllowed();
        list.setEnabled(takesChanges);
        channelRows[c].slider->setEnabled(takesChanges && list.currentIndex() == cmManual);
    }
    ShowActiveSensors(model);
}

void TForm1::RefreshOpenDialog() {
    if (form3 != nullptr && form3->isVisible()) {
        form3->LiveRefresh();
    }
    if (sensorsForm != nullptr && sensorsForm->isVisible()) {
        sensorsForm->LiveRefresh();
    }
    if (fanSetupForm != nullptr && fanSetupForm->isVisible()) {
        fanSetupForm->LiveRefresh();
    }
}

// ---- Mode lists and sliders ---------------------------------------------------------------------

void TForm1::ComboBox5Select(int item) {
    ModeListSelect(0, item);
}
void TForm1::ComboBox6Select(int item) {
    ModeListSelect(1, item);
}
void TForm1::ComboBox7Select(int item) {
    ModeListSelect(2, item);
}
void TForm1::ComboBox8Select(int item) {
    ModeListSelect(3, item);
}

void TForm1::ModeListSelect(int channelIndex, int item) {
    if (item < cmAuto || item > cmCurve) {
        return;
    }
    if (!ChangesAllowed()) {
        ShowModeControls(); // a pick that raced the service's going: the list shows the model again
        return;
    }
    if (!context.face.RefreshDone()) {
        // A refresh began just before the pick: its answers would overwrite it. The lists are
        // disabled as soon as the worker's report arrives; until then the pick is undone.
        ShowModeControls();
        return;
    }
    QSlider* slider = channelRows[channelIndex].slider;
    if (item == cmCurve) {
        // The curve sets the power; the control follows the output level, as for Auto. Without a
        // software curve (it went since the list was drawn) the list goes back to the mode.
        if (context.face.SetMode(channelIndex, cmCurve)) {
            slider->setEnabled(false);
        } else {
            channelRows[channelIndex].modeList->setCurrentIndex(
                context.face.Overview().readings.modes[channelIndex]);
        }
        return;
    }
    if (item == cmAuto) {
        // Disabled first; the position stays until the next reading moves it to the output level.
        slider->setEnabled(false);
    }
    context.face.SetMode(channelIndex, static_cast<TChannelMode>(item));
    if (item != cmAuto) {
        // Manual: the control stands at the channel's power now; Effect: at 0.
        slider->setEnabled(item == cmManual);
        ShowPosition(*slider, ShownPower(channelIndex));
    }
}

int TForm1::ShownPower(int channelIndex) const {
    return context.face.Overview().readings.shownPower[channelIndex];
}

void TForm1::TrackBar1Change(int position) {
    SliderChange(0, position);
}
void TForm1::TrackBar2Change(int position) {
    SliderChange(1, position);
}
void TForm1::TrackBar3Change(int position) {
    SliderChange(2, position);
}
void TForm1::TrackBar4Change(int position) {
    SliderChange(3, position);
}

// Only the user's moves come here: the program moves the sliders with their signals blocked.
void TForm1::SliderChange(int channelIndex, int position) {
    if (!ChangesAllowed()) {
        return;
    }
    context.face.MovePowerControl(channelIndex, position);
}

// ---- Buttons ------------------------------------------------------------------------------------

void TForm1::Button8Click() {
    ChannelDialog().OpenForChannel(0);
}
void TForm1::Button13Click() {
    ChannelDialog().OpenForChannel(1);
}
void TForm1::Button14Click() {
    ChannelDialog().OpenForChannel(2);
}
void TForm1::Button15Click() {
    ChannelDialog().OpenForChannel(3);
}

void TForm1::Button1Click() {
    SensorsDialog().Open();
    // However the dialog was closed, the names shown here follow the model.
    ShowSensorNames();
    ShowActiveSensors();
}

void TForm1::Button3Click() {
    FansDialog().Open();
    ShowChannelNames();
}

void TForm1::Button2Click() {
    EffectsDialog().Open();
}
void TForm1::Button4Click() {
    GeneralDialog().Open();
}
void TForm1::BitBtn1Click() {
    AboutDialog().Open();
}

// ---- Window life: show, minimise into the tray, close -------------------------------------------

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        shownOnce = true;
        FormShow();
    }
}

void TForm1::FormShow() {
    ShowReadings();
    ShowFanSpeeds();
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && tray == TTrayPresence::Available) {
        // Hide once the state change has been handled; the tray icon brings the window back.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) {
                hide();
            }
        });
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // A wheel over a mode list without focus would switch a channel while the user scrolls past.
    if (event->type() == QEvent::Wheel) {
        for (const TChannelControls& row : channelRows) {
            if (watched == row.modeList && !row.modeList->hasFocus()) {
                event->ignore();
                return true;
            }
        }
    }
    // A double click on a temperature box opens the history.
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto isTemperatureBox = [watched](const auto& row) { return row.temperature == watched; };
        if (std::any_of(channelRows.begin(), channelRows.end(), isTemperatureBox) ||
            std::any_of(sensorRows.begin(), sensorRows.end(), isTemperatureBox)) {
            history->Open();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::ShowAndRaise() {
    showNormal();
    raise();
    activateWindow();
}

void TForm1::TrayIcon1Click() {
    ShowAndRaise();
}

void TForm1::History1Click() {
    history->Open();
}

void TForm1::Show1Click() {
    ShowAndRaise();
}
void TForm1::Close1Click() {
    close();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The close box ends the program; it does not hide into the tray.
    event->accept();
    FormClose();
}

void TForm1::FormClose() {
    if (closed) {
        return;
    }
    closed = true;
    Timer1->stop();
    emit shutdownRequested();
}

// ---- Where the link stands ----------------------------------------------------------------------

// Connected: everything as always, the port's name under the tray's hint. Otherwise the tray icon is
// grey, the caption says so, and the temperature boxes are disabled: the last values stay, greyed.
void TForm1::ShowLinkState() {
    const TDeviceOverview overview = context.face.Overview();
    const TLinkState linkState = overview.linkState;
    const std::string& portPath = overview.portPath;
    const bool connected = linkState == TLinkState::Connected;
    const bool stopped = context.face.Reach() == TFaceReach::Stopped;
    ShowTray(linkState, portPath);
    QString caption = WindowCaption(linkState, overview.refreshStage, overview.resetting);
    if (stopped) {
        caption += tr(" (service stopped)");
    }
    setWindowTitle(caption);
    // The grey of a disabled box, in words.
    const QString description =
        stopped ? tr("Last reading, not current: the service is stopped") : LinkStateDescription(linkState);
    for (const TSensorControls& row : sensorRows) {
        row.temperature->setEnabled(connected);
        row.temperature->setAccessibleDescription(description);
    }
    for (const TChannelControls& row : channelRows) {
        row.temperature->setEnabled(connected);
        row.temperature->setAccessibleDescription(description);
    }
    ShowModeControls();
    ShowDialogsReadiness();
}

// The tray's hint and picture: the link's, plus a line per active alarm and a red mark while there
// is one. With no alarm they are the link's alone.
void TForm1::ShowTray(TLinkState linkState, const std::string& portPath) {
    const bool stopped = context.face.Reach() == TFaceReach::Stopped;
    // A stopped service tells nothing of the device: the icon greys as for a lost link.
    const bool connected = linkState == TLinkState::Connected && !stopped;
    const std::vector<TAlarm> active = alarms != nullptr ? alarms->Active() : std::vector<TAlarm>{};
    linkToolTip = stopped ? QString::fromLatin1(TrayHint) + QLatin1Char('\n') +
                                tr("The service is stopped; waiting for it to return")
                          : TrayToolTip(linkState, portPath);
    linkShown = true;
    ShowTrayToolTip();
    // The icons are drawn once: a new QIcon at each change would leave its pixmaps, and the tray's
    // copies of them, in Qt's pixmap cache under a new key every time.
    if (!active.empty() && alarmFanIcon.isNull()) {
        alarmFanIcon = WithAlarmMark(fanIcon);
        alarmGreyedFanIcon = WithAlarmMark(greyedFanIcon);
    }
    const QIcon& icon = active.empty() ? (connected ? fanIcon : greyedFanIcon)
                                       : (connected ? alarmFanIcon : alarmGreyedFanIcon);
    if (TrayIcon1->icon().cacheKey() != icon.cacheKey()) {
        TrayIcon1->setIcon(icon);
    }
}

// ---- Alarms -------------------------------------------------------------------------------------

void TForm1::UpdateAlarms() {
    if (alarms == nullptr || closed) {
        return;
    }
    // An idle tick, with nothing new to show, draws nothing.
    if (alarms->Update(context.face.AlarmInputs())) {
        ShowAlarms();
    }
}

namespace {

// A box in an alarm's red, or back to the window's colours; touched only when that changes.
void ShowAlarmColour(QLineEdit& box, bool& shownRed, bool red, const QString& reason) {
    if (red != shownRed) {
        shownRed = red;
        if (red) {
            QPalette palette = box.palette();
            palette.setColor(QPalette::Text, QColor(0xd0, 0x00, 0x00));
            box.setPalette(palette);
        } else {
            box.setPalette(QPalette());
        }
    }
    if (box.toolTip() != reason) {
        box.setToolTip(reason);
    }
}

} // namespace

void TForm1::ShowAlarms() {
    const TAlarmInputs& inputs = alarms->Inputs();
    std::array<QString, ChannelCount> overTemp;
    std::array<QString, ChannelCount> stall;
    for (const TAlarm& alarm : alarms->Active()) {
        if (alarm.kind == TAlarmKind::OverTemp) {
            overTemp[alarm.channel] = alarms->BoxReason(alarm);
        } else if (alarm.kind == TAlarmKind::Stall) {
            stall[alarm.channel] = alarms->BoxReason(alarm) + "\n";
        }
    }
    const QString historyHint = tr("Double-click or Ctrl+H shows the history");
    for (int c = 0; c < ChannelCount; ++c) {
        ShowAlarmColour(*channelRows[c].temperature, temperatureAlarmShown[c], !overTemp[c].isEmpty(),
                        overTemp[c].isEmpty() ? historyHint : overTemp[c] + "\n" + historyHint);
        ShowAlarmColour(*channelRows[c].name, nameAlarmShown[c], !stall[c].isEmpty(),
                        stall[c] + alarms->FanHealth(c));
    }
    ShowTray(inputs.linkState, inputs.portPath);
}

void TForm1::ShowDialogsReadiness() {
    if (form3 != nullptr) {
        form3->ShowDeviceReadiness();
    }
    if (sensorsForm != nullptr) {
        sensorsForm->ShowDeviceReadiness();
    }
    if (fanSetupForm != nullptr) {
        fanSetupForm->ShowDeviceReadiness();
    }
    if (generalForm != nullptr) {
        generalForm->ShowDeviceReadiness();
    }
    if (effectsForm != nullptr) {
        effectsForm->ShowDeviceReadiness();
    }
}

bool TForm1::ChangesAllowed() const {
    return context.face.Reach() == TFaceReach::Present;
}

// The seven settings dialogs change the device or its settings; About only tells.
void TForm1::ShowDialogButtons() {
    const bool usable = refreshSeen && ChangesAllowed();
    for (QPushButton* button : dialogButtons) {
        button->setEnabled(usable);
    }
}

// The tray's items that change something: the profiles and the notifications switch.
void TForm1::ShowTrayChangers() {
    const bool allowed = ChangesAllowed();
    if (profileMenu != nullptr) {
        profileMenu->Menu().menuAction()->setEnabled(allowed);
    }
    Notifications1->setEnabled(alarms != nullptr && allowed);
}

void TForm1::ShowReach() {
    if (closed) {
        return;
    }
    const TFaceReach reach = context.face.Reach();
    for (QWidget* panel : panels) {
        panel->setEnabled(reach != TFaceReach::Stopped);
    }
    if (reach != TFaceReach::Stopped) {
        ShowFreshSnapshot();
    }
    ShowLinkState(); // the caption, the tray icon, the mode lists and the open dialogs' saves
    ShowDialogButtons();
    ShowTrayChangers();
    if (reach == TFaceReach::ReadOnly) {
        TellReadOnlyReason();
    }
}

// Whatever changed while the service was away (or a new one that started with other settings) is
// shown as it stands now, as at a first start.
void TForm1::ShowFreshSnapshot() {
    refreshSeen = refreshSeen || context.face.RefreshDone();
    ShowNames();
    ShowHeartbeat(context.face.TakeSnapshot(), false);
}

// Once: a window that greys its changers without a word would look broken. The box comes after the
// window has shown the change, not inside the face's signal.
void TForm1::TellReadOnlyReason() {
    if (readOnlyTold) {
        return;
    }
    readOnlyTold = true;
    QTimer::singleShot(0, this, [this] {
        context.messages.ShowError(tr("Read-only"), QString::fromStdString(context.face.ReadOnlyReason()));
    });
}

// The mode lists and the sliders of Manual channels take changes whenever no full refresh is
// under way: while the device is away they hold what the user picks, and its return hands the
// modes and Manual powers back. During a refresh (at start, after a reset, at a return) they are
// disabled, since its answers would overwrite a change. The lists show the model's modes then.
void TForm1::ShowModeControls() {
    const bool done = context.face.RefreshDone() && ChangesAllowed();
    const std::array<int16_t, ChannelCount> modes = context.face.Overview().readings.modes;
    for (int c = 0; c < ChannelCount; ++c) {
        QComboBox& list = *channelRows[c].modeList;
        list.setEnabled(done);
        if (!done && modes[c] >= cmAuto && modes[c] <= cmCurve) {
            list.setCurrentIndex(modes[c]); // does not emit activated
        }
        channelRows[c].slider->setEnabled(done && list.currentIndex() == cmManual);
    }
}

// The list's "Curve" item can be picked only while the channel has a software curve.
void TForm1::ShowCurveItem(QComboBox& list, bool hasCurve) {
    auto* items = qobject_cast<QStandardItemModel*>(list.model());
    if (items != nullptr && items->item(cmCurve) != nullptr) {
        items->item(cmCurve)->setEnabled(hasCurve);
    }
}

} // namespace kovarin
