// SPDX-License-Identifier: GPL-3.0-or-later
// The tray's "Profiles" submenu, the timed profile in the tray's tooltip, and the backup profile
// that "Reset hardware" saves before it resets.

#include "ui/ProfileMenu.h"
#include "core/AlarmDesk.h"
#include "device/Protocol.h"
#include "settings/Autostart.h"
#include "settings/PendingReturn.h"
#include "settings/ProfileOperations.h"
#include "settings/ProgramSettings.h"
#include "ui/Translations.h"
#include "ui/dialogs/GeneralForm.h"

#include "WindowHarness.h"
#include "tests/support/ProfileSetup.h"
#include "tests/support/VirtualClock.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>

namespace kovarin::uitest {
namespace {

using namespace std::chrono_literals;

// A setup every profile file takes: the model of a device read once, with the effect values the
// settings file gives by default.
TProfile ReadSetup() {
    // Temperatures are given in half degrees: 110 is 55 °C and 4 is 2 °C. The German failure table
    // below quotes the 55 in an expected sentence, so a change here must be carried over there.
    return test::ReadSetupProfile(
        {.alarmHalfDegrees = 110, .hysteresisHalfDegrees = 4, .visualAlarm = false});
}

// The harness is a base class, so its window, device state, queue and folder exist before the
// members below are built from them.
class ProfileMenuTest : public ::testing::Test, protected TWindowHarness {
protected:
    ProfileMenuTest() {
        control.ApplyProfile(ReadSetup(), TProfileSource::Captured);
        // Drops whatever applying the setup has queued, so that tests which look into the queue
        // find only the commands of their own clicks.
        queue.Clear();
        // The face must hold the profiles before the form is wired, because `face.Profiles()` is
        // dereferenced two lines further down.
        face.UseProfiles(profiles);
        form.ShowLinkState();
        form.UseProfiles(*face.Profiles());
    }

    // Looks the menu up by object name on each call and dereferences the result, so renaming
    // "ProfilesMenu" ends the test run instead of failing one check.
    QMenu& Submenu() { return *form.findChild<QMenu*>("ProfilesMenu"); }
    // Gives the submenu as one string per item: "-" for a separator, "[x] " before a ticked item.
    // Emitting the signal by hand lets the menu bring its items up to date without being shown, so
    // some tests call this for that effect alone and then pick an action.
    QStringList Texts() {
        Submenu().aboutToShow(); // as on opening
        QStringList texts;
        for (const QAction* action : Submenu().actions()) {
            texts.append(action->isSeparator() ? "-" : (action->isChecked() ? "[x] " : "") + action->text());
        }
        return texts;
    }
    // Reads the tooltip as it stands and refreshes nothing. After moving the clock, a test has to
    // run the window's tick or `ShowTrayToolTip` first.
    QString ToolTip() { return form.findChild<QSystemTrayIcon*>("TrayIcon1")->toolTip(); }

    // Declared before `profiles`, which receives it on construction: members are built in the
    // order they are declared.
    test::TVirtualClock clock;
    TProfileOperations profiles{control, state, settings, TProfileStore(dir.Path("profiles")), clock};
};

TEST_F(ProfileMenuTest, SitsAboveCloseAndTicksTheMatchingProfile) {
    QMenu* tray = form.findChild<QMenu*>("PopupMenu1");
    const QList<QAction*> items = tray->actions();
    // Positions are counted from the end, so items added at the top of the tray menu do not
    // disturb this test. The assertion keeps the index `size - 2` from going negative.
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[items.size() - 2]->menu(), &Submenu());
    EXPECT_EQ(items[items.size() - 2]->text(), "&Profiles");
    EXPECT_EQ(items.back()->objectName(), "Close1");

