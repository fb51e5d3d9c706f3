// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MainWindow.h"
#include "core/InProcessFace.h"
#include "device/Protocol.h"
#include "history/History.h"
#include "history/HistoryWindow.h"
#include "settings/Autostart.h"
#include "settings/ProgramSettings.h"
#include "tests/support/ReadDevice.h"
#include "ui/LinkLabel.h"
#include "ui/PanelBox.h"
#include "ui/dialogs/AboutForm.h"
#include "ui/dialogs/ChannelDialog.h"
#include "ui/dialogs/EffectsForm.h"
#include "ui/dialogs/FanSetupForm.h"
#include "ui/dialogs/GeneralForm.h"
#include "ui/dialogs/SensorsForm.h"

#include "UiFakes.h"

#include <QComboBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegion>
#include <QSlider>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>

namespace kovarin::uitest {
namespace {

using Pairs = std::vector<TCommandPair>;

// Takes the 0-based channel: the four mode lists are ComboBox5 to ComboBox8, so channel index 2
// gives "ComboBox7".
QString ChannelName(int c) {
    return QString("ComboBox%1").arg(5 + c);
}

// Test names from the cases' own `name` fields.
template <class TCase> std::string CaseName(const ::testing::TestParamInfo<TCase>& info) {
    // GoogleTest builds the test's full name from this, so within one suite the names must be
    // unique and hold only letters, digits and underscores.
    return info.param.name;
}

// Runs a real TForm1 over an in-process face, a device model and a command queue that the test
// owns. Nothing in the fixture takes commands out of the queue, so Contents() is what has been
// sent since the last Clear(). Time does not pass by itself either: tests call Timer1Timer() and
// OnRefreshComplete() directly where the program would have the timer and the worker do it.
class MainWindowTest : public ::testing::Test {
protected:
    // The window can be built here because the members below, which it is made from, are
    // initialised before the constructor's body runs.
    MainWindowTest() { MakeWindow(TTrayPresence::Available); }

    // Replaces the window but nothing around it: the model, the queue, the settings and the count
    // of shutdown requests carry over. The old window is destroyed before the new one is built, so
    // two never live on the same context at once.
    void MakeWindow(TTrayPresence tray) {
        form.reset();
        form = std::make_unique<TForm1>(context, tray);
        QObject::connect(form.get(), &TForm1::shutdownRequested, [this] { ++shutdownRequests; });
    }

    // A control of the main window itself; the dialogs reuse some of the names.
    template <class T> T* Find(const QString& name) {
        // findChildren also descends into dialogs that belong to the window, and a name such as
        // "Button1" exists in both. A control inside a dialog has the dialog as its window(),
        // which is what tells the two apart. When nothing matches, the failure is recorded and
        // nullptr returned, so a caller that may meet a missing control has to check.
        for (T* candidate : form->findChildren<T*>(name)) {
            if (candidate->window() == form.get()) {
                return candidate;
            }
        }
        ADD_FAILURE() << "no control " << name.toStdString();
        return nullptr;
    }
    QComboBox* ModeList(int c) { return Find<QComboBox>(ChannelName(c)); }
    // The index is 0-based here and in the helpers below, while the numbers in the control names
    // are not: channel index 0 is TrackBar1.
    QSlider* Slider(int c) { return Find<QSlider>(QString("TrackBar%1").arg(1 + c)); }
    QLineEdit* ChannelNameBox(int c) { return Find<QLineEdit>(QString("Edit%1").arg(13 + c)); }
    QLineEdit* ActiveSensorBox(int c) { return Find<QLineEdit>(QString("Edit%1").arg(25 + c)); }
    QLineEdit* ChannelTempBox(int c) { return Find<QLineEdit>(QString("Edit%1").arg(17 + c)); }
    QLineEdit* SensorNameBox(int s) {
        // The sensor names sit in two runs of numbers, because Edit13 to Edit20 belong to the
        // channels: sensors 0 to 3 are Edit9 to Edit12, sensors 4 to 7 are Edit21 to Edit24.
        // Sensor index 5, for example, gives 21 + 5 - 4 = 22.
        return Find<QLineEdit>(QString("Edit%1").arg(s < 4 ? 9 + s : 21 + s - 4));
    }
    QLineEdit* SensorTempBox(int s) { return Find<QLineEdit>(QString("Edit%1").arg(1 + s)); }
    QTimer* Timer() { return form->findChild<QTimer*>("Timer1"); }
    QSystemTrayIcon* Tray() { return form->findChild<QSystemTrayIcon*>("TrayIcon1"); }

    // What QComboBox does when the user picks an item.
    void UserPicks(int c, TChannelMode mode) {
        // setCurrentIndex alone does not emit activated, which Qt keeps for a choice by the user,
        // so the signal is raised by hand. The index has to be set first, since a handler may read
        // it from the list.
        ModeList(c)->setCurrentIndex(mode);
        emit ModeList(c)->activated(mode);
    }

    bool CurveItemEnabled(int c) {
        // Uses the mode's value as the row in the list, so the order of the TChannelMode values
        // and the order of the items must stay the same. A list with another kind of model counts
        // as not enabled.
        const auto* items = qobject_cast<QStandardItemModel*>(ModeList(c)->model());
        return items != nullptr && items->item(cmCurve)->isEnabled();
    }

    // Writes to the model behind the window's back, so nothing is queued and no control moves
    // until the window is told to show something. The level and the manual power are always
    // written: leaving them out sets them to 0, it does not keep the earlier values.
    void SetChannel(int c, TChannelMode mode, int outputLevel = 0, int manualPower = 0) {
        TDeviceState::TLocked model(state);
        model->channels[c].mode = mode;
        model->channels[c].outputLevel = static_cast<int16_t>(outputLevel);
        model->channels[c].manualPower = static_cast<int16_t>(manualPower);
    }
    int Mode(int c) {
        TDeviceState::TLocked model(state);
        return model->channels[c].mode;
    }
    int ManualPower(int c) {
        TDeviceState::TLocked model(state);
        return model->channels[c].manualPower;
    }

    // The order of the members is the order of dependence: control needs state and queue, face
    // needs state, control and settings, and context needs face and the three fakes. The window
    // comes last and is therefore destroyed first, while all that it refers to is still there.
    TTempDir dir;
    test::TReadDeviceState state;
    TCommandQueue queue;
    TIniFile settings{dir.Path("kovarin-controller.INI")};
    TCountingBeeper beeper;
    TFakeUrlOpener urls;
    TFakeMessageSink messages;
    TDeviceControl control{state, queue};
    TInProcessFace face{TInProcessParts{state, control, settings}};
    TUiContext context{face, beeper, urls, messages};
    // Counts over every window the fixture has made, so a test that makes a second window has to
    // add to the earlier count.
    int shutdownRequests = 0;
    std::unique_ptr<TForm1> form;
};

// ---- Construction ---------------------------------------------------------------------------------

TEST_F(MainWindowTest, WindowIsFixedSizeWithMinimiseButNoMaximiseAndStartsHidden) {
    EXPECT_EQ(form->windowTitle(), "Velmor Kovarin Controller");
    // Equal minimum and maximum sizes are what make the window impossible to resize.
    EXPECT_EQ(form->minimumSize(), QSize(522, 278));
    EXPECT_EQ(form->maximumSize(), QSize(522, 278));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form->isVisible());
    // Every control lies inside the client area.
    for (QWidget* child : form->findChildren<QWidget*>()) {
        // Only direct, non-window children are compared. A window's geometry is in screen
        // coordinates, and a control inside a panel has its position relative to that panel, so
        // neither can be measured against the form's rectangle.
        if (!child->isWindow() && child->parentWidget() == form.get()) {
            EXPECT_TRUE(form->rect().contains(child->geometry())) << child->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowTest, ControlsStartAsDescribed) {
    // No refresh has completed at this point, so this is the state before the device's data
    // counts: controls that would change something are disabled, and a temperature reads "-"
    // instead of a number that could pass for a reading.
    for (int c = 0; c < ChannelCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(Slider(c)->isEnabled());
        EXPECT_EQ(Slider(c)->value(), 0);
        EXPECT_EQ(Slider(c)->minimum(), 0);
        EXPECT_EQ(Slider(c)->maximum(), 100);
        EXPECT_EQ(Slider(c)->tickPosition(), QSlider::NoTicks);
        EXPECT_TRUE(Slider(c)->focusPolicy() & Qt::TabFocus); // a Manual power is set without a mouse
        ASSERT_EQ(ModeList(c)->count(), 4);
        EXPECT_EQ(ModeList(c)->itemText(0), "Auto");
        EXPECT_EQ(ModeList(c)->itemText(1), "Manual");
        EXPECT_EQ(ModeList(c)->itemText(2), "Effect");
        EXPECT_EQ(ModeList(c)->itemText(3), "Curve");
        EXPECT_FALSE(CurveItemEnabled(c)) << "no channel has a software curve yet";
        EXPECT_EQ(ModeList(c)->currentIndex(), 0);
        EXPECT_FALSE(ModeList(c)->isEditable());
        EXPECT_FALSE(ModeList(c)->isEnabled()) << "usable once the device's modes have been read";
        for (QLineEdit* box : {ChannelNameBox(c), ActiveSensorBox(c), ChannelTempBox(c)}) {
            EXPECT_TRUE(box->isReadOnly());
            EXPECT_FALSE(box->focusPolicy() & Qt::TabFocus);
        }
        EXPECT_EQ(ChannelNameBox(c)->text(), "");
        EXPECT_EQ(ActiveSensorBox(c)->text(), "");
        EXPECT_EQ(ChannelTempBox(c)->text(), "-");
    }
    for (int s = 0; s < SensorCount; ++s) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(SensorNameBox(s)->isReadOnly());
        EXPECT_TRUE(SensorTempBox(s)->isReadOnly());
        EXPECT_EQ(SensorNameBox(s)->text(), "");
        EXPECT_EQ(SensorTempBox(s)->text(), "-");
    }
    // The numbers in the button names do not follow the captions: channels 1 to 4 are Button8,
    // Button13, Button14 and Button15, while Button1 opens the sensors. Later tests depend on this
    // mapping.
    const std::array<std::pair<const char*, const char*>, 8> buttons = {{{"Button8", "Channel &1"},
                                                                         {"Button13", "Channel &2"},
                                                                         {"Button14", "Channel &3"},
                                                                         {"Button15", "Channel &4"},
                                                                         {"Button1", "&Sensors"},
                                                                         {"Button3", "&Fans"},
                                                                         {"Button2", "&Effects"},
                                                                         {"Button4", "&General"}}};
    for (const auto& [name, text] : buttons) {
        QPushButton* button = Find<QPushButton>(name);
        EXPECT_EQ(button->text(), text);
        // These buttons lead to settings and wait for the first completed refresh. The About
        // button below is usable at once.
        EXPECT_FALSE(button->isEnabled()) << name;
    }
    QPushButton* about = Find<QPushButton>("BitBtn1");
    EXPECT_EQ(about->text(), "&About");
    EXPECT_TRUE(about->isEnabled());
    EXPECT_FALSE(about->focusPolicy() & Qt::TabFocus);

    ASSERT_NE(Timer(), nullptr);
    EXPECT_EQ(Timer()->interval(), 1000);
    // The interval is set but the timer stands still: OnRefreshComplete starts it, so no tick
    // comes before the device has been read.
    EXPECT_FALSE(Timer()->isActive());
}

TEST_F(MainWindowTest, HeaderLabelsReadAsOneLine) {
    const std::array<std::pair<const char*, const char*>, 4> texts = {{{"Label7", "Velmor"},
                                                                       {"Label9", " Kovarin Controller"},
                                                                       {"Label8", "by "},
                                                                       {"Label10", "Kelwarrow,"}}};
    int previousRight = 0;
    for (const auto& [name, text] : texts) {
        QLabel* label = Find<QLabel>(name);
        EXPECT_EQ(label->text(), text);
        // QRect::right() is the last column a label covers, so a label at x = 10 with a width of
        // 30 ends at 39 and its neighbour may begin at 40. Starting from 0 also keeps the first
        // label from beginning left of the window's edge.
        EXPECT_GE(label->x(), previousRight) << name;
        previousRight = label->geometry().right();
    }
    EXPECT_TRUE(Find<QLabel>("Label11")->text().startsWith("https://"));
}

TEST_F(MainWindowTest, TrayIconHasTooltipAndHistoryShowCloseMenu) {
    ASSERT_NE(Tray(), nullptr);
    EXPECT_EQ(Tray()->toolTip(), "Velmor Controller by QJ");
    EXPECT_FALSE(Tray()->icon().isNull());
    QMenu* menu = form->findChild<QMenu*>("PopupMenu1");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Tray()->contextMenu(), menu);
    // The items are checked by position, so an entry added to or moved within the menu has to be
    // followed here.
    ASSERT_EQ(menu->actions().size(), 5);
    EXPECT_EQ(menu->actions()[0]->objectName(), "History1");
    EXPECT_EQ(menu->actions()[0]->text(), "&History");
    EXPECT_EQ(menu->actions()[1]->objectName(), "Show1");
    EXPECT_EQ(menu->actions()[1]->text(), "&Show");
    EXPECT_EQ(menu->actions()[2]->objectName(), "StartOnLogin1");
    EXPECT_EQ(menu->actions()[2]->text(), "Start on &login");
    EXPECT_TRUE(menu->actions()[2]->isCheckable());
    EXPECT_EQ(menu->actions()[3]->objectName(), "Notifications1");
    EXPECT_EQ(menu->actions()[3]->text(), "&Notifications");
    EXPECT_TRUE(menu->actions()[3]->isCheckable());
    // Notifications start switched on, unlike "Start on login", whose tick depends on whether an
    // entry exists.
    EXPECT_TRUE(menu->actions()[3]->isChecked());
    EXPECT_EQ(menu->actions()[4]->objectName(), "Close1");
    EXPECT_EQ(menu->actions()[4]->text(), "&Close");
}

// ---- History --------------------------------------------------------------------------------------

TEST_F(MainWindowTest, TrayMenuHistoryOpensTheHistoryWindowWhileTheWindowIsHidden) {
    ASSERT_EQ(form->History().Window(), nullptr) << "no window until it is asked for";
    form->findChild<QAction*>("History1")->trigger();
    THistoryWindow* window = form->History().Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "History");
    EXPECT_FALSE(form->isVisible()) << "the main window stays in the tray";
}

