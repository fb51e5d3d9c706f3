// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ProfileMenu.h"

#include "ui/dialogs/DialogSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QInputDialog>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>

namespace kovarin {

namespace {

using namespace std::chrono_literals;

// Builds the profiles submenu, carries out its items through IProfileFace and words the outcome
// for the user. Fill makes the items; a click goes through a dialog (save, delete) or straight to
// an operation, whose result passes through Report before changed() tells listeners.
// ProfileFailureText turns an English reason into the user's language by trying a table of
// patterns, with RangeText and WithParts as helpers. No list of profiles is kept between calls:
// the methods ask the face again, because the folder can change while a menu or dialog is open.
constexpr std::chrono::minutes FullSpeedTime = 15min;

// A profile's name is shown as it is: '&' cannot occur in one, so no item gets a shortcut by it.
QString Shown(const std::string& name) {
    // ApplyProfile and DeleteProfile get this text back and turn it into a std::string again, so
    // it must stay reversible. A translated or shortened name here would make them look for a
    // profile that does not exist.
    return QString::fromStdString(name);
}

// The sentences of settings/Profiles.cpp's reasons, each with the file, section, key, value and
// range it names as captures, and the same sentence to translate around them. The English text is
// the reason itself, so an English interface shows it unchanged. A reason reworded there no longer
// matches and shows in English: GermanProfileFailureTest makes each reason through the real store,
// so it tells.
struct TReasonShape {
    // The captures, counted from 1, become %1, %2 and so on in `text`, so adding or removing a
    // group means renumbering the markers and checking rangeArgument. The lazy (.*?) at the start
    // ends the file's name at the first ": [" from which the rest still matches.
    const char* pattern;
    // Serves as the lookup key for translate() as well as the English fallback, so it must stay
    // the literal marked for the "TProfileFailure" context.
    const char* text;
    int rangeArgument; // the capture, from 1, that holds a range such as "0 to 2"; 0 for none
};

// Tried from top to bottom, and the first match wins. A new shape that is looser than an existing
// one belongs below it, or it would take over the other's reasons.
constexpr auto ReasonShapes = std::to_array<TReasonShape>({
    {R"re(^invalid profile name "(.*)": use 1 to 32 .*$)re",
     QT_TRANSLATE_NOOP("TProfileFailure", "invalid profile name \"%1\": use 1 to 32 ASCII letters, digits, "
                                          "spaces, '-' or '_'"),
     0},
    {R"re(^invalid profile name "(.*)": a name neither starts nor ends with a space$)re",
     QT_TRANSLATE_NOOP("TProfileFailure",
                       "invalid profile name \"%1\": a name neither starts nor ends with a space"),
     0},
    {R"re(^(.*?): \[([^]]*)\] (.*) is given twice$)re",
     QT_TRANSLATE_NOOP("TProfileFailure", "%1: [%2] %3 is given twice"), 0},
    {R"re(^(.*?): \[([^]]*)\] Alarm temperature = (.*) must lie above the Full power temperature \((.*)\) and at most at 127\.5, or be 0 for no alarm$)re",
     QT_TRANSLATE_NOOP("TProfileFailure", "%1: [%2] Alarm temperature = %3 must lie above the Full power "
                                          "temperature (%4) and at most at 127.5, or be 0 for no alarm"),
     0},
    {R"re(^(.*?): \[([^]]*)\] Hysteresis = (.*) must not exceed the Alarm temperature \((.*)\)$)re",
     QT_TRANSLATE_NOOP("TProfileFailure",
                       "%1: [%2] Hysteresis = %3 must not exceed the Alarm temperature (%4)"),
     0},
    {R"re(^(.*?): \[([^]]*)\] Curve temperature (\d) = (.*) lies above the Full power temperature \((.*)\)$)re",
     QT_TRANSLATE_NOOP("TProfileFailure",
                       "%1: [%2] Curve temperature %3 = %4 lies above the Full power temperature (%5)"),
     0},
    // A software curve's section: the rule broken is translated as a range is.
    {R"re(^(.*?): \[(Software curve [1-4])\] (Input \d+|Point \d+|Mix|Hysteresis|Failsafe): (.*)$)re",
     QT_TRANSLATE_NOOP("TProfileFailure", "%1: [%2] %3: %4"), 4},
    {R"re(^no profile named "(.*)" \((.*)\)$)re",
     QT_TRANSLATE_NOOP("TProfileFailure", "no profile named \"%1\" (%2)"), 0},
    {R"re(^(.*?): \[([^]]*)\] (.*) is missing$)re",
     QT_TRANSLATE_NOOP("TProfileFailure", "%1: [%2] %3 is missing"), 0},
    {R"re(^(.*?): \[([^]]*)\] (.*) = "(.*)" is not a valid value \((.*)\)$)re",
     QT_TRANSLATE_NOOP("TProfileFailure", "%1: [%2] %3 = \"%4\" is not a valid value (%5)"), 5},
    {R"re(^(.*?): \[([^]]*)\] (.*) = (.*) is out of range \((.*)\)$)re",
     QT_TRANSLATE_NOOP("TProfileFailure", "%1: [%2] %3 = %4 is out of range (%5)"), 5},
    {R"re(^(.*?): \[([^]]*)\] the curve falls: each point must lie at or above the one before it$)re",
     QT_TRANSLATE_NOOP("TProfileFailure", "%1: [%2] the curve falls: each point must lie at or above the one "
                                          "before it"),
     0},
    {R"re(^the profile sets curve mode for a channel without a software curve$)re",
     QT_TRANSLATE_NOOP("TProfileFailure",
                       "the profile sets curve mode for a channel without a software curve"),
     0},
    {R"re(^(.*): a value is out of range$)re",
     QT_TRANSLATE_NOOP("TProfileFailure", "%1: a value is out of range"), 0},
    {R"re(^(.*): it is larger than 64 KiB$)re",
     QT_TRANSLATE_NOOP("TProfileFailure", "%1: it is larger than 64 KiB"), 0},
    {R"re(^(.*): it is .*not a regular file$)re",
     QT_TRANSLATE_NOOP("TProfileFailure", "%1: it is not a regular file"), 0},
    {R"re(^(.*): it cannot be read \((.*)\)$)re",
     QT_TRANSLATE_NOOP("TProfileFailure", "%1: it cannot be read (%2)"), 0},
    {R"re(^Unable to write to (.*)$)re", QT_TRANSLATE_NOOP("TProfileFailure", "Unable to write to %1"), 0},
    {R"re(^Unable to remove (.*) \((.*)\)$)re",
     QT_TRANSLATE_NOOP("TProfileFailure", "Unable to remove %1 (%2)"), 0},
});

// The rules a software curve's section breaks, as settings/SoftwareCurveSettings.cpp words them.
constexpr auto CurveRules = std::to_array<const char*>({
    QT_TRANSLATE_NOOP("TProfileFailure", "not a sensor id (probe:1 to probe:8, or hwmon:CHIP/LABEL)"),
    QT_TRANSLATE_NOOP("TProfileFailure", "a curve has at most 8 inputs"),
    QT_TRANSLATE_NOOP("TProfileFailure", "a curve has at most 8 points"),
    QT_TRANSLATE_NOOP("TProfileFailure", "a curve needs at least one input"),
    QT_TRANSLATE_NOOP("TProfileFailure", "a curve needs at least two points"),
    QT_TRANSLATE_NOOP("TProfileFailure", "not TEMP:POWER in whole degrees and percent"),
    QT_TRANSLATE_NOOP("TProfileFailure", "the temperature must lie from 0 to 125 °C"),
    QT_TRANSLATE_NOOP("TProfileFailure", "the power must lie from 0 to 100 %"),
    QT_TRANSLATE_NOOP("TProfileFailure", "the temperature must be above the point before"),
    QT_TRANSLATE_NOOP("TProfileFailure", "the power must not fall below the point before"),
    QT_TRANSLATE_NOOP("TProfileFailure", "max, average or min"),
    QT_TRANSLATE_NOOP("TProfileFailure", "0 to 20 °C in half degrees"),
    QT_TRANSLATE_NOOP("TProfileFailure", "auto, or a power from 0 to 100"),
});

// "100 to 250", "0 or 1" and a software curve's rules in the user's language; the modes' names
// are the file's own words.
QString RangeText(const QString& range) {
    // The whole text must equal a rule; a rule inside a longer text is not found.
    for (const char* rule : CurveRules) {
        // The rules are read as UTF-8 because some contain a degree sign, which takes two bytes
        // there. Read as Latin-1, those would never equal the reason's text.
        if (range == QString::fromUtf8(rule)) {
            return QCoreApplication::translate("TProfileFailure", rule);
        }
    }
    // Anchored at both ends, so "0 to 2" and "-10 to 40" match, while "0 to 20 °C in half degrees"
    // does not and needs its entry among the rules above.
    static const QRegularExpression span(QStringLiteral(R"re(^(-?\d+) to (-?\d+)$)re"));
    if (const QRegularExpressionMatch match = span.match(range); match.hasMatch()) {
        return QCoreApplication::translate("TProfileFailure", "%1 to %2")
            .arg(match.captured(1), match.captured(2));
    }
    if (range == QLatin1String("0 or 1")) {
        return QCoreApplication::translate("TProfileFailure", "0 or 1");
    }
    // Unknown wording is passed through, so the translated sentence around it still carries the
    // full detail.
    return range;
}

// `text` with %1, %2, … replaced by `parts` in one pass: a "%2" inside a file's name or a value
// stays as it is.
QString WithParts(const QString& text, const QStringList& parts) {
    // One digit from 1 to 9: "%0" is plain text, and "%12" is the marker %1 followed by a 2. A
    // shape can thus use at most nine captures.
    static const QRegularExpression marker(QStringLiteral("%([1-9])"));
    QString out;
    // Start of the text not yet copied. The matches come from `text` and never from `out`, which
    // is why markers inside inserted parts are left alone.
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = marker.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The part is chosen by the marker's digit and not by its position, so a translation may
        // reorder or repeat markers. With parts {"a.ini", "Mix"}, "%2 in %1" gives "Mix in a.ini".
        const qsizetype index = match.captured(1).toInt() - 1;
        out += text.mid(from, match.capturedStart() - from);
        // A marker without a part stays as written instead of reading past the end of the list.
        out += index < parts.size() ? parts[index] : match.captured();
        from = match.capturedEnd();
    }
    // Adds what follows the last marker; without markers this is the whole text.
    return out + text.mid(from);
}

} // namespace