    // With no profile stored there are neither names nor a separator, just the three fixed items.
    EXPECT_EQ(Texts(), (QStringList{"Save current as…", "&Full speed for 15 minutes", "Delete…"}));
    ASSERT_TRUE(profiles.Save("Quiet").Ok());
    TProfile other = control.CaptureProfile();
    // Picks a frequency that surely differs from the current one: 100 becomes 101, anything else
    // becomes 100. Both lie in the range a profile file accepts (100 to 250), so the save succeeds
    // and "Loud" stays unticked.
    other.pwmFrequency = other.pwmFrequency == 100 ? 101 : 100;
    ASSERT_TRUE(profiles.Store().Save("Loud", other).Ok());
    // "Loud" was saved second but is listed first, so the names do not come in the order of
    // saving.
    EXPECT_EQ(Texts(), (QStringList{"Loud", "[x] Quiet", "-", "Save current as…",
                                    "&Full speed for 15 minutes", "Delete…"}));
}

TEST_F(ProfileMenuTest, FullSpeedRunsAQuarterOfAnHourAndTheTooltipSaysUntilWhen) {
    // Taken before the click, so that the checks compare against whatever the link part says and
    // need not know its wording.
    const QString linkOnly = ToolTip();
    form.findChild<QAction*>("FullSpeed1")->trigger();
    const TProfile now = control.CaptureProfile();
    for (const TProfileChannel& channel : now.channels) {
        EXPECT_EQ(channel.mode, cmManual);
        EXPECT_EQ(channel.manualPower, 100);
    }
    ASSERT_TRUE(profiles.Timed().has_value());
    // Exact equality holds because the virtual clock moves only when a test advances it.
    EXPECT_EQ(profiles.Timed()->until, clock.Now() + 15min);
    EXPECT_TRUE(ToolTip().startsWith(linkOnly + "\nFull speed runs until ")) << ToolTip().toStdString();

    // Lands exactly on `until`: the run has to end at that instant, not at some tick after it.
    // Advancing the clock alone ends nothing; `Tick` does.
    clock.Advance(15min);
    profiles.Tick();
    form.Timer1Timer(); // the window's tick brings the tooltip up to date
    EXPECT_EQ(ToolTip(), linkOnly);
}

// Clicked again while it runs, "Full speed" runs a quarter of an hour from the second click and
// then returns to the setup from before the first; the tooltip names the new end.
TEST_F(ProfileMenuTest, FullSpeedClickedTwiceEndsAQuarterOfAnHourAfterTheSecondClick) {
    form.findChild<QAction*>("FullSpeed1")->trigger();
    // The second click comes at minute 10, so the run must end at minute 25. Had the first end
    // been kept, it would stop at minute 15.
    clock.Advance(10min);
    profiles.Tick();
    // The tooltip names a wall-clock time although the run itself is measured on the virtual
    // clock, so the expected text is worked out from the real time. It is taken before and after
    // the click because the minute may turn in between: 12:00:59 gives 12:15, one second later
    // gives 12:16. Either is accepted.
    const auto endIn15 = [] {
        return QLocale().toString(QDateTime::currentDateTime().addSecs(15 * 60).time(), QLocale::ShortFormat);
    };
    const QString endBefore = endIn15();
    form.findChild<QAction*>("FullSpeed1")->trigger();
    const QString endAfter = endIn15();
    // It would be 5 minutes if the second click had left the first end in place.
    EXPECT_EQ(profiles.TimeLeft(), 15min);
    const QString tip = ToolTip();
    EXPECT_TRUE(tip.endsWith("Full speed runs until " + endBefore) ||
                tip.endsWith("Full speed runs until " + endAfter))
        << tip.toStdString();

    clock.Advance(15min);
    profiles.Tick();
    // Had the second click noted the setup of that moment as the one to return to, full speed
    // would come back here instead of the read setup.
    EXPECT_EQ(control.CaptureProfile(), ReadSetup());
}

// Needs no window, as the notification is built from the name alone. The second name shows that
// the sentence is put together around its argument and is not fixed to "Full speed".
TEST(TimedReturnNotificationTest, NamesTheProfileAtNormalUrgency) {
    const TNotification full = TimedReturnNotification(std::string(FullSpeedProfileName));
    EXPECT_EQ(full.summary, "Timed profile ended");
    EXPECT_EQ(full.body, "Full speed has ended: the setup from before it is back.");
    EXPECT_FALSE(full.critical);
    EXPECT_EQ(full.replacesId, 0u);
    EXPECT_EQ(TimedReturnNotification("Night 2").body,
              "Night 2 has ended: the setup from before it is back.");
}

// A return that an earlier run left pending is taken over at start, and the tooltip says so.
TEST_F(ProfileMenuTest, AReturnTakenOverFromAnEarlierRunIsInTheTooltip) {
    // The system clock and not the virtual one: the end of a pending return has to keep its
    // meaning from one run of the program to the next.
    const auto due = std::chrono::system_clock::now() + 30min;
    // Written where an earlier run would have left it, beside the folder the fixture's store uses,
    // and before `ResumePendingReturn` looks for it.
    SavePendingReturn(PendingReturnPath(dir.Path("profiles")),
                      {std::string(FullSpeedProfileName), due, ReadSetup()});
    ASSERT_TRUE(profiles.ResumePendingReturn().has_value());
    form.ShowTrayToolTip();
    // The tooltip counts from the moment it is shown, a little after `due` was taken.
    const auto shown = [](std::chrono::system_clock::time_point at) {
        return "\nFull speed runs until " +
               QLocale().toString(
                   QDateTime::fromSecsSinceEpoch(std::chrono::system_clock::to_time_t(at)).time(),
                   QLocale::ShortFormat) +
               ", resumed after a restart";
    };
    // Five seconds of slack cover a minute that turns between taking `due` and showing the
    // tooltip: a `due` of 12:34:58 reads 12:34, the same moment plus five seconds reads 12:35.
    EXPECT_TRUE(ToolTip().endsWith(shown(due)) || ToolTip().endsWith(shown(due + 5s)))
        << ToolTip().toStdString();
}

TEST_F(ProfileMenuTest, ARefusedProfileIsShownAndChangesNothing) {
    ASSERT_TRUE(profiles.Save("Quiet").Ok());
    {
        // The handle on the model lives only inside these braces, so it is given up before
        // `CaptureProfile` reads the same state.
        TDeviceState::TLocked model(state);
        model->linkState = TLinkState::Lost;
    }
    const TProfile before = control.CaptureProfile();
    // Called for its effect: it brings the submenu up to date, after which the first action is
    // "Quiet", since profile names stand above the fixed items.
    Texts();
    Submenu().actions().front()->trigger();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "The device is disconnected.");
    EXPECT_EQ(control.CaptureProfile(), before);
}