class HistoryBoxTest : public MainWindowTest, public ::testing::WithParamInterface<const char*> {};

// Any temperature box: a sensor's (Edit1..Edit8) or a channel's active temperature (Edit17..Edit20).
TEST_P(HistoryBoxTest, DoubleClickOnATemperatureBoxOpensTheHistory) {
    QLineEdit* box = Find<QLineEdit>(GetParam());
    ASSERT_NE(box, nullptr);
    // The single click comes first and must leave the history without a window. Otherwise a window
    // found after the double click would not show which of the two opened it.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(form->History().Window(), nullptr) << "a single click does not";
    QTest::mouseDClick(box, Qt::LeftButton);
    ASSERT_NE(form->History().Window(), nullptr);
    EXPECT_TRUE(form->History().Window()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Boxes, HistoryBoxTest,
                         ::testing::Values("Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7",
                                           "Edit8", "Edit17", "Edit18", "Edit19", "Edit20"));

TEST_F(MainWindowTest, DoubleClickOnANameBoxDoesNotOpenTheHistory) {
    QTest::mouseDClick(SensorNameBox(0), Qt::LeftButton);
    QTest::mouseDClick(ChannelNameBox(0), Qt::LeftButton);
    EXPECT_EQ(form->History().Window(), nullptr);
}

// Each tick of the one-second timer, which runs from the first completed refresh, records the
// readings; nothing is recorded after the close.
TEST_F(MainWindowTest, EveryTickRecordsTheReadingsIntoTheHistory) {
    {
        TDeviceState::TLocked model(state);
        model->sensors[4].scaledTemp = 41.5f;
        model->channels[2].outputLevel = 66;
    }
    // Goes the program's way: the refresh completes first and the tick follows. The ring then has
    // to hold exactly one record, so the refresh itself adds none.
    form->OnRefreshComplete();
    form->Timer1Timer();
    // A reference into the window's own history. It stays good over the close below, because
    // close() hides the form and does not destroy it.
    const THistoryRing& ring = form->History().Ring();
    ASSERT_EQ(ring.Size(), 1u);
    EXPECT_FLOAT_EQ(ring.At(0).readings.temps[4], 41.5f);
    EXPECT_EQ(ring.At(0).readings.levels[2], 66);

    form->close();
    // A tick that arrives after the close, called directly because the timer itself has been
    // stopped by then. The ring keeps its one record.
    form->Timer1Timer();
    EXPECT_EQ(ring.Size(), 1u);
}

TEST_F(MainWindowTest, ShowNamesFillsNameBoxesFromTheSettings) {
    // Loading from a file that does not exist fills the model with default names. The boxes change
    // only when ShowNames copies them over, which is why both calls are needed.
    LoadSettings(state, settings); // no file: the default names
    form->ShowNames();
    EXPECT_EQ(ChannelNameBox(0)->text(), "Channel 1");
    EXPECT_EQ(ChannelNameBox(3)->text(), "Channel 4");
    EXPECT_EQ(SensorNameBox(0)->text(), "Sensor 1");
    EXPECT_EQ(SensorNameBox(3)->text(), "Sensor 4");
    EXPECT_EQ(SensorNameBox(4)->text(), "Sensor 5");
    EXPECT_EQ(SensorNameBox(7)->text(), "Sensor 8");
}

// ---- Mode lists -----------------------------------------------------------------------------------

struct TModeCase {
    const char* name;
    // The modes of all four channels before the pick. The mask that goes out covers every channel,
    // so the expected command depends on the others too.
    std::array<TChannelMode, ChannelCount> modes;
    int channel; // 0-based
    int manualPower;
    // Where the slider stands beforehand. This decides whether picking Manual moves it, and only a
    // move sends a power command.
    int sliderBefore;
    TChannelMode pick;
    // The expected commands in sending order, each as command and argument.
    Pairs queued;
    bool sliderEnabled;
    int sliderAfter;
};

class ModeListTest : public MainWindowTest, public ::testing::WithParamInterface<TModeCase> {};

TEST_P(ModeListTest, PickSetsModeQueuesMaskAndMovesSlider) {
    const TModeCase& test = GetParam();
    for (int c = 0; c < ChannelCount; ++c) {
        SetChannel(c, test.modes[c]);
    }
    {
        TDeviceState::TLocked model(state);
        model->channels[test.channel].manualPower = static_cast<int16_t>(test.manualPower);
    }
    // Gives the row the look it would have in its starting mode, so that the enabled state checked
    // at the end comes from the pick.
    Slider(test.channel)->setEnabled(test.modes[test.channel] == cmManual);
    Slider(test.channel)->setValue(test.sliderBefore);
    // Has to follow the slider's move. In "AutoForChannel1" the channel is still Manual when its
    // slider goes to 50, which queues a power command that does not belong to the pick.
    queue.Clear();

    UserPicks(test.channel, test.pick);

    EXPECT_EQ(Mode(test.channel), test.pick);
    EXPECT_EQ(queue.Contents(), test.queued);
    EXPECT_EQ(Slider(test.channel)->isEnabled(), test.sliderEnabled);
    EXPECT_EQ(Slider(test.channel)->value(), test.sliderAfter);
}

// Command 22 carries one bit for each channel that is not Auto: 1, 2, 4 and 8 for channels 1 to 4.
// Effect and Manual set the same bit. Commands 17 to 20 carry the power of channels 1 to 4.
// "ManualClamped" thus gives 4 for channel 3 plus 8 for the Effect channel, so {22, 12}, and then
// the power 130 limited to 100 as {19, 100}. The same rows also drive the script tests below.
const TModeCase ModeCases[] = {
    // Channels 1 and 3 Manual: Effect for channel 4 gives mask 1 + 4 + 8 and no power command.
    TModeCase{
        "EffectForChannel4", {cmManual, cmAuto, cmManual, cmAuto}, 3, 0, 30, cmEffect, {{22, 13}}, false, 0},
    // Auto: slider disabled, position kept until the next reading.
    TModeCase{"AutoForChannel1", {cmManual, cmAuto, cmAuto, cmAuto}, 0, 0, 50, cmAuto, {{22, 0}}, false, 50},
    // Manual moves the slider to manualPower, which sends the power after the mask.
    TModeCase{"ManualFromZero",
              {cmAuto, cmAuto, cmAuto, cmAuto},
              1,
              40,
              0,
              cmManual,
              {{22, 2}, {18, 40}},
              true,
              40},
    // The slider already stands at manualPower: no move, no power command.
    TModeCase{
        "ManualAlreadyThere", {cmAuto, cmAuto, cmAuto, cmAuto}, 1, 40, 40, cmManual, {{22, 2}}, true, 40},
    // A manualPower outside the range goes out clamped.
    TModeCase{"ManualClamped",
              {cmAuto, cmAuto, cmAuto, cmEffect},
              2,
              130,
              0,
              cmManual,
              {{22, 12}, {19, 100}},
              true,
              100}};

INSTANTIATE_TEST_SUITE_P(Cases, ModeListTest, ::testing::ValuesIn(ModeCases), CaseName<TModeCase>);

// What a row shows after the next tick, and what was queued.
struct TRowState {
    int listItem;
    bool sliderEnabled;
    int sliderPosition;
    Pairs queued;
    // Compares the whole row at once. As the queue is one of the members, two rows are equal only
    // if they sent the same commands in the same order.
    bool operator==(const TRowState&) const = default;
};

class ScriptModeTest : public MainWindowTest, public ::testing::WithParamInterface<TModeCase> {
protected:
    // A fresh window over the case's channels; channel levels at 25 so that Auto shows a move.
    void Prepare(const TModeCase& test) {
        // The test prepares twice, once for the user's pick and once for the script's. A new
        // window for each keeps the first run's list item and slider position from making the
        // second run pass.
        MakeWindow(TTrayPresence::Available);
        for (int c = 0; c < ChannelCount; ++c) {
            // The level of 25 differs from the case's starting positions. In "AutoForChannel1" the
            // slider stands at 50 and the tick has to bring it to 25, so a tick that skipped the
            // row would show.
            SetChannel(c, test.modes[c], 25);
        }
        {
            TDeviceState::TLocked model(state);
            model->channels[test.channel].manualPower = static_cast<int16_t>(test.manualPower);
        }
        Slider(test.channel)->setEnabled(test.modes[test.channel] == cmManual);
        Slider(test.channel)->setValue(test.sliderBefore);
        {
            TDeviceState::TLocked model(state); // where the control stands, also for the second window
            // A script's SetMode works through the model and the queue and has no slider to look
            // at. The case "ManualAlreadyThere" needs this value: with 40 already shown, only the
            // mask may go out.
            model->channels[test.channel].shownPower = static_cast<int16_t>(test.sliderBefore);
        }
        // Last step, after the slider's move above, which queues a power command when the channel
        // starts as Manual.
        queue.Clear();
    }
    TRowState Row(int c) {
        return {ModeList(c)->currentIndex(), Slider(c)->isEnabled(), Slider(c)->value(), queue.Contents()};
    }
};

// A script's SetMode goes through the same operation as the mode list; at the next tick the row
// shows exactly what the user's own pick shows after that tick, and the tick sends nothing more.
TEST_P(ScriptModeTest, ShowsAtTheNextTickAsTheUsersOwnPick) {
    const TModeCase& test = GetParam();
    Prepare(test);
    UserPicks(test.channel, test.pick);
    form->Timer1Timer();
    // Taken as a copy, since the second Prepare replaces the window and empties the queue.
    const TRowState byUser = Row(test.channel);

    Prepare(test);
    const int shownBefore = ModeList(test.channel)->currentIndex();
    ASSERT_TRUE(control.SetMode(test.channel, test.pick));
    // SetMode has changed the model by now, but the window reads the model at a tick. The list
    // therefore still stands on its old item.
    EXPECT_EQ(ModeList(test.channel)->currentIndex(), shownBefore) << "not before the tick";
    form->Timer1Timer();
    EXPECT_EQ(Row(test.channel), byUser);
    // Compares with the case's own commands as well, so that two runs that were wrong in the same
    // way would not pass. It also shows that the tick added nothing of its own.
    EXPECT_EQ(queue.Contents(), test.queued);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptModeTest, ::testing::ValuesIn(ModeCases), CaseName<TModeCase>);

// "Curve" becomes selectable at the tick after the channel got a software curve; picking it makes
// the channel manual to the device and leaves its power control to the curve.
TEST_F(MainWindowTest, CurveCanBePickedOnceTheChannelHasASoftwareCurve) {
    // Channel 1 is Manual so that the mask further down has two bits to show: 1 for this channel
    // and 2 for the one on its curve, together 3. A curve channel counts in the mask just as a
    // Manual one does.
    SetChannel(0, cmManual);
    SetChannel(1, cmManual, 40, 40);
    ASSERT_TRUE(control.SetCurve(1, true, CurveFailsafeAuto));
    EXPECT_FALSE(CurveItemEnabled(1)) << "not before the tick";
    form->Timer1Timer();
    EXPECT_TRUE(CurveItemEnabled(1));
    EXPECT_FALSE(CurveItemEnabled(0));
    queue.Clear();

    UserPicks(1, cmCurve);
    EXPECT_EQ(Mode(1), cmCurve);
    EXPECT_EQ(queue.Contents(), (Pairs{{22, 3}}));
    // With the curve in charge of the power, a slider the user could move would work against it.
    EXPECT_FALSE(Slider(1)->isEnabled());

    // Picked while the curve is gone (from a script, between two ticks): the list goes back.
    ASSERT_TRUE(control.SetCurve(1, false, CurveFailsafeAuto));
    queue.Clear();
    UserPicks(1, cmCurve);
    // After the refused pick the model and the list must agree again. A list left on "Curve" would
    // show a mode that the channel does not have.
    EXPECT_EQ(Mode(1), cmManual);
    EXPECT_EQ(ModeList(1)->currentIndex(), cmManual);
}

TEST_F(MainWindowTest, ScriptPowerShowsAtTheNextTickAsTheUsersOwnMove) {
    SetChannel(2, cmManual, 30, 30);
    // The channel is Manual already. The pick is there to enable the slider and bring it to 30, so
    // that 60 is a real move afterwards, and the commands it queues are cleared.
    UserPicks(2, cmManual);
    queue.Clear();
    Slider(2)->setValue(60); // as a drag ends there
    form->Timer1Timer();
    const Pairs byUser = queue.Contents();

    // The model keeps what the user's run left in it, so the second run needs both a new window
    // and the channel set back to 30.
    MakeWindow(TTrayPresence::Available);
    SetChannel(2, cmManual, 30, 30);
    UserPicks(2, cmManual);
    queue.Clear();
    ASSERT_TRUE(control.SetManualPower(2, 60));
    form->Timer1Timer();
    EXPECT_EQ(Slider(2)->value(), 60);
    EXPECT_TRUE(Slider(2)->isEnabled());
    EXPECT_EQ(queue.Contents(), byUser);
    // Pins the commands themselves. Without this line, two runs that both sent nothing would count
    // as equal.
    EXPECT_EQ(byUser, (Pairs{{19, 60}}));
}

TEST_F(MainWindowTest, ProgrammaticSelectionRunsNoHandler) {
    for (int c = 0; c < ChannelCount; ++c) {
        // Changing the index from code emits no activated signal. The window can therefore set a
        // list from the model without the change coming back as if the user had picked it.
        ModeList(c)->setCurrentIndex(cmManual);
    }
    EXPECT_TRUE(queue.Contents().empty());
    for (int c = 0; c < ChannelCount; ++c) {
        EXPECT_EQ(Mode(c), cmAuto);
    }
}

TEST_F(MainWindowTest, KeyboardPickInTheListRunsTheHandler) {
    // Enables the lists first: a disabled widget does not act on a key press.
    form->OnRefreshComplete();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(ModeList(1), &down);
    EXPECT_EQ(ModeList(1)->currentIndex(), cmManual);
    EXPECT_EQ(Mode(1), cmManual);
    ASSERT_FALSE(queue.Contents().empty());
    // Only the first command is checked. A power command may follow it, depending on whether the
    // slider has to move to the channel's manual power.
    EXPECT_EQ(queue.Contents().front(), (TCommandPair{22, 2}));
}

// ---- Sliders --------------------------------------------------------------------------------------

TEST_F(MainWindowTest, ManualSliderSendsPowerOfItsChannelAndDraggingReplacesIt) {
    for (int c = 0; c < ChannelCount; ++c) {
        SCOPED_TRACE(c);
        queue.Clear();
        SetChannel(c, cmManual);
        Slider(c)->setEnabled(true);
        Slider(c)->setValue(35);
        Slider(c)->setValue(36);
        // One command is left although the slider moved twice: the new power replaces the one
        // still waiting, so a drag does not fill the queue with positions long passed. The command
        // number is 17 plus the 0-based channel, so channel index 2 sends 19.
        EXPECT_EQ(queue.Contents(), (Pairs{{static_cast<int16_t>(17 + c), 36}}));
        EXPECT_EQ(ManualPower(c), 36);
    }
}

TEST_F(MainWindowTest, SliderOfAutoOrEffectChannelSendsNothing) {
    for (TChannelMode mode : {cmAuto, cmEffect}) {
        SCOPED_TRACE(mode);
        SetChannel(2, mode, 0, 10);
        Slider(2)->setEnabled(true); // as after a reset's refresh turned a Manual channel to Auto
        // Moves relative to where the slider stands, because a slider set to its present value
        // emits nothing and the test would pass without a move. The first round goes from 0 to 20,
        // the second from 20 to 40.
        Slider(2)->setValue(Slider(2)->value() + 20);
        EXPECT_TRUE(queue.Contents().empty());
        // The stored manual power keeps its 10. It is what the slider returns to when the user
        // next picks Manual, so a move in another mode must not overwrite it.
        EXPECT_EQ(ManualPower(2), 10);
    }
}

// ---- ShowChannelSetup ------------------------------------------------------------------------------

struct TSavedModeCase {
    const char* name;
    // What the device says about the channel. In the mask, Effect and Manual are the same bit, so
    // the device cannot report that a channel was on Effect, and the saved mode has to supply it.
    TChannelMode reported;
    int saved;
    TChannelMode shown;
};

class SavedModeTest : public MainWindowTest, public ::testing::WithParamInterface<TSavedModeCase> {};

TEST_P(SavedModeTest, SavedEffectIsRestoredOnlyOverManual) {
    const TSavedModeCase& test = GetParam();
    // The level of 0 matches the new window's slider. A Manual row therefore has nothing to move,
    // and the queue stays empty for that reason too.
    SetChannel(2, test.reported, 0);
    {
        TDeviceState::TLocked model(state);
        model->savedMode[2] = test.saved;
    }
    form->ShowChannelSetup();
    // The model is checked as well as the list: the restored Effect has to become the channel's
    // mode and not merely be displayed. An Auto report wins over a saved Effect, since the device
    // plainly holds the channel as Auto.
    EXPECT_EQ(Mode(2), test.shown);
    EXPECT_EQ(ModeList(2)->currentIndex(), test.shown);
    EXPECT_TRUE(queue.Contents().empty()) << "the device already holds the channel as it is";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedModeTest,
    ::testing::Values(TSavedModeCase{"ManualWithSavedEffect", cmManual, cmEffect, cmEffect},
                      TSavedModeCase{"AutoWithSavedEffect", cmAuto, cmEffect, cmAuto},
                      TSavedModeCase{"ManualWithSavedManual", cmManual, cmManual, cmManual},
                      TSavedModeCase{"ManualWithSavedAuto", cmManual, cmAuto, cmManual}),
    CaseName<TSavedModeCase>);

// The mode lists and sliders are greyed while a full refresh is under way, whose answers would
// overwrite a pick; while the device is away they stay usable and hold the pick for its return.
TEST_F(MainWindowTest, ModeListsWaitForTheRefreshAndHoldWhileTheDeviceIsAway) {
    SetChannel(1, cmManual, 0, 30);
    // Puts the window through one combination of refresh stage and link state. The model is
    // written in an inner scope so that its lock is released before ShowLinkState looks at it.
    const auto stage = [&](TRefreshStage s, TLinkState link) {
        {
            TDeviceState::TLocked model(state);
            model->refreshStage = s;
            model->linkState = link;
        }
        form->ShowLinkState();
    };
    stage(TRefreshStage::Read, TLinkState::Connected);
    form->OnRefreshComplete();
    for (int c = 0; c < ChannelCount; ++c) {
        EXPECT_TRUE(ModeList(c)->isEnabled()) << c;
        // Channel index 1 is the only Manual one, so its slider alone is open. Being enabled after
        // a refresh depends on the channel's mode, not on the refresh alone.
        EXPECT_EQ(Slider(c)->isEnabled(), c == 1) << c;
    }

    stage(TRefreshStage::Reading, TLinkState::Connected); // a reset's refresh, say
    for (int c = 0; c < ChannelCount; ++c) {
        EXPECT_FALSE(ModeList(c)->isEnabled()) << c;
        EXPECT_FALSE(Slider(c)->isEnabled()) << c;
    }
    queue.Clear();
    // The signal is raised on a disabled list on purpose. The handler has to refuse by itself,
    // leave the mode alone and put the list back to Auto, because greying cannot recall an event
    // already under way.
    UserPicks(0, cmManual); // a pick that raced the greying
    EXPECT_EQ(Mode(0), cmAuto);
    EXPECT_EQ(ModeList(0)->currentIndex(), cmAuto);
    EXPECT_TRUE(queue.Contents().empty());

    stage(TRefreshStage::Done, TLinkState::Lost);
    EXPECT_TRUE(ModeList(0)->isEnabled());
    EXPECT_TRUE(Slider(1)->isEnabled());
    // A lost link does not refuse a pick as a running refresh does: no answers are coming in that
    // could overwrite it, so it goes into the model and waits.
    UserPicks(0, cmManual);
    EXPECT_EQ(Mode(0), cmManual) << "held for the device's return";
}

TEST_F(MainWindowTest, SavedEffectComesBackAfterTheUserChoseManual) {
    SetChannel(0, cmManual, 0);
    // The temporary lock lives until the end of this statement, so it is gone before the next line
    // makes the window read the model.
    TDeviceState::TLocked(state)->savedMode[0] = cmEffect;
    form->ShowChannelSetup();
    UserPicks(0, cmManual);
    EXPECT_EQ(Mode(0), cmManual);
    // The user's pick changed the channel's mode but not its saved mode. The next set-up again
    // finds Manual with a saved Effect and restores the Effect.
    form->ShowChannelSetup(); // what the channel dialog's save does
    EXPECT_EQ(Mode(0), cmEffect);
    EXPECT_EQ(ModeList(0)->currentText(), "Effect");
}

TEST_F(MainWindowTest, ActiveSensorBoxShowsNameOfSteeringSensorOrNothing) {
    {
        TDeviceState::TLocked model(state);
        for (int s = 0; s < SensorCount; ++s) {
            model->sensors[s].name.Set("Probe " + std::to_string(s + 1));
        }
        // A channel's sensor index counts from 1, and 0 means no sensor. Index 3 therefore stands
        // for sensors[2], which was named "Probe 3" above.
        const std::array<int16_t, ChannelCount> sensorIndex = {0, 3, 8, 1};
        for (int c = 0; c < ChannelCount; ++c) {
            model->channels[c].sensorIndex = sensorIndex[c];
        }
    }
    // Old text in the box shows that a channel without a sensor has its box cleared and not just
    // skipped.
    ActiveSensorBox(0)->setText("stale");
    form->ShowChannelSetup();
    EXPECT_EQ(ActiveSensorBox(0)->text(), "");
    EXPECT_EQ(ActiveSensorBox(1)->text(), "Probe 3");
    EXPECT_EQ(ActiveSensorBox(2)->text(), "Probe 8");
    EXPECT_EQ(ActiveSensorBox(3)->text(), "Probe 1");
}

struct TManualLevelCase {
    const char* name;
    int outputLevel;
    int sliderBefore;
    int sliderAfter;
    Pairs queued;
};

class ManualLevelTest : public MainWindowTest, public ::testing::WithParamInterface<TManualLevelCase> {};

TEST_P(ManualLevelTest, ManualSliderTakesTheDeviceLevelAndSendsItWhenItMoves) {
    const TManualLevelCase& test = GetParam();
    // The order matters: the slider is placed while the channel is still Auto. Once it is Manual,
    // the same move would queue a power command and overwrite the 5 that serves as the marker.
    Slider(1)->setValue(test.sliderBefore); // still Auto: sends nothing
    SetChannel(1, cmManual, test.outputLevel, 5);
    form->ShowChannelSetup();
    EXPECT_TRUE(Slider(1)->isEnabled());
    EXPECT_EQ(Slider(1)->value(), test.sliderAfter);
    EXPECT_EQ(queue.Contents(), test.queued);
    // The manual power of 5 differs from every level in the cases, so it tells whether a power was
    // stored. "AlreadyThere" makes no move and keeps 5. "MovesClamped" limits 120 to 100, moves
    // the slider there and stores 100, the same value that it sends.
    EXPECT_EQ(ManualPower(1), test.queued.empty() ? 5 : test.sliderAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManualLevelTest,
    ::testing::Values(TManualLevelCase{"Moves", 70, 0, 70, {{18, 70}}},
                      TManualLevelCase{"MovesClamped", 120, 0, 100, {{18, 100}}}, // clamped value is sent
                      TManualLevelCase{"AlreadyThere", 70, 70, 70, {}}),          // no move, no command
    CaseName<TManualLevelCase>);

TEST_F(MainWindowTest, ShowChannelSetupLeavesAutoAndEffectSlidersAlone) {
    // The set-up moves Manual sliders only. The level of 80 given to both channels below must not
    // show, and neither slider's enabled state changes. Following the level of an Auto channel is
    // the work of ShowReadings.
    Slider(0)->setEnabled(true); // a formerly Manual channel now reported as Auto
    Slider(0)->setValue(33);
    SetChannel(0, cmAuto, 80);
    SetChannel(1, cmEffect, 80);
    Slider(1)->setValue(12);
    form->ShowChannelSetup();
    EXPECT_TRUE(Slider(0)->isEnabled());
    EXPECT_EQ(Slider(0)->value(), 33);
    EXPECT_FALSE(Slider(1)->isEnabled());
    EXPECT_EQ(Slider(1)->value(), 12);
}

// ---- ShowReadings ---------------------------------------------------------------------------------

TEST_F(MainWindowTest, ShowReadingsFormatsTemperaturesWithOneDecimal) {
    // The values end in .0 or .5, which a float holds exactly, so no rounding enters the
    // comparison. The zero is here to show that a reading of 0 appears as "0.0" and not as the "-"
    // of a box without a reading.
    const std::array<float, SensorCount> sensorTemps = {23.5f, 0.0f, -3.5f, 41.0f, 99.5f, 7.0f, 12.5f, 60.0f};
    const std::array<float, ChannelCount> channelTemps = {30.5f, 0.0f, 45.0f, 18.5f};
    {
        TDeviceState::TLocked model(state);
        for (int s = 0; s < SensorCount; ++s) {
            model->sensors[s].scaledTemp = sensorTemps[s];
        }
        for (int c = 0; c < ChannelCount; ++c) {
            model->channels[c].relevantTemp = channelTemps[c];
        }
    }
    form->ShowReadings();
    const std::array<const char*, SensorCount> sensorTexts = {"23.5", "0.0", "-3.5", "41.0",
                                                              "99.5", "7.0", "12.5", "60.0"};
    for (int s = 0; s < SensorCount; ++s) {
        EXPECT_EQ(SensorTempBox(s)->text(), sensorTexts[s]) << s;
    }
    const std::array<const char*, ChannelCount> channelTexts = {"30.5", "0.0", "45.0", "18.5"};
    for (int c = 0; c < ChannelCount; ++c) {
        EXPECT_EQ(ChannelTempBox(c)->text(), channelTexts[c]) << c;
    }
}

TEST_F(MainWindowTest, ShowReadingsMovesOnlyAutoSlidersClampedToTheRange) {
    SetChannel(0, cmAuto, 120);
    SetChannel(1, cmAuto, -7);
    SetChannel(2, cmManual, 80);
    SetChannel(3, cmEffect, 80);
    // Starting at 50 makes the lower limit visible: -7 has to bring the slider to 0, where a new
    // slider would stand anyway.
    Slider(1)->setValue(50);
    form->ShowReadings();
    EXPECT_EQ(Slider(0)->value(), 100);
    EXPECT_EQ(Slider(1)->value(), 0);
    EXPECT_EQ(Slider(2)->value(), 0);
    EXPECT_EQ(Slider(3)->value(), 0);
    // The window moved two sliders by itself and sent nothing. Only a Manual channel's slider
    // turns a move into a command, so following an Auto channel does not feed its level back to
    // the device.
    EXPECT_TRUE(queue.Contents().empty());
}

TEST_F(MainWindowTest, ShowingTheWindowRefreshesTheReadings) {
    {
        TDeviceState::TLocked model(state);
        model->sensors[0].scaledTemp = 23.5f;
    }
    form->show();
    // The reading is there without any tick, so a window brought up from the tray does not show
    // old values for up to a second.
    EXPECT_EQ(SensorTempBox(0)->text(), "23.5");
}

// ---- OnRefreshComplete and the timer --------------------------------------------------------------

TEST_F(MainWindowTest, RefreshCompleteEnablesButtonsAndStartsTimerOnce) {
    SetChannel(0, cmManual, 0);
    TDeviceState::TLocked(state)->savedMode[0] = cmEffect;
    // An hour-long precise interval: no tick can come between the two calls, and a restart would
    // show as a remaining time back at the full hour (a coarse timer would round it away).
    constexpr int Hour = 3600 * 1000;
    Timer()->setTimerType(Qt::PreciseTimer);
    Timer()->setInterval(Hour);
    form->OnRefreshComplete();
    for (const char* name :
         {"Button1", "Button2", "Button3", "Button4", "Button8", "Button13", "Button14", "Button15"}) {
        EXPECT_TRUE(Find<QPushButton>(name)->isEnabled()) << name;
    }
    EXPECT_EQ(ModeList(0)->currentText(), "Effect"); // the channel set-up was shown
    ASSERT_TRUE(Timer()->isActive());
    // Waits until more than 100 ms of the hour have passed, which leaves less than 3,599,900 ms. A
    // restart would put the remaining time back to about 3,600,000, clearly above the limit that
    // the last check uses.
    ASSERT_TRUE(WaitUntil([&] { return Timer()->remainingTime() < Hour - 100; }));

    form->OnRefreshComplete(); // a hardware reset's refresh
    EXPECT_TRUE(Timer()->isActive());
    EXPECT_LT(Timer()->remainingTime(), Hour - 100) << "the running timer was restarted";
}

struct TFirstTickCase {
    const char* name;
    TTrayPresence tray;
    bool loadHidden;
    bool shown;
};

class FirstTickTest : public MainWindowTest, public ::testing::WithParamInterface<TFirstTickCase> {};

TEST_P(FirstTickTest, FirstTickShowsTheWindowUnlessLoadHiddenWithATray) {
    const TFirstTickCase& test = GetParam();
    MakeWindow(test.tray);
    {
        TDeviceState::TLocked model(state);
        model->loadHidden = test.loadHidden;
        model->sensors[4].scaledTemp = 19.5f;
    }
    // The timer's handler is called directly, so this is the first tick although no refresh has
    // started the timer.
    form->Timer1Timer();
    // "Load hidden" counts only with a tray. Without one, a hidden window would leave the user no
    // way to reach the program, so the last case shows it in spite of the setting.
    EXPECT_EQ(form->isVisible(), test.shown);
    EXPECT_EQ(SensorTempBox(4)->text(), "19.5") << "the readings refresh while hidden too";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstTickTest,
    ::testing::Values(TFirstTickCase{"TrayShown", TTrayPresence::Available, false, true},
                      TFirstTickCase{"TrayLoadHidden", TTrayPresence::Available, true, false},
                      TFirstTickCase{"NoTrayShown", TTrayPresence::Unavailable, false, true},
                      TFirstTickCase{"NoTrayLoadHiddenShownAnyway", TTrayPresence::Unavailable, true, true}),
    CaseName<TFirstTickCase>);

// A tick touches only the boxes whose reading changed. Setting the same text again would repaint
// the box and its panel every second, and would throw away what the user has selected in it.
TEST_F(MainWindowTest, TickLeavesUnchangedBoxesAsTheyAre) {
    {
        TDeviceState::TLocked model(state);
        model->sensors[0].scaledTemp = 23.5f;
        model->sensors[1].scaledTemp = 30.0f;
    }
    form->Timer1Timer();
    // The selection serves as a marker: setText on a line edit drops it, even if the text is the
    // same. A selection that survives the tick shows that the box was not written to.
    SensorTempBox(0)->selectAll();
    SensorTempBox(1)->selectAll();
    {
        TDeviceState::TLocked model(state);
        model->sensors[1].scaledTemp = 30.5f;
    }
    form->Timer1Timer();
    EXPECT_EQ(SensorTempBox(0)->selectedText(), "23.5") << "an unchanged box keeps the selection";
    EXPECT_EQ(SensorTempBox(1)->text(), "30.5");
    // The changed box has lost its selection, which confirms that the marker works and that the
    // other box kept its own because it was left alone.
    EXPECT_EQ(SensorTempBox(1)->selectedText(), "");
}

// The panels repaint their frame in bands of a few lines, and fill what lies wholly inside the frame
// with the frame's colour; they look exactly like group boxes, whole and in part, at either pixel
// ratio.
QImage RenderedPart(QWidget& box, const QRegion& part, qreal pixelRatio) {
    // The image has the size in device pixels, so 330 x 108 at a ratio of 2 gives 660 x 216. With
    // the ratio set on the image, the painter still works in the widget's own units.
    QImage image((QSizeF(box.size()) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    // Pixels that the box does not paint stay white, so an area left out by mistake differs from
    // the reference. The caller relies on this too when it checks that something was drawn.
    image.fill(Qt::white);
    // render() puts the top left corner of the region at the given offset. Passing the region's
    // own corner keeps every part where it lies in the box, so images of different parts are
    // comparable with the whole. Leaving out DrawWindowBackground keeps the white fill visible
    // where the box paints nothing.
    box.render(&image, part.boundingRect().topLeft(), part, QWidget::DrawChildren);
    return image;
}

// Small cells with gaps between them all over the box, so that each stays a rectangle of its own:
// some lie inside the frame, some across it, some outside.
QRegion Cells(const QSize& size) {
    // Cells of 18 x 10 on a grid of 20 x 12 leave gaps of 2, which keeps the region from merging
    // neighbours into larger rectangles. A box of 330 x 108 gets 17 columns and 9 rows, so 153
    // cells, with the last column running past the right edge.
    QRegion cells;
    for (int y = 0; y < size.height(); y += 12) {
        for (int x = 0; x < size.width(); x += 20) {
            cells += QRect(x, y, 18, 10);
        }
    }
    return cells;
}

TEST_F(MainWindowTest, PanelsLookLikeGroupBoxes) {
    // Both boxes are children of the same host, so that they take their palette and font from the
    // same place and differ only in how they paint.
    QWidget host;
    TPanelBox panel(&host);
    QGroupBox reference(&host);
    for (const QSize size : {QSize(330, 108), QSize(506, 130)}) {
        panel.resize(size);
        reference.resize(size);
        EXPECT_EQ(panel.grab().toImage(), reference.grab().toImage()) << size.width() << "x" << size.height();
        // Three boxes of a column of readings, as a tick repaints them.
        const int x = size.width() - 60;
        const QRegion readings = QRegion(x, 20, 44, 20) + QRegion(x, 45, 44, 20) + QRegion(x, 95, 44, 20);
        for (const QRegion& part : {readings, Cells(size)}) {
            for (const qreal pixelRatio : {1.0, 2.0}) {
                const QImage expected = RenderedPart(reference, part, pixelRatio);
                // Guards against an empty comparison: if the reference drew nothing here, two
                // white images would agree. The point lies in the first reading box and also in
                // one of the cells, so it suits both regions. It is scaled because pixel() counts
                // device pixels.
                EXPECT_NE(expected.pixel(QPoint(x + 1, 21) * pixelRatio), qRgb(255, 255, 255))
                    << "the frame's inside is drawn there";
                EXPECT_EQ(RenderedPart(panel, part, pixelRatio), expected)
                    << size.width() << "x" << size.height() << " at " << pixelRatio << ", "
                    << part.rectCount() << " rectangles";
            }
        }
    }
    int panels = 0;
    for (QGroupBox* box : form->findChildren<QGroupBox*>()) {
        // The condition is the whole && expression, so a box adds 1 only if it is a TPanelBox and
        // also belongs to the main window itself.
        panels += dynamic_cast<TPanelBox*>(box) != nullptr && box->window() == form.get() ? 1 : 0;
    }
    EXPECT_EQ(panels, 3) << "channels, sensors and buttons";
}

// Counts the group boxes that the style draws.
class TCountingStyle final : public QProxyStyle {
public:
    // A named base style keeps the counts independent of the desktop the tests run on. The proxy
    // takes ownership of the style it is given.
    TCountingStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        groupBoxes += control == CC_GroupBox ? 1 : 0;
        // The call is passed on, because the panel learns its inside colour from what the style
        // really draws.
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    // Mutable because drawComplexControl is const and still has to count.
    mutable int groupBoxes = 0;
};

// The readings' repaint leaves the style alone once the panel knows its colour inside; a part
// across the frame still has the frame drawn, in bands.
TEST_F(MainWindowTest, PanelRepaintInsideTheFrameAsksTheStyleNothing) {
    // Declared before the panel so that it is destroyed after it: setStyle does not take
    // ownership, and the panel uses the style until its end.
    TCountingStyle style;
    TPanelBox panel;
    panel.setStyle(&style);
    panel.resize(330, 108);
    // The first full repaint is where the panel gets to know the colour inside its frame. What it
    // asks of the style for that is left out of the count by the reset below.
    RenderedPart(panel, QRect(0, 0, 330, 108), 1.0);

    style.groupBoxes = 0;
    RenderedPart(panel, QRegion(270, 20, 44, 20) + QRegion(270, 45, 44, 20), 1.0);
    EXPECT_EQ(style.groupBoxes, 0);
    RenderedPart(panel, QRect(0, 0, 44, 20), 1.0);
    EXPECT_EQ(style.groupBoxes, 1);
    RenderedPart(panel, QRect(0, 0, 44, 108), 1.0);
    // The count goes on from the 1 above. The 108 lines split into bands of 48, 48 and 12, which
    // makes three more draws and 4 in all.
    EXPECT_EQ(style.groupBoxes, 4) << "108 lines in bands of 48";
}

// Whatever else happens once a second rides on the tick, which says when it is done; a closed
// window ticks no more.
TEST_F(MainWindowTest, EveryTickIsAnnouncedUntilTheClose) {
    int ticks = 0;
    QObject::connect(form.get(), &TForm1::ticked, [&ticks] { ++ticks; });
    form->Timer1Timer();
    form->Timer1Timer();
    EXPECT_EQ(ticks, 2);
    form->close();
    form->Timer1Timer();
    EXPECT_EQ(ticks, 2);
}

TEST_F(MainWindowTest, TimerQueuesNothingWhileNoDialogIsOpen) {
    // The live requests for temperatures and speeds belong to open dialogs, so a window left alone
    // puts no load on the link through its ticks.
    form->Timer1Timer();
    form->Timer1Timer();
    EXPECT_TRUE(queue.Contents().empty());
}

// ---- Tray and minimising ---------------------------------------------------------------------------

TEST_F(MainWindowTest, MinimisingHidesIntoTheTrayAndTheTimerLeavesItThere) {
    // The first tick shows the window. Later ticks must not do so again, or a window put into the
    // tray would return a second later, which the tick after the minimising checks.
    form->Timer1Timer();
    ASSERT_TRUE(form->isVisible());
    form->showMinimized();
    // Hiding is not finished when showMinimized() returns, so the test lets events run until the
    // window is gone.
    ASSERT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
    form->Timer1Timer();
    EXPECT_FALSE(form->isVisible());

    emit Tray()->activated(QSystemTrayIcon::Context); // right click only opens the menu
    EXPECT_FALSE(form->isVisible());
    emit Tray()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(form->isVisible());
    // Visible is not enough: the window went away minimised and must come back as a normal window.
    EXPECT_FALSE(form->isMinimized());
}

TEST_F(MainWindowTest, WithoutTrayMinimisingKeepsTheWindow) {
    MakeWindow(TTrayPresence::Unavailable);
    form->Timer1Timer();
    form->showMinimized();
    ASSERT_TRUE(form->isMinimized());
    // That something does not happen cannot be waited for. Several rounds of events give a hide
    // that was merely postponed the chance to run before the check.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindowTest, ShowMenuItemBringsBackAHiddenWindow) {
    TDeviceState::TLocked(state)->loadHidden = true;
    form->Timer1Timer();
    ASSERT_FALSE(form->isVisible());
    form->findChild<QAction*>("Show1")->trigger();
    EXPECT_TRUE(form->isVisible());
}

TEST_F(MainWindowTest, CloseBoxAndCloseMenuItemRequestTheShutdown) {
    // Starts the timer, without which the check that closing stops it would mean nothing.
    form->OnRefreshComplete();
    form->show();
    form->close();
    EXPECT_EQ(shutdownRequests, 1);
    EXPECT_FALSE(Timer()->isActive());

    MakeWindow(TTrayPresence::Available);
    form->show();
    form->showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return !form->isVisible(); }));
    form->findChild<QAction*>("Close1")->trigger(); // the window lives only in the tray now
    // The counter belongs to the fixture and outlives the first window, so the second window's
    // request brings it from 1 to 2.
    EXPECT_EQ(shutdownRequests, 1 + 1);
}

TEST_F(MainWindowTest, NothingComesBackToLifeAfterTheClose) {
    TDeviceState::TLocked(state)->loadHidden = false;
    form->close();
    // The second close must not ask for the shutdown again: whoever listens to the signal gets it
    // once for each window.
    form->close();
    EXPECT_EQ(shutdownRequests, 1);
    form->OnRefreshComplete(); // queued by the worker just before it stopped
    EXPECT_FALSE(Timer()->isActive());
    // This would be the window's first tick, the one that shows it when "load hidden" is off.
    // After a close it has to do nothing.
    form->Timer1Timer();
    EXPECT_FALSE(form->isVisible());
}

// ---- Start on login ----------------------------------------------------------------------------------

class StartOnLoginTest : public MainWindowTest {
protected:
    StartOnLoginTest() {
        // The face gets the entry before the window is told to use it, because the window reaches
        // the entry through the face.
        face.UseAutostart(autostart);
        form->UseAutostart();
    }

    QAction* Item() { return form->findChild<QAction*>("StartOnLogin1"); }
    QMenu* Menu(const char* name) { return form->findChild<QMenu*>(name); }
    // What the user sees when a menu opens.
    bool TickWhenOpened(const char* menu) {
        // Raises the signal that a menu sends just before it opens. That is the moment when the
        // tick is brought up to date, so no menu has to appear on a screen.
        emit Menu(menu)->aboutToShow();
        return Item()->isChecked();
    }

    // Neither directory on this path exists in the new temporary directory, so writing the entry
    // has to create them.
    const std::string entry = dir.Path("config/autostart/kovarin-controller.desktop");
    // The space in the program's path is deliberate: the entry's Exec line must then have the path
    // in quotes, which the first test looks for.
    TAutostart autostart{entry, "/opt/Kovarin Controller/kovarin-controller"};
};

TEST_F(StartOnLoginTest, CheckingWritesTheEntryAndUncheckingRemovesIt) {
    ASSERT_TRUE(Item()->isEnabled());
    EXPECT_FALSE(TickWhenOpened("PopupMenu1"));
    Item()->trigger();
    EXPECT_TRUE(Item()->isChecked());
    EXPECT_EQ(ReadText(entry), AutostartEntry("/opt/Kovarin Controller/kovarin-controller", entry));
    EXPECT_NE(ReadText(entry).find("\nExec=\"/opt/Kovarin Controller/kovarin-controller\"\n"),
              std::string::npos);
    // The same item works as a switch: triggering it a second time unchecks it and removes the
    // file again.
    Item()->trigger();
    EXPECT_FALSE(Item()->isChecked());
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_TRUE(messages.shown.empty());
}

// The tick follows the file, whoever adds or removes it.
TEST_F(StartOnLoginTest, TheTickShowsWhetherTheEntryExists) {
    // The file is made by hand here, as another program might do it, so the directories have to be
    // made as well. The content is only a header, since the tick depends on the file's existence
    // alone.
    std::filesystem::create_directories(dir.Path("config/autostart"));
    WriteText(entry, "[Desktop Entry]\n");
    EXPECT_TRUE(TickWhenOpened("PopupMenu1"));
    std::filesystem::remove(entry);
    EXPECT_FALSE(TickWhenOpened("PopupMenu1"));
    WriteText(entry, "[Desktop Entry]\n");
    EXPECT_TRUE(TickWhenOpened("WindowMenu1"));
}

TEST_F(StartOnLoginTest, ARefusedWriteIsReportedAndTheTickStaysOff) {
    // An ordinary file named "config" stands where the directory should be, so creating the path
    // fails whatever rights the test runs with. Taking away write permission would not stop a
    // privileged user.
    WriteText(dir.Path("config"), "a file where the directory should be");
    Item()->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Error");
    EXPECT_EQ(messages.shown[0].text.toStdString(), "Unable to write to " + entry);
    // The item was triggered and would normally be checked now. As no entry exists, it has to go
    // back.
    EXPECT_FALSE(Item()->isChecked());
}

// Without a notification area the choice is in the window's context menu (right click on the
// window): the same item.
TEST_F(StartOnLoginTest, TheWindowsContextMenuOffersTheSameItem) {
    MakeWindow(TTrayPresence::Unavailable);
    // The fixture's constructor prepared the window that has just been replaced. The face still
    // holds the entry, so only the new window has to be told.
    form->UseAutostart();
    EXPECT_EQ(form->contextMenuPolicy(), Qt::CustomContextMenu);
    QMenu* menu = Menu("WindowMenu1");
    ASSERT_NE(menu, nullptr);
    emit form->customContextMenuRequested(QPoint(4, 4));
    // The request opened the menu. It is closed again so that no popup stays up and takes the
    // input of what follows.
    menu->hide();
    ASSERT_TRUE(menu->actions().contains(Item()));
    Item()->trigger();
    EXPECT_TRUE(std::filesystem::exists(entry));
}

TEST_F(MainWindowTest, WithoutAnAutostartEntryTheItemIsDisabled) {
    EXPECT_FALSE(form->findChild<QAction*>("StartOnLogin1")->isEnabled());
}

// ---- A notification area that comes and goes ------------------------------------------------------

class TrayComesAndGoesTest : public MainWindowTest {
protected:
    // The window is built with the tray state at the start, and from then on it asks the probe,
    // which reads the member below each time. A test changes that member and then ticks. "Load
    // hidden" is set here because the first tick is what looks at it.
    void Start(TTrayPresence atStart, bool loadHidden) {
        MakeWindow(atStart);
        presence = atStart;
        form->SetTrayProbe([this] { return presence; });
        TDeviceState::TLocked(state)->loadHidden = loadHidden;
    }
    TTrayPresence presence = TTrayPresence::Available;
};

// A panel that starts after the program: the icon appears, and minimising hides into it.
TEST_F(TrayComesAndGoesTest, ATrayAppearingLateBringsTheIconAndHidingToIt) {
    Start(TTrayPresence::Unavailable, false);
    form->Timer1Timer();
    ASSERT_TRUE(form->isVisible()) << "without a tray the first tick shows the window";
    EXPECT_FALSE(Tray()->isVisible());

    presence = TTrayPresence::Available;
    // The tick is where the window notices the change: setting the member alone does nothing.
    form->Timer1Timer();
    EXPECT_EQ(form->TrayPresence(), TTrayPresence::Available);
    EXPECT_TRUE(Tray()->isVisible());
    form->showMinimized();
    EXPECT_TRUE(WaitUntil([&] { return !form->isVisible(); })) << "minimising hides into the tray now";
}

// "Load hidden" counts again once the tray is there before the first tick.
TEST_F(TrayComesAndGoesTest, ATrayAppearingBeforeTheFirstTickKeepsAHiddenStartHidden) {
    Start(TTrayPresence::Unavailable, true);
    presence = TTrayPresence::Available;
    // One tick has two things to settle, the new tray and whether to show the window. The tray has
    // to count first, or the window would appear as it does without one.
    form->Timer1Timer();
    EXPECT_TRUE(Tray()->isVisible());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(TrayComesAndGoesTest, ATrayDisappearingShowsAHiddenWindow) {
    Start(TTrayPresence::Available, true);
    form->Timer1Timer();
    ASSERT_FALSE(form->isVisible());
    ASSERT_TRUE(Tray()->isVisible());

    presence = TTrayPresence::Unavailable;
    form->Timer1Timer();
    EXPECT_FALSE(Tray()->isVisible());
    // The same setting kept this window hidden one tick earlier. Once the tray is gone, the
    // setting no longer holds it back.
    EXPECT_TRUE(form->isVisible()) << "the window is the only way in now";
    form->showMinimized();
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(form->isVisible()) << "minimising keeps a task-bar entry without a tray";
}

TEST_F(TrayComesAndGoesTest, NothingChangesAfterTheClose) {
    Start(TTrayPresence::Available, true);
    form->close();
    presence = TTrayPresence::Unavailable;
    // Called directly instead of through a tick, so that this path too is shown to leave a closed
    // window alone.
    form->SetTrayPresence(TTrayPresence::Unavailable);
    EXPECT_FALSE(form->isVisible());
}

// ---- The wheel over a mode list ------------------------------------------------------------------

TEST_F(MainWindowTest, TheWheelChangesAModeOnlyInAFocusedList) {
    form->OnRefreshComplete();
    form->show();
    QComboBox* list = ModeList(1);
    const auto wheel = [&] {
        const QPointF at(list->width() / 2.0, list->height() / 2.0);
        // An angle of -120 is one notch towards the user, which moves a list on by one item, here
        // from Auto to Manual. The event goes straight to the list, so the real pointer's position
        // does not matter.
        QWheelEvent event(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list, &event);
    };
    // A condition for the first half: if the list already had the focus, the wheel would rightly
    // change the mode.
    ASSERT_FALSE(list->hasFocus());
    wheel();
    EXPECT_EQ(list->currentIndex(), cmAuto);
    EXPECT_EQ(Mode(1), cmAuto);
    EXPECT_TRUE(queue.Contents().empty());
    EXPECT_FALSE(list->hasFocus()) << "the wheel does not give the list the focus";

    form->activateWindow();
    list->setFocus();
    // Focus arrives only once the window has become active, which takes some events, so the test
    // waits for it before it turns the wheel again.
    ASSERT_TRUE(WaitUntil([&] { return list->hasFocus(); }));
    wheel();
    EXPECT_EQ(list->currentIndex(), cmManual);
    EXPECT_EQ(Mode(1), cmManual);
}

// ---- Link labels -----------------------------------------------------------------------------------

QColor TextColor(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

void Click(QWidget* widget) {
    const QPointF at = QRectF(widget->rect()).center();
    // A press reports the left button as held and the release reports none, as Qt does for a real
    // click. Both points are at the widget's centre, so the release falls inside it.
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

TEST_F(MainWindowTest, LinkLabelsTurnBlueUnderThePointerAndOpenTheirAddress) {
    std::set<QString> addresses;
    for (const char* name : {"Label7", "Label10", "Label11"}) {
        SCOPED_TRACE(name);
        // The lookup asks for TLinkLabel and not for QLabel, so a plain label of the same name
        // would be reported as missing.
        auto* label = Find<TLinkLabel>(name);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->font().underline());
        EXPECT_EQ(TextColor(label), QColor(Qt::black));

        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(label, &enter);
        EXPECT_EQ(TextColor(label), QColor(Qt::blue));
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(label, &leave);
        EXPECT_EQ(TextColor(label), QColor(Qt::black));
        EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);

        // Emptied for each label, so that the count of 1 below belongs to this click alone.
        urls.opened.clear();
        Click(label);
        ASSERT_EQ(urls.opened.size(), 1u);
        EXPECT_TRUE(urls.opened[0].startsWith("https://"));
        addresses.insert(urls.opened[0]);
    }
    // A set holds equal addresses once, so three entries mean that each label leads to a place of
    // its own.
    EXPECT_EQ(addresses.size(), 3u);
    urls.opened.clear();
    Click(Find<QLabel>("Label11"));
    EXPECT_EQ(urls.opened, std::vector<QString>{Find<QLabel>("Label11")->text()})
        << "Label11 opens what it shows";

    urls.opened.clear();
    // These two header labels stand among the links but are plain text, and a click on them opens
    // nothing.
    Click(Find<QLabel>("Label9"));
    Click(Find<QLabel>("Label8"));
    EXPECT_TRUE(urls.opened.empty());
}

// ---- Dialog buttons ---------------------------------------------------------------------------------

struct TButtonCase {
    const char* button;
    // A plain function pointer, which lambdas without captures convert to. It returns the dialog
    // that the window itself keeps, so its address can be compared with the one that opened.
    QDialog& (*dialog)(TForm1&);
};

class DialogButtonTest : public MainWindowTest, public ::testing::WithParamInterface<TButtonCase> {};

TEST_P(DialogButtonTest, ButtonOpensItsDialogModally) {
    const TButtonCase& test = GetParam();
    form->OnRefreshComplete();
    QWidget* opened = nullptr;
    // Has to be set up before the click: the click runs the dialog modally and returns only when
    // the dialog has closed, so nothing after it could see the dialog open.
    WhenModalShown([&](QWidget* modal) { opened = modal; });
    Find<QPushButton>(test.button)->click();
    // Compares addresses, not types: the window must have opened the dialog it hands out and not a
    // second one of the same kind. The four channel buttons share a single dialog.
    EXPECT_EQ(opened, &test.dialog(*form));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogButtonTest,
    ::testing::Values(TButtonCase{"Button8", [](TForm1& f) -> QDialog& { return f.ChannelDialog(); }},
                      TButtonCase{"Button13", [](TForm1& f) -> QDialog& { return f.ChannelDialog(); }},
                      TButtonCase{"Button14", [](TForm1& f) -> QDialog& { return f.ChannelDialog(); }},
                      TButtonCase{"Button15", [](TForm1& f) -> QDialog& { return f.ChannelDialog(); }},
                      TButtonCase{"Button1", [](TForm1& f) -> QDialog& { return f.SensorsDialog(); }},
                      TButtonCase{"Button3", [](TForm1& f) -> QDialog& { return f.FansDialog(); }},
                      TButtonCase{"Button2", [](TForm1& f) -> QDialog& { return f.EffectsDialog(); }},
                      TButtonCase{"Button4", [](TForm1& f) -> QDialog& { return f.GeneralDialog(); }},
                      TButtonCase{"BitBtn1", [](TForm1& f) -> QDialog& { return f.AboutDialog(); }}),
    [](const ::testing::TestParamInfo<TButtonCase>& info) { return std::string(info.param.button); });

// A window that sits in the tray all day holds no dialog it has not been asked for; a dialog once
// built stays, so a second opening finds what the first left in it.
TEST_F(MainWindowTest, DialogsAreBuiltWhenFirstOpenedAndKept) {
    form->OnRefreshComplete();
    EXPECT_TRUE(form->findChildren<QDialog*>().isEmpty());

    std::vector<QWidget*> opened;
    WhenModalShown([&](QWidget* modal) { opened.push_back(modal); });
    Find<QPushButton>("Button1")->click();
    // Set up again because each call serves one opening. The two entries expected at the end, one
    // for each click, depend on that.
    WhenModalShown([&](QWidget* modal) { opened.push_back(modal); });
    Find<QPushButton>("Button1")->click();

    const QList<QDialog*> built = form->findChildren<QDialog*>();
    ASSERT_EQ(built.size(), 1);
    EXPECT_EQ(built.front()->objectName(), "SensorsForm");
    // The same address twice means that the second click reused the first dialog. The count of one
    // built dialog alone would also fit a dialog destroyed and built anew.
    EXPECT_EQ(opened, (std::vector<QWidget*>{built.front(), built.front()}));
}

// Each channel button opens the channel dialog for its own channel: its title and its values.
struct TChannelButtonCase {
    const char* button;
    // Counts from 1, as the dialog's title does, while the model's channels count from 0.
    int channel; // 1..4
};

// GoogleTest finds this function by the argument's type and uses it for the parameter's text.
// Without it, the struct would be printed as raw bytes, including a pointer that can differ from
// run to run.
void PrintTo(const TChannelButtonCase& row, std::ostream* out) {
    *out << row.button;
}

class ChannelButtonTest : public MainWindowTest, public ::testing::WithParamInterface<TChannelButtonCase> {};

TEST_P(ChannelButtonTest, OpensTheDialogOfItsOwnChannel) {
    {
        TDeviceState::TLocked model(state);
        for (int c = 0; c < ChannelCount; ++c) {
            // Gives the channels 10, 20, 30 and 40, so each value tells which channel the dialog
            // was filled from.
            model->channels[c].tempMax = static_cast<float>(10 * (c + 1)); // the full-power temperature
        }
    }
    form->OnRefreshComplete();
    QString title;
    QString fullPowerTemp;
    WhenModalShown([&](QWidget* modal) {
        // Copied while the dialog is open, since the checks run after it has closed.
        title = modal->windowTitle();
        fullPowerTemp = modal->findChild<QLineEdit*>("Edit15")->text();
    });
    Find<QPushButton>(GetParam().button)->click();
    EXPECT_EQ(title, QString("Adjusting channel %1").arg(GetParam().channel));
    EXPECT_EQ(fullPowerTemp, QString::number(10 * GetParam().channel));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelButtonTest,
    ::testing::Values(TChannelButtonCase{"Button8", 1}, TChannelButtonCase{"Button13", 2},
                      TChannelButtonCase{"Button14", 3}, TChannelButtonCase{"Button15", 4}),
    [](const ::testing::TestParamInfo<TChannelButtonCase>& info) { return std::string(info.param.button); });

// "&Save settings" shows the channel set-up again: the new active sensor, and a Manual channel's
// slider at the device's level, which goes out as the channel's power after the saved settings.
TEST_F(MainWindowTest, SavingTheChannelDialogRefreshesTheChannelRow) {
    {
        TDeviceState::TLocked model(state);
        model->sensors[2].name.Set("Water");
        TChannelData& channel = model->channels[1];
        channel.mode = cmManual;
        channel.curveTemp = {0, 20, 30, 40, 50, 55};
        channel.curvePower = {0, 10, 20, 40, 60, 80};
        channel.tempMax = 60;
        channel.tempWarn = 70;
        channel.hysteresis = 5;
    }
    // The first set-up happens here, before the level of 45 is in the model. A slider found at 45
    // later can therefore only come from the set-up that follows the save.
    form->OnRefreshComplete();
    {
        TDeviceState::TLocked model(state);
        model->channels[1].outputLevel = 45; // reported since the last set-up
    }
    queue.Clear();
    WhenModalShown([&](QWidget* modal) {
        // Entry 3 is the third sensor, the one named "Water" above. The name reaches the channel's
        // row only if saving stores the choice and the set-up is shown again.
        modal->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(3);
        modal->findChild<QPushButton*>("Button1")->click();
    });
    Find<QPushButton>("Button13")->click();

    EXPECT_EQ(ActiveSensorBox(1)->text(), "Water");
    EXPECT_EQ(Slider(1)->value(), 45);
    const Pairs queued = queue.Contents();
    ASSERT_EQ(queued.size(), 17u) << "16 settings and the power";
    EXPECT_EQ(queued.front(), (TCommandPair{177, 140}));
    EXPECT_EQ(queued[3], (TCommandPair{193, 4}));
    // The slider's move to 45 sends the channel's power, 17 + 1 = 18, and it comes last. The
    // settings are queued by the save, and only then is the row shown again.
    EXPECT_EQ(queued.back(), (TCommandPair{18, 45}));
}

TEST_F(MainWindowTest, ClosingTheSensorDialogRefreshesSensorAndActiveSensorNames) {
    form->OnRefreshComplete();
    // Changes the model while the dialog is open, in place of a save. The boxes can then show the
    // new names only if the window reads the model again when the dialog closes.
    WhenModalShown([&](QWidget*) {
        TDeviceState::TLocked model(state);
        model->sensors[6].name.Set("Water");
        // Sensor indexes count from 1, so 7 is sensors[6], the one just renamed. One name has to
        // arrive in two boxes, the sensor's and the channel's.
        model->channels[2].sensorIndex = 7;
    });
    Find<QPushButton>("Button1")->click();
    EXPECT_EQ(SensorNameBox(6)->text(), "Water");
    EXPECT_EQ(ActiveSensorBox(2)->text(), "Water");
}

TEST_F(MainWindowTest, ClosingTheFanDialogRefreshesChannelNames) {
    form->OnRefreshComplete();
    WhenModalShown([&](QWidget*) {
        TDeviceState::TLocked model(state);
        model->channels[3].name.Set("Pump");
    });
    Find<QPushButton>("Button3")->click();
    EXPECT_EQ(ChannelNameBox(3)->text(), "Pump");
}

TEST_F(MainWindowTest, TimerRefreshesTheOpenSensorDialogAndAsksForRawTemperatures) {
    form->OnRefreshComplete();
    Pairs queuedDuringTick;
    WhenModalShown([&](QWidget*) {
        // Opening the dialog may have queued requests of its own. Clearing here leaves only what
        // this one tick asks for.
        queue.Clear();
        form->Timer1Timer();
        queuedDuringTick = queue.Contents();
    });
    Find<QPushButton>("Button1")->click();
    EXPECT_EQ(queuedDuringTick, (Pairs{{56, NoArgument}}));
}

TEST_F(MainWindowTest, TimerRefreshesTheOpenFanDialogAndAsksForFeedbackAndSpeeds) {
    form->OnRefreshComplete();
    Pairs queuedDuringTick;
    WhenModalShown([&](QWidget*) {
        queue.Clear();
        form->Timer1Timer();
        // Saved inside the callback, because whatever is queued while the dialog closes would
        // otherwise mix with it.
        queuedDuringTick = queue.Contents();
    });
    Find<QPushButton>("Button3")->click();
    EXPECT_EQ(queuedDuringTick, (Pairs{{62, NoArgument}, {51, NoArgument}}));
}

TEST_F(MainWindowTest, TimerShowsTheChannelDialogsCurrentTemperature) {
    {
        TDeviceState::TLocked model(state);
        // Counts from 1 again: 2 is sensors[1], whose 31.5 is the temperature the dialog has to
        // show for this channel.
        model->channels[1].sensorIndex = 2;
        model->sensors[1].scaledTemp = 31.5f;
    }
    form->OnRefreshComplete();
    QString shown;
    WhenModalShown([&](QWidget* modal) {
        form->Timer1Timer();
        for (QLineEdit* box : modal->findChildren<QLineEdit*>("Edit18")) {
            // The text stays empty if the dialog has no such box, so the comparison below fails
            // instead of passing by accident.
            shown = box->text();
        }
    });
    Find<QPushButton>("Button13")->click();
    EXPECT_EQ(shown, "31.5");
}

// ---- Where the link stands --------------------------------------------------------------------------

struct TLinkCase {
    const char* name;
    TLinkState linkState;
    const char* toolTip;
    const char* title;
};

class LinkStateDisplayTest : public MainWindowTest, public ::testing::WithParamInterface<TLinkCase> {};

// Connected looks as always (the port's name is the only addition, in the tray's hint). Otherwise
// the tray's picture is grey, the caption says so, and the twelve temperature boxes are disabled
// with their last values still in them. Back to connected, everything is as before.
TEST_P(LinkStateDisplayTest, TrayCaptionAndTemperatureBoxes) {
    {
        TDeviceState::TLocked model(state);
        model->portPath = "/dev/ttyUSB0";
        model->linkState = GetParam().linkState;
    }
    // Written into the box directly, not into the model. ShowLinkState must change only whether
    // the box is enabled, so a text that is still there afterwards shows that the last reading was
    // kept.
    SensorTempBox(3)->setText("41.5");
    form->ShowLinkState();

    const bool connected = GetParam().linkState == TLinkState::Connected;
    // Converted from UTF-8 because the text for a lost link ends in an ellipsis character, which
    // is not ASCII.
    EXPECT_EQ(Tray()->toolTip(), QString::fromUtf8(GetParam().toolTip));
    EXPECT_EQ(form->windowTitle(), GetParam().title);
    EXPECT_EQ(IsGrey(Tray()->icon()), !connected);
    for (int s = 0; s < SensorCount; ++s) {
        EXPECT_EQ(SensorTempBox(s)->isEnabled(), connected) << "sensor " << s + 1;
    }
    for (int c = 0; c < ChannelCount; ++c) {
        EXPECT_EQ(ChannelTempBox(c)->isEnabled(), connected) << "channel " << c + 1;
        EXPECT_TRUE(ModeList(c)->isEnabled()) << "the controls stay usable";
    }
    EXPECT_EQ(SensorTempBox(3)->text(), "41.5");

    {
        // Only the link state goes back. This second half also covers the way from grey to normal,
        // since a state shown once could otherwise stick.
        TDeviceState::TLocked model(state);
        model->linkState = TLinkState::Connected;
    }
    form->ShowLinkState();
    EXPECT_EQ(form->windowTitle(), "Velmor Kovarin Controller");
    EXPECT_TRUE(SensorTempBox(0)->isEnabled());
    EXPECT_FALSE(IsGrey(Tray()->icon()));
}

// What the caption says besides the link: a device that has not answered every block of its
// refresh is "not fully read", and its mode lists take nothing; the link's own word comes first.
struct TReadCase {
    const char* name;
    TRefreshStage stage;
    TLinkState linkState;
    const char* title;
    bool listsEnabled;
    // Has a default so that only the rows about a reset need to name it. While it is set, the
    // lists are closed even when the refresh stage is Done.
    bool resetting = false;
};

class ReadStateCaptionTest : public MainWindowTest, public ::testing::WithParamInterface<TReadCase> {};

TEST_P(ReadStateCaptionTest, CaptionAndModeLists) {
    {
        TDeviceState::TLocked model(state);
        model->refreshStage = GetParam().stage;
        model->linkState = GetParam().linkState;
        model->resetting = GetParam().resetting;
    }
    form->ShowLinkState();
    // Only one remark fits in the caption, and the rows fix which one wins: an incomplete read on
    // a lost link says "disconnected", and a reset's refresh says "resetting".
    EXPECT_EQ(form->windowTitle(), GetParam().title);
    for (int c = 0; c < ChannelCount; ++c) {
        EXPECT_EQ(ModeList(c)->isEnabled(), GetParam().listsEnabled) << "channel " << c + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, ReadStateCaptionTest,
    ::testing::Values(TReadCase{"Read", TRefreshStage::Done, TLinkState::Connected,
                                "Velmor Kovarin Controller", true},
                      TReadCase{"NotFullyRead", TRefreshStage::Incomplete, TLinkState::Connected,
                                "Velmor Kovarin Controller (not fully read)", false},
                      TReadCase{"NotFullyReadAndGone", TRefreshStage::Incomplete, TLinkState::Lost,
                                "Velmor Kovarin Controller (disconnected)", false},
                      TReadCase{"ResetAsked", TRefreshStage::Done, TLinkState::Connected,
                                "Velmor Kovarin Controller (resetting)", false, true},
                      TReadCase{"ResetsRefresh", TRefreshStage::Reading, TLinkState::Connected,
                                "Velmor Kovarin Controller (resetting)", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A device that flaps changes the link hundreds of times a day: each change shows one of the same
// two icons, never a newly drawn one (whose pixmaps Qt would keep in its cache, under a new key each
// time, for as long as the program runs).
TEST_F(MainWindowTest, LossesAndReturnsShowTheSameTwoIcons) {
    std::set<qint64> shown;
    for (int round = 0; round < 10; ++round) {
        // Connected comes last in each round, so the loop ends with the tray showing the normal
        // icon, which the final comparison with the window's icon needs.
        for (const TLinkState link : {TLinkState::Lost, TLinkState::NotResponding, TLinkState::Connected}) {
            {
                TDeviceState::TLocked model(state);
                model->linkState = link;
            }
            form->ShowLinkState();
            EXPECT_EQ(IsGrey(Tray()->icon()), link != TLinkState::Connected);
            // The key belongs to the icon's data, so an icon drawn anew would bring a new key even
            // if it looked the same. Over 30 changes the set must end with two: one grey icon
            // shared by Lost and NotResponding, and the normal one.
            shown.insert(Tray()->icon().cacheKey());
        }
    }
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(form->windowIcon().cacheKey(), Tray()->icon().cacheKey()) << "connected: the window's own icon";
}

INSTANTIATE_TEST_SUITE_P(
    States, LinkStateDisplayTest,
    ::testing::Values(TLinkCase{"Connected", TLinkState::Connected,
                                "Velmor Controller by QJ\nConnected on /dev/ttyUSB0",
                                "Velmor Kovarin Controller"},
                      TLinkCase{"NotResponding", TLinkState::NotResponding,
                                "Velmor Controller by QJ\nNot responding on /dev/ttyUSB0",
                                "Velmor Kovarin Controller (not responding)"},
                      TLinkCase{"Lost", TLinkState::Lost,
                                "Velmor Controller by QJ\nDisconnected, looking for the device\u2026",
                                "Velmor Kovarin Controller (disconnected)"}),
    CaseName<TLinkCase>);

} // namespace
} // namespace kovarin::uitest