QString ProfileFailureText(const TProfileResult& result) {
    const QString reason = QString::fromStdString(result.reason);
    for (const TReasonShape& shape : ReasonShapes) {
        // The patterns are plain ASCII, so Latin-1 reads them exactly.
        const QRegularExpression pattern(QString::fromLatin1(shape.pattern));
        const QRegularExpressionMatch match = pattern.match(reason);
        if (!match.hasMatch()) {
            continue;
        }
        QStringList parts;
        // Capture 0 is the whole match, so the parts start at 1, and a rangeArgument of 0 equals
        // no index. For "a.ini: [Fan] Mode = 7 is out of range (0 to 2)" the parts are "a.ini",
        // "Fan", "Mode", "7" and the translated range, since rangeArgument is 5.
        for (int i = 1; i <= pattern.captureCount(); ++i) {
            parts.append(i == shape.rangeArgument ? RangeText(match.captured(i)) : match.captured(i));
        }
        // A setup that no profile could hold is named as the setup, not as a file.
        if (!parts.isEmpty() && parts.front() == QLatin1String("the current setup")) {
            // Replaced before the parts are inserted, so the sentence is translated as a whole
            // with this as its %1. The test for an empty list is needed because the shape about
            // curve mode has no captures.
            parts.front() = QCoreApplication::translate("TProfileFailure", "the current setup");
        }
        return WithParts(QCoreApplication::translate("TProfileFailure", shape.text), parts);
    }
    // No shape fits, so the English reason is shown rather than nothing.
    return reason;
}