// A file whose name no profile may have shows greyed with its reason, and cannot be applied.
TEST_F(ProfileMenuTest, AFileWithARefusedNameShowsGreyedAndNeverApplies) {
    ASSERT_TRUE(profiles.Save("Quiet").Ok());
    // Copied on disk because `Save` itself refuses a name with a leading space. The copy has the
    // same content as "Quiet", yet it gets no tick in the list below.
    std::filesystem::copy_file(profiles.Store().PathOf("Quiet"), dir.Path("profiles/ Quiet.ini"));
    EXPECT_EQ(Texts(), (QStringList{"[x] Quiet", "Refused:  Quiet.ini", "-", "Save current as…",
                                    "&Full speed for 15 minutes", "Delete…"}));
    // Index 1 is the "Refused:" line in the list just checked.
    const QAction* refused = Submenu().actions().at(1);
    EXPECT_FALSE(refused->isEnabled());
    EXPECT_EQ(refused->toolTip().toStdString(),
              dir.Path("profiles/ Quiet.ini") +
                  ": refused, invalid profile name \" Quiet\": a name neither starts nor ends with a space");
}

// ---- "Save current as…" ----

// Answers the modal dialogs that open from now on, one step each, in turn: a step fills in and
// closes its dialog. A dialog beyond the steps is rejected and counted in `unexpected`.
class TModalAnswers {
public:
    using TStep = std::function<void(QWidget* modal)>;
    explicit TModalAnswers(std::vector<TStep> steps) : steps(std::move(steps)) {
        // A modal dialog blocks the code that opened it but runs an event loop of its own, and
        // this timer keeps firing in that loop. Without it the click that opens the dialog would
        // never return to the test.
        poller.setInterval(5);
        QObject::connect(&poller, &QTimer::timeout, [this] { Answer(); });
        poller.start();
    }
    std::size_t answered = 0;
    int unexpected = 0;
    QStringList texts; // each dialog's label text, in order

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        // Nothing is open, or the dialog is not on screen at this moment. The next poll, 5 ms
        // later, looks again.
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        // The text is noted before the step runs, because the step closes the dialog. Dialogs that
        // nobody expected are noted too, which lets a test with no steps show what was asked.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            texts.append(box->text());
        } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            texts.append(input->labelText());
        }
        if (answered < steps.size()) {
            // The index moves on before the step's body runs. If closing this dialog opens the
            // next one straight away, the nested poll already takes the following step.
            steps[answered++](modal);
            return;
        }
        ++unexpected;
        // Closing the dialog lets the blocked call return, so a surplus question shows up as a
        // failed check on `unexpected` and not as a hanging test.
        qobject_cast<QDialog*>(modal)->reject();
    }
    std::vector<TStep> steps;
    QTimer poller;
};

// The name is copied into the step, which runs long after this function has returned. On a dialog
// of the wrong kind the assertion leaves only the lambda: the dialog stays open and goes to the
// next step, or is rejected when none is left.
TModalAnswers::TStep TypeName(const QString& name) {
    return [name](QWidget* modal) {
        auto* input = qobject_cast<QInputDialog*>(modal);
        ASSERT_NE(input, nullptr);
        input->setTextValue(name);
        input->accept();
    };
}

// The box must offer the given button, since `QMessageBox::button` returns null for one it does
// not have.
TModalAnswers::TStep Press(QMessageBox::StandardButton button) {
    return [button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        box->button(button)->click();
    };
}

// Starts with two setups that differ in the PWM frequency alone: `saved` is what the file "Quiet"
// holds, `current` is what the device holds now. Comparing a stored profile with both tells
// whether a save went through.
class SaveCurrentAsTest : public ProfileMenuTest {
protected:
    SaveCurrentAsTest() {
        EXPECT_TRUE(profiles.Save("Quiet").Ok());
        saved = control.CaptureProfile();
        // The temporary handle is gone at the end of this statement, before the next one captures
        // the changed state.
        TDeviceState::TLocked(state)->pwmFrequency = saved.pwmFrequency == 100 ? 101 : 100;
        current = control.CaptureProfile();
    }
    // Returns only when the dialogs it opens are closed, so a `TModalAnswers` has to exist before
    // the call.
    void ClickSave() {
        Texts(); // the submenu as on opening
        form.findChild<QAction*>("SaveProfile1")->trigger();
    }
    // Reads the file back from the store, so the comparison is with what was written and not with
    // something kept in memory.
    TProfile Stored(const std::string& name) { return profiles.Store().Load(name).profile; }

