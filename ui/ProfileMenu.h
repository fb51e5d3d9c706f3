// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ControllerFace.h"
#include "core/ProfileFace.h"
#include "services/Notifications.h"
#include "ui/UiServices.h"

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace kovarin {

// The tray menu's "&Profiles" submenu: the saved profiles, ticked when the device matches them,
// "Save current as…", "Full speed for 15 minutes" and "Delete…". The list is read afresh each time
// the menu opens, so files copied into the folder meanwhile show up.
class TProfileMenu : public QObject {
    Q_OBJECT
public:
    // The submenu goes into `parent` (before `before` when given); questions and errors are shown
    // over `window`. `face` tells whether the device's setup has been read, and so can be saved.
    TProfileMenu(IProfileFace& profiles, const IControllerFace& face, IMessageSink& messages, QWidget& window,
                 QMenu& parent, QAction* before);

    QMenu& Menu() { return *menu; }
    // Rebuilds the items from the profiles folder and the device's setup; the menu does it on opening.
    void Fill();

    // The profile items' actions, for tests and the keyboard: apply, save, full speed, delete.
    void ApplyProfile(const QString& name);
    void SaveCurrentAs(const QString& name);
    void FullSpeed();
    void DeleteProfile(const QString& name);

signals:
    // A profile was applied, saved or deleted: the tray's tooltip may change.
    void changed();

private:
    // Shows the failure of an operation; false when there was one.
    bool Report(const TProfileResult& result, TChangeRefusal refusal = TChangeRefusal::None);
    // Shows why the device's setup cannot be saved now; false when it can.
    bool SaveRefused();
    // Asks before a save replaces the profile of that name; true when there is none or the user agrees.
    bool MayReplace(const QString& name);
    void AskSave();
    void AskDelete();

    IProfileFace& profiles;
    const IControllerFace& face;
    IMessageSink& messages;
    QWidget& window;
    QMenu* menu = nullptr;
};

// A profile operation's failure in the user's language: the English reason's sentence translated,
// with the file, section, key and value it names as they are. A reason of another shape is shown as
// it is.
QString ProfileFailureText(const TProfileResult& result);

// The tray's line about a timed profile: "Full speed runs until 14:35", or empty when none runs.
QString TimedProfileLine(const IProfileFace& profiles);

} // namespace kovarin