// Both this object and its submenu are children of `parent` and are deleted with it. The profiles,
// face, messages and window are held by reference and must outlive this object.
TProfileMenu::TProfileMenu(IProfileFace& profiles, const IControllerFace& face, IMessageSink& messages,
                           QWidget& window, QMenu& parent, QAction* before)
    : QObject(&parent), profiles(profiles), face(face), messages(messages), window(window) {
    menu = new QMenu(tr("&Profiles"), &parent);
    menu->setObjectName("ProfilesMenu");
    parent.insertMenu(before, menu);
    connect(menu, &QMenu::aboutToShow, this, &TProfileMenu::Fill);
    // Fills the menu once at construction, so its actions can be found by name before it is first
    // opened.
    Fill();
}

void TProfileMenu::Fill() {
    // Deletes the old actions, and their connections to this object go with them. Pointers to
    // items must therefore not be kept across a call of Fill.
    menu->clear();
    const std::optional<std::string> active = profiles.Active();
    for (const std::string& name : profiles.List()) {
        QAction* item = menu->addAction(Shown(name));
        item->setCheckable(true);
        // An empty `active` equals no name, so nothing is ticked when no profile matches. Qt flips
        // the tick by itself on a click; the next Fill sets it from Active() again.
        item->setChecked(active == name);
        const QString profile = Shown(name);
        // The lambda holds its own copy of the name, because the loop's reference is gone by the
        // time the item is clicked.
        connect(item, &QAction::triggered, this, [this, profile] { ApplyProfile(profile); });
    }
    // A file whose name no profile may have is shown greyed, with the reason, so that it does not
    // vanish unexplained; it can never be applied.
    for (const TProfileStore::TRefusedFile& refused : profiles.RefusedFiles()) {
        QAction* item = menu->addAction(
            tr("Refused: %1")
                .arg(QString::fromStdString(std::filesystem::path(refused.path).filename().string())));
        item->setEnabled(false);
        item->setToolTip(QString::fromStdString(refused.reason));
    }
    // The separator is added only below profiles or refused files; with neither, the fixed items
    // start the menu.
    if (!menu->isEmpty()) {
        menu->addSeparator();
    }
    QAction* save = menu->addAction(tr("Save current as…"));
    save->setObjectName("SaveProfile1");
    connect(save, &QAction::triggered, this, &TProfileMenu::AskSave);
    QAction* full = menu->addAction(tr("&Full speed for 15 minutes"));
    full->setObjectName("FullSpeed1");
    connect(full, &QAction::triggered, this, &TProfileMenu::FullSpeed);
    QAction* remove = menu->addAction(tr("Delete…"));
    remove->setObjectName("DeleteProfile1");
    // Refused files do not count here: they are not in List(), and AskDelete could not offer them.
    remove->setEnabled(!profiles.List().empty());
    connect(remove, &QAction::triggered, this, &TProfileMenu::AskDelete);
}