    TProfile saved;
    TProfile current;
};

TEST_F(SaveCurrentAsTest, ANameInUseIsReplacedOnlyWhenTheUserAgrees) {
    {
        // Each round has its own block: the first poller must be gone before the second round
        // starts, or both would answer the same dialogs.
        TModalAnswers answers({TypeName("Quiet"), Press(QMessageBox::No)});
        ClickSave();
        EXPECT_EQ(answers.answered, 2u);
        ASSERT_EQ(answers.texts.size(), 2);
        EXPECT_EQ(answers.texts[1], "A profile named \"Quiet\" exists already. Replace it?");
        EXPECT_EQ(answers.unexpected, 0);
    }
    EXPECT_EQ(Stored("Quiet"), saved) << "No keeps the profile as it was";
    {
        TModalAnswers answers({TypeName("Quiet"), Press(QMessageBox::Yes)});
        ClickSave();
        EXPECT_EQ(answers.answered, 2u);
    }
    EXPECT_EQ(Stored("Quiet"), current);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SaveCurrentAsTest, ANewNameIsSavedWithoutAQuestion) {
    // One step only. A question about replacing would be a second dialog, which is rejected and
    // counted in `unexpected`.
    TModalAnswers answers({TypeName("Night")});
    ClickSave();
    EXPECT_EQ(answers.answered, 1u);
    EXPECT_EQ(answers.unexpected, 0) << "no question for a name not in use";
    EXPECT_EQ(Stored("Night"), current);
    EXPECT_EQ(Stored("Quiet"), saved);
}

// As D-Bus SaveProfile: before the device has been read there is no setup to keep, and the user is
// told so before typing a name.
TEST_F(SaveCurrentAsTest, RefusedBeforeTheDeviceIsRead) {
    TDeviceState::TLocked(state)->refreshStage = TRefreshStage::Reading;
    // Without steps any dialog is rejected at once, but its text is still noted, so the empty list
    // below proves that none came up.
    TModalAnswers answers({});
    ClickSave();
    EXPECT_EQ(answers.texts, QStringList()) << "no name asked for";
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "The device is not ready yet.");
    // Goes past the menu item straight to the saving with a name already given. It has to refuse
    // by itself as well, hence the second message.
    form.findChild<TProfileMenu*>()->SaveCurrentAs("Night");
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(profiles.List(), std::vector<std::string>{"Quiet"});
}

// ---- A failure in the user's language ----

// German for the length of a test: the failure's sentence is German around the file, section, key
// and value it names.
class GermanProfileFailureTest : public ProfileMenuTest {
protected:
    GermanProfileFailureTest() { LoadTranslations(*qApp, QLocale(QLocale::German, QLocale::Germany)); }
    // Deletes every translator that is a child of the application; a deleted `QTranslator` takes
    // itself out of use, so the next test starts in English again. `findChildren` returns a list
    // of its own, which deleting the children does not disturb.
    ~GermanProfileFailureTest() override {
        for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
            delete translator;
        }
    }
    // A profile file of the read setup with the first line of `key` given `value` (or left out when
    // there is none), loaded.
    TProfileResult LoadWith(const std::string& key, std::optional<std::string> value) {
        // The text is made anew for each call, so one changed key never carries over into the next
        // case.
        std::string text = ProfileText(ReadSetup());
        // The leading line break and the "=" make the whole key match at the start of a line. The
        // first hit wins, which is why the per-channel cases below all name [Channel 1].
        const std::size_t at = text.find("\n" + key + "=");
        EXPECT_NE(at, std::string::npos) << key;
        const std::size_t end = text.find('\n', at + 1);
        // Replaces the line together with its line break. In "\nMode=auto\n" `at` is 0 and `end`
        // is 10, so the 10 characters from index 1 go: nine of text and the break. Without a value
        // nothing is left of the line; a value with a line break in it yields two lines.
        text.replace(at + 1, end - at, value ? key + "=" + *value + "\n" : "");
        std::filesystem::create_directories(profiles.Store().Folder());
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // `Load` opens the file.
        std::ofstream(profiles.Store().PathOf("Night")) << text;
        return profiles.Store().Load("Night");
    }
    QString Night() { return QString::fromStdString(profiles.Store().PathOf("Night")); }
};

TEST_F(GermanProfileFailureTest, EveryKindOfFailureReadsInGermanAroundWhatItNames) {
    const TProfile setup = ReadSetup();
    // The rows are evaluated from top to bottom and each keeps its own result, so they can all
    // write the same file "Night". Neighbouring rows separate similar failures: 256 for "Step up"
    // is a number one past the limit of 255, while "many" is no number at all.
    const std::pair<TProfileResult, QString> table[] = {
        {profiles.Store().Save("\xC3\x9Cmlaut", setup),
         "ungültiger Profilname „Ümlaut“: 1 bis 32 ASCII-Buchstaben, Ziffern, Leerzeichen, „-“ oder „_“ "
         "verwenden"},
        {profiles.Store().Load("Missing"),
         "kein Profil namens „Missing“ (" + QString::fromStdString(profiles.Store().PathOf("Missing")) + ")"},
        {LoadWith("Step up", "256"),
         Night() + ": [Fans] Step up = 256 liegt außerhalb des Bereichs (0 bis 255)"},
        {LoadWith("Step up", "many"),
         Night() + ": [Fans] Step up = „many“ ist kein gültiger Wert (0 bis 255)"},
        {LoadWith("Monitor RPM", "2"),
         Night() + ": [Channel 1] Monitor RPM = „2“ ist kein gültiger Wert (0 oder 1)"},
        {LoadWith("Step down", std::nullopt), Night() + ": [Fans] Step down fehlt"},
        {LoadWith("Curve power 2", "10"),
         Night() + ": [Channel 1] die Kurve fällt: jeder Punkt muss auf oder über dem vorigen liegen"},
        {LoadWith("Alarm temperature", "20"),
         Night() + ": [Channel 1] Alarm temperature = 20 muss über der Full power temperature (50) und "
                   "höchstens bei 127.5 liegen oder 0 sein (kein Alarm)"},
        {LoadWith("Hysteresis", "127.5"),
         Night() + ": [Channel 1] Hysteresis = 127.5 darf die Alarm temperature (55) nicht übersteigen"},
        {LoadWith("Curve temperature 5", "127"),
         Night() + ": [Channel 1] Curve temperature 5 = 127 liegt über der Full power temperature (50)"},
        {LoadWith("Mode", "auto\nMode=manual"), Night() + ": [Channel 1] Mode steht doppelt"},
        {profiles.Store().Save(" Quiet", setup),
         "ungültiger Profilname „ Quiet“: ein Name beginnt und endet nicht mit einem Leerzeichen"},
    };
    for (const auto& [result, german] : table) {
        // Each row has to fail first. A result that is unexpectedly fine has no sentence to
        // compare.
        ASSERT_FALSE(result.Ok()) << german.toStdString();
        EXPECT_EQ(ProfileFailureText(result).toStdString(), german.toStdString()) << result.reason;
    }
    // Curve mode for a channel that has no software curve.
    TProfile curve = ReadSetup();
    // The file itself is valid, so saving succeeds. The refusal comes only from `Apply`, which is
    // why this case stands outside the table.
    curve.channels[1].mode = cmCurve;
    ASSERT_TRUE(profiles.Store().Save("Curve", curve).Ok());
    EXPECT_EQ(ProfileFailureText(profiles.Apply("Curve")),
              "das Profil setzt einen Kanal ohne Software-Kurve in den Kurvenmodus");
    // A folder where the profile should be, and a file where the folder should be.
    std::filesystem::remove(profiles.Store().PathOf("Night"));
    // The file left by the table has to go first, since a folder cannot be created at a path that
    // a file occupies.
    std::filesystem::create_directories(profiles.Store().PathOf("Night"));
    EXPECT_EQ(ProfileFailureText(profiles.Store().Load("Night")), Night() + ": keine gewöhnliche Datei");
    // Clears the folder's path so that a plain file can take it. The store can then neither use
    // nor create its folder, and the save fails on writing.
    std::filesystem::remove_all(profiles.Store().Folder());
    std::ofstream(profiles.Store().Folder()) << "a file where the folder should be";
    EXPECT_EQ(ProfileFailureText(profiles.Store().Save("Night", setup)),
              Night() + " kann nicht geschrieben werden");
}