bool TProfileMenu::Report(const TProfileResult& result, TChangeRefusal refusal) {
    if (result.Ok()) {
        return true;
    }
    // A refusal goes before the result's own reason, since it has its own translated text. Save
    // and delete pass none and so show the reason.
    const QString text = refusal != TChangeRefusal::None ? RefusalText(refusal) : ProfileFailureText(result);
    messages.ShowError(tr("Profiles"), text);
    return false;
}

void TProfileMenu::ApplyProfile(const QString& name) {
    const TProfileApplyResult result = profiles.Apply(name.toStdString());
    Report(result, result.refusal);
    // Emitted after a failed apply too, unlike after a failed save or delete, so a listener must
    // read the state anew and not take the signal as success.
    emit changed();
}

void TProfileMenu::SaveCurrentAs(const QString& name) {
    // Checked again although AskSave has done so: the device's state can change while the name
    // dialog is open, and this method can be called directly. The order matters, as a refused save
    // must not reach the store.
    if (!SaveRefused() && Report(profiles.Save(name.toStdString()))) {
        emit changed();
    }
}

bool TProfileMenu::SaveRefused() {
    // As for D-Bus SaveProfile: a setup that has not been read from the device is none to keep.
    const TChangeRefusal refusal = face.ChangeRefusal();
    if (refusal == TChangeRefusal::None) {
        return false;
    }
    messages.ShowError(tr("Profiles"), RefusalText(refusal));
    return true;
}