TEST_F(GermanProfileFailureTest, ARefusedSoftwareCurveSectionReadsInGermanAroundItsKey) {
    TProfile setup = ReadSetup();
    TSoftwareCurve curve;
    curve.inputs = {"probe:2"};
    curve.points = {{30, 20}, {60, 100}};
    // Counted from zero here and from one in the file: index 1 becomes the section [Software curve
    // 2], and its points become the lines "Point 1=30:20" and "Point 2=60:100".
    setup.softwareCurves[1] = curve;
    const std::string good = ProfileText(setup);
    const auto loadWith = [&](const std::string& line, const std::string& with) {
        std::string text = good;
        // The search starts at the section's heading, because a line such as "Hysteresis=2" may
        // also stand in a channel's section further up.
        const std::size_t at = text.find("\n" + line + "\n", text.find("[Software curve 2]"));
        EXPECT_NE(at, std::string::npos) << line;
        // Unlike `LoadWith`, this leaves the line break in place, so `with` can add a whole line
        // after the first, as the "Point 9" and "Input 9" cases do.
        text.replace(at + 1, line.size(), with);
        std::filesystem::create_directories(profiles.Store().Folder());
        std::ofstream(profiles.Store().PathOf("Night")) << text;
        return profiles.Store().Load("Night");
    };
    // Each row breaks one rule against a first point of 30 °C at 20 %: a power of 10 falls below
    // 20, a temperature of 20 lies below 30, 126 is one past 125, and 2.25 is no half degree. An
    // emptied "Point 2=" counts as no point and leaves the curve with one.
    const std::pair<TProfileResult, QString> table[] = {
        {loadWith("Point 2=60:100", "Point 2=60:10"),
         Night() +
             ": [Software curve 2] Point 2: die Leistung darf nicht unter die des vorigen Punkts fallen"},
        {loadWith("Point 2=60:100", "Point 2=20:100"),
         Night() + ": [Software curve 2] Point 2: die Temperatur muss über der des vorigen Punkts liegen"},
        {loadWith("Point 2=60:100", "Point 2=60:101"),
         Night() + ": [Software curve 2] Point 2: die Leistung muss zwischen 0 und 100 % liegen"},
        {loadWith("Point 2=60:100", "Point 2=126:100"),
         Night() + ": [Software curve 2] Point 2: die Temperatur muss zwischen 0 und 125 °C liegen"},
        {loadWith("Point 2=60:100", "Point 2=hot"),
         Night() + ": [Software curve 2] Point 2: nicht TEMP:LEISTUNG in ganzen Grad und Prozent"},
        {loadWith("Point 2=60:100", "Point 2="),
         Night() + ": [Software curve 2] Point 2: eine Kurve braucht mindestens zwei Punkte"},
        {loadWith("Point 2=60:100", "Point 2=60:100\nPoint 9=70:100"),
         Night() + ": [Software curve 2] Point 9: eine Kurve hat höchstens 8 Punkte"},
        {loadWith("Input 1=probe:2", "Input 1=probe:9"),
         Night() + ": [Software curve 2] Input 1: keine Sensorkennung (probe:1 bis probe:8 oder "
                   "hwmon:CHIP/LABEL)"},
        {loadWith("Input 1=probe:2", "Input 1="),
         Night() + ": [Software curve 2] Input 1: eine Kurve braucht mindestens einen Eingang"},
        {loadWith("Input 1=probe:2", "Input 1=probe:2\nInput 9=probe:3"),
         Night() + ": [Software curve 2] Input 9: eine Kurve hat höchstens 8 Eingänge"},
        {loadWith("Mix=max", "Mix=sum"), Night() + ": [Software curve 2] Mix: max, average oder min"},
        {loadWith("Hysteresis=2", "Hysteresis=2.25"),
         Night() + ": [Software curve 2] Hysteresis: 0 bis 20 °C in halben Grad"},
        {loadWith("Failsafe=auto", "Failsafe=off"),
         Night() + ": [Software curve 2] Failsafe: auto oder eine Leistung von 0 bis 100"},
    };
    for (const auto& [result, german] : table) {
        ASSERT_FALSE(result.Ok()) << german.toStdString();
        EXPECT_EQ(ProfileFailureText(result).toStdString(), german.toStdString()) << result.reason;
    }
}

TEST_F(GermanProfileFailureTest, TheTraysSaveOfASetupTheFileWouldRefuseSaysWhyInGerman) {
    TDeviceState::TLocked(state)->pwmFrequency = 0; // nothing the device can hold, nor a profile
    // Called directly with a name, so no dialog opens and no answers are needed.
    form.findChild<TProfileMenu*>()->SaveCurrentAs("Night");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Profile");
    // The setup is named, not the profile's file, which is never written.
    EXPECT_EQ(
        messages.shown[0].text.toStdString(),
        "die aktuelle Einstellung: [General] PWM frequency = 0 liegt außerhalb des Bereichs (100 bis 250)");
    EXPECT_FALSE(std::filesystem::exists(Night().toStdString()));
}

// No translator is loaded here. The English sentences behind `ProfileFailureText` and the `reason`
// texts must therefore stay alike word for word; changing one side alone fails this test.
TEST_F(ProfileMenuTest, InEnglishAFailureReadsAsTheReasonItself) {
    const std::vector<TProfileResult> results = {profiles.Store().Save("\xC3\x9Cmlaut", ReadSetup()),
                                                 profiles.Store().Load("Missing")};
    for (const TProfileResult& result : results) {
        EXPECT_EQ(ProfileFailureText(result).toStdString(), result.reason);
    }
}

// ---- The same items without a notification area ----

// A window on a desktop without a notification area: its context menu is the only way to the tray
// menu's items.
class WindowMenuWithoutTrayTest : public ProfileMenuTest {
protected:
    WindowMenuWithoutTrayTest() {
        windowOnly.ShowLinkState();
        // Both windows work on the same profiles, so what the second one triggers can be checked
        // through the fixture's `profiles`, `control` and `queue`.
        windowOnly.UseProfiles(*face.Profiles());
        windowOnly.UseAlarms(desk);
        // The form's call takes no argument, so the face is given the autostart first.
        face.UseAutostart(autostart);
        windowOnly.UseAutostart();
    }

    // Opens the window's context menu as a right click does, and gives its items.
    QList<QAction*> OpenWindowMenu() {
        QMenu* menu = windowOnly.findChild<QMenu*>("WindowMenu1");
        // Emitting the signal stands in for the right click. The handler has to return while the
        // menu is still open, or the `hide` below would not be reached.
        emit windowOnly.customContextMenuRequested(QPoint(4, 4));
        menu->hide();
        return menu->actions();
    }
    // The item of that name in the opened window menu or in one of its submenus, opened in turn.
    QAction* WindowItem(const QString& objectName) {
        // Searches the menu and one level of submenus, and emits `aboutToShow` before looking into
        // each, since a submenu may fill itself only then. Gives null when no item has the name.
        for (QAction* item : OpenWindowMenu()) {
            if (item->objectName() == objectName) {
                return item;
            }
            if (QMenu* submenu = item->menu()) {
                emit submenu->aboutToShow();
                for (QAction* inner : submenu->actions()) {
                    if (inner->objectName() == objectName) {
                        return inner;
                    }
                }
            }
        }
        return nullptr;
    }

    TForm1 windowOnly{context, TTrayPresence::Unavailable};
    test::TFakeNotificationSender sender;
    TAlarmDesk desk{sender, clock};
    // The desktop file lies in the test's own folder, so the autostart entry of whoever runs the
    // tests is left alone.
    TAutostart autostart{dir.Path("config/autostart/org.kovarin.Controller.desktop"),
                         "/opt/kovarin-controller"};
};

TEST_F(WindowMenuWithoutTrayTest, OffersEveryItemOfTheTrayMenuInItsOrder) {
    const QList<QAction*> items = OpenWindowMenu();
    // Compares pointers: the window menu has to hold the very same actions as the tray menu, not
    // copies of them.
    EXPECT_EQ(items, windowOnly.findChild<QMenu*>("PopupMenu1")->actions());
    QStringList names;
    for (const QAction* item : items) {
        // An item that opens a submenu is listed by the name of that menu.
        names.append(item->menu() != nullptr ? item->menu()->objectName() : item->objectName());
    }
    EXPECT_EQ(names, (QStringList{"History1", "Show1", "StartOnLogin1", "Notifications1", "ProfilesMenu",
                                  "Close1"}));
    for (const char* name : {"SaveProfile1", "FullSpeed1", "DeleteProfile1"}) {
        EXPECT_NE(WindowItem(name), nullptr) << name;
    }
}

TEST_F(WindowMenuWithoutTrayTest, FullSpeedFromTheWindowMenuRunsEveryChannelAtFullPower) {
    QAction* fullSpeed = WindowItem("FullSpeed1");
    ASSERT_NE(fullSpeed, nullptr);
    fullSpeed->trigger();
    for (const TProfileChannel& channel : control.CaptureProfile().channels) {
        EXPECT_EQ(channel.mode, cmManual);
        EXPECT_EQ(channel.manualPower, 100);
    }
    // The fixture emptied the queue, so each power command found here comes from this click. It
    // shows that the new setup is sent to the device and not merely noted in the model.
    const std::vector<TCommandPair> queued = queue.Contents();
    for (int channel = 1; channel <= ChannelCount; ++channel) {
        const TCommandPair power{static_cast<int16_t>(PowerCommand(channel)), 100};
        EXPECT_NE(std::find(queued.begin(), queued.end(), power), queued.end()) << "channel " << channel;
    }
    ASSERT_TRUE(profiles.Timed().has_value());
    EXPECT_EQ(profiles.Timed()->until, clock.Now() + 15min);
}

TEST_F(WindowMenuWithoutTrayTest, TheNotificationsSwitchFromTheWindowMenuIsKept) {
    QAction* notifications = WindowItem("Notifications1");
    ASSERT_NE(notifications, nullptr);
    // One trigger flips the switch, so it has to be on beforehand for the checks below to mean
    // anything.
    ASSERT_TRUE(notifications->isChecked());
    notifications->trigger();
    EXPECT_FALSE(desk.NotificationsOn());
    // Read back from the settings, as the desk's own flag would not show that the choice is
    // stored.
    EXPECT_FALSE(ReadDesktopNotifications(settings));
}

TEST_F(WindowMenuWithoutTrayTest, AProfileAppliedFromTheWindowMenuReachesTheDevice) {
    TProfile quiet = control.CaptureProfile();
    quiet.pwmFrequency = quiet.pwmFrequency == 100 ? 101 : 100;
    ASSERT_TRUE(profiles.Store().Save("Quiet", quiet).Ok());
    QAction* apply = nullptr;
    for (QAction* item : OpenWindowMenu()) {
        if (QMenu* submenu = item->menu()) {
            emit submenu->aboutToShow();
            // Profile names stand at the top of the submenu. The check on the text "Quiet" below
            // makes sure that the right submenu was picked.
            apply = submenu->actions().front();
        }
    }
    ASSERT_NE(apply, nullptr);
    ASSERT_EQ(apply->text(), "Quiet");
    apply->trigger();
    EXPECT_EQ(control.CaptureProfile().pwmFrequency, quiet.pwmFrequency);
    // Empty since the fixture's constructor, so any entry was put there by applying the profile.
    EXPECT_FALSE(queue.Contents().empty());
    EXPECT_TRUE(messages.shown.empty());
}