bool TProfileMenu::MayReplace(const QString& name) {
    const std::vector<std::string> names = profiles.List();
    // An exact comparison, so "Quiet" and "quiet" are two names and no question is asked.
    if (std::find(names.begin(), names.end(), name.toStdString()) == names.end()) {
        return true;
    }
    // No is the default button, so pressing Enter at once keeps the existing profile.
    return QMessageBox::question(&window, tr("Save profile"),
                                 tr("A profile named \"%1\" exists already. Replace it?").arg(name),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TProfileMenu::FullSpeed() {
    // The menu item's label in Fill spells out the 15 minutes; a change to FullSpeedTime must be
    // made there as well.
    const TProfileApplyResult result = profiles.ApplyFullSpeed(FullSpeedTime);
    Report(result, result.refusal);
    emit changed();
}

void TProfileMenu::DeleteProfile(const QString& name) {
    if (Report(profiles.Delete(name.toStdString()))) {
        emit changed();
    }
}

void TProfileMenu::AskSave() {
    if (SaveRefused()) {
        return; // before the user types a name for nothing
    }
    bool ok = false;
    const QString name = QInputDialog::getText(&window, tr("Save profile"),
                                               tr("Name (ASCII letters, digits, spaces, '-' and '_'):"),
                                               QLineEdit::Normal, QString(), &ok);
    // The name is not checked here: an empty or invalid one goes on to Save, and Report shows its
    // failure. The replace question is asked only after OK.
    if (ok && MayReplace(name)) {
        SaveCurrentAs(name);
    }
}

void TProfileMenu::AskDelete() {
    QStringList names;
    for (const std::string& name : profiles.List()) {
        names.append(Shown(name));
    }
    bool ok = false;
    // The list is not editable, so the answer is one of the names, with the first one preselected.
    const QString name =
        QInputDialog::getItem(&window, tr("Delete profile"), tr("Profile to delete:"), names, 0, false, &ok);
    // `ok` must be tested, because a cancelled dialog still returns the preselected name, and that
    // profile would be deleted. The name is empty if the last profile vanished after the menu was
    // filled.
    if (ok && !name.isEmpty()) {
        DeleteProfile(name);
    }
}

namespace {

// A profile's name as the user reads it: "Full speed" in the user's language.
QString ShownProfile(const std::string& name) {
    // For display only: the translated name must not be handed back to a profile operation.
    return name == FullSpeedProfileName ? QCoreApplication::translate("TProfileMenu", "Full speed")
                                        : Shown(name);
}

} // namespace

QString TimedProfileLine(const IProfileFace& profiles) {
    const std::optional<TTimedProfileView> timed = profiles.Timed();
    if (!timed) {
        return {};
    }
    // The end is worked out from the time left on every call: at 14:20 with 900 seconds left it is
    // 14:35. addSecs takes seconds, so `left` must count in them.
    const QDateTime until = QDateTime::currentDateTime().addSecs(timed->left.count());
    const QString shown = ShownProfile(timed->name);
    // Shows the time without a date, so a run from 23:50 for 15 minutes ends at 00:05.
    const QString time = QLocale().toString(until.time(), QLocale::ShortFormat);
    if (timed->resumed) {
        return QCoreApplication::translate("TProfileMenu", "%1 runs until %2, resumed after a restart")
            .arg(shown, time);
    }
    // Both texts go into one arg() call, which replaces them in a single pass, so a marker inside
    // the name would not be filled with the time.
    return QCoreApplication::translate("TProfileMenu", "%1 runs until %2").arg(shown, time);
}

} // namespace kovarin