class ResetBackupTest : public ProfileMenuTest {
protected:
    // Presses "&Reset hardware" in a General dialog and gives back the line under it.
    QString ClickReset() {
        // A fresh dialog for each press, filled by calling `FormShow` by hand because it is never
        // put on screen. The label's text is copied out before the dialog is destroyed.
        TGeneralForm general(context, nullptr);
        general.FormShow();
        general.findChild<QPushButton*>("Button1")->click();
        return general.findChild<QLabel*>("ResetBackup")->text();
    }
    // Gives a count and not a yes or no, so that a second reset shows. Nothing here empties the
    // queue, so the number grows over a test.
    int ResetsQueued() const {
        const std::vector<TCommandPair> queued = queue.Contents();
        return static_cast<int>(std::count_if(queued.begin(), queued.end(),
                                              [](const TCommandPair& pair) { return pair.command == 53; }));
    }
    // The profile named in the line, between its quotes.
    static std::string NamedProfile(const QString& line) {
        // Skips the opening quote and takes as many characters as the pattern has, 29, which fits
        // the 32 a profile name may have. Returns an empty name when the line mentions no backup.
        const qsizetype at = line.indexOf("\"Before reset ");
        if (at < 0) {
            return {};
        }
        return line.mid(at + 1, QString("Before reset YYYY-MM-DD HH-MM").size()).toStdString();
    }
};

TEST_F(ResetBackupTest, TheSetupIsSavedAsAProfileAndTheResetGoesOutWithoutAQuestion) {
    const QString line = ClickReset();
    const std::string name = NamedProfile(line);
    ASSERT_FALSE(name.empty()) << line.toStdString();
    EXPECT_EQ(profiles.List(), std::vector<std::string>{name});
    const TProfileLoad saved = profiles.Store().Load(name);
    ASSERT_TRUE(saved.Ok()) << saved.reason;
    // The reset is only queued at this point and the model is unchanged, so the current setup is
    // still the one that was saved.
    EXPECT_EQ(saved.profile, control.CaptureProfile());
    EXPECT_EQ(ResetsQueued(), 1);
    EXPECT_TRUE(messages.shown.empty());
}

// The second press may come after the device has restarted with its factory settings: the backup
// of the minute must still hold the setup from before the first reset.
TEST_F(ResetBackupTest, ASecondResetInTheSameMinuteKeepsTheFirstBackup) {
    for (int attempt = 0; attempt < 2; ++attempt) { // once more if the minute turned in between
        // A second attempt has to start without the backups of the first. One left over from the
        // same minute would be kept, and would hold a setup other than `before`.
        for (const std::string& name : profiles.List()) {
            ASSERT_TRUE(profiles.Delete(name).Ok());
        }
        const TProfile before = control.CaptureProfile();
        const std::string first = NamedProfile(ClickReset());
        {
            TDeviceState::TLocked model(state);
            model->resetting = false; // the worker has read the device again after the first reset
            // Makes the setup differ from the saved one; otherwise a backup that was overwritten
            // would look the same as one that was kept.
            model->channels[0].tempWarn += 5;
        }
        ASSERT_NE(control.CaptureProfile(), before);
        const std::string second = NamedProfile(ClickReset());
        // Different names mean that the two presses fell into different minutes, which says
        // nothing about the rule tested here.
        if (first != second) {
            continue;
        }
        const TProfileLoad saved = profiles.Store().Load(first);
        ASSERT_TRUE(saved.Ok()) << saved.reason;
        EXPECT_EQ(saved.profile, before);
        // The queue still holds the resets of an abandoned attempt: 2 after the first round, 4
        // after the second. The second press must send its reset even though it writes no new
        // backup.
        EXPECT_EQ(ResetsQueued(), 2 * (attempt + 1));
        return;
    }
    FAIL() << "the minute turned between two presses twice";
}

TEST_F(ResetBackupTest, ABackupThatCannotBeWrittenStopsTheReset) {
    // No profile has been saved in this test, so the path is still free for a plain file, and the
    // store cannot create its folder there.
    std::ofstream(dir.Path("profiles")) << "a file where the folder should be";
    ClickReset();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith("The current setup could not be saved as a profile"))
        << messages.shown[0].text.toStdString();
    // The backup has to come before the reset is queued. In the other order the setup would be
    // lost although the user was told that saving failed.
    EXPECT_EQ(ResetsQueued(), 0);
}

} // namespace
} // namespace kovarin::uitest
