// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ProfileMenu.h"

#include "ui/dialogs/DialogSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QInputDialog>
#include <QLocale>
#include <QMenu>

#include <chrono>

namespace kovarin {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::minutes FullSpeedTime = 15min;

// A profile's name is shown as it is: '&' cannot occur in one, so no item gets a shortcut by it.
QString Shown(const std::string& name) {
    return QString::fromStdString(name);
}

} // namespace

TProfileMenu::TProfileMenu(TProfileOperations& profiles, IMessageSink& messages, QWidget& window,
                           QMenu& parent, QAction* before)
    : QObject(&parent), profiles(profiles), messages(messages), window(window) {
    menu = new QMenu(tr("&Profiles"), &parent);
    menu->setObjectName("ProfilesMenu");
    parent.insertMenu(before, menu);
    connect(menu, &QMenu::aboutToShow, this, &TProfileMenu::Fill);
    Fill();
}

void TProfileMenu::Fill() {
    menu->clear();
    const std::optional<std::string> active = profiles.Active();
    for (const std::string& name : profiles.List()) {
        QAction* item = menu->addAction(Shown(name));
        item->setCheckable(true);
        item->setChecked(active == name);
        const QString profile = Shown(name);
        connect(item, &QAction::triggered, this, [this, profile] { ApplyProfile(profile); });
    }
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
    remove->setEnabled(!profiles.List().empty());
    connect(remove, &QAction::triggered, this, &TProfileMenu::AskDelete);
}

bool TProfileMenu::Report(const TProfileResult& result, TChangeRefusal refusal) {
    if (result.Ok()) {
        return true;
    }
    const QString text =
        refusal != TChangeRefusal::None ? RefusalText(refusal) : QString::fromStdString(result.reason);
    messages.ShowError(tr("Profiles"), text);
    return false;
}

void TProfileMenu::ApplyProfile(const QString& name) {
    const TProfileApplyResult result = profiles.Apply(name.toStdString());
    Report(result, result.refusal);
    emit changed();
}

void TProfileMenu::SaveCurrentAs(const QString& name) {
    if (Report(profiles.Save(name.toStdString()))) {
        emit changed();
    }
}

void TProfileMenu::FullSpeed() {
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
    bool ok = false;
    const QString name =
        QInputDialog::getText(&window, tr("Save profile"), tr("Name (letters, digits, spaces, '-' and '_'):"),
                              QLineEdit::Normal, QString(), &ok);
    if (ok) {
        SaveCurrentAs(name);
    }
}

void TProfileMenu::AskDelete() {
    QStringList names;
    for (const std::string& name : profiles.List()) {
        names.append(Shown(name));
    }
    bool ok = false;
    const QString name =
        QInputDialog::getItem(&window, tr("Delete profile"), tr("Profile to delete:"), names, 0, false, &ok);
    if (ok && !name.isEmpty()) {
        DeleteProfile(name);
    }
}

namespace {

// A profile's name as the user reads it: "Full speed" in the user's language.
QString ShownProfile(const std::string& name) {
    return name == FullSpeedProfileName ? QCoreApplication::translate("TProfileMenu", "Full speed")
                                        : Shown(name);
}

} // namespace

TNotification TimedReturnNotification(const std::string& name) {
    TNotification notification;
    notification.summary = QCoreApplication::translate("TProfileMenu", "Timed profile ended");
    notification.body =
        QCoreApplication::translate("TProfileMenu", "%1 has ended: the setup from before it is back.")
            .arg(NotificationText(ShownProfile(name)));
    return notification;
}

QString TimedProfileLine(const TProfileOperations& profiles) {
    if (!profiles.Timed()) {
        return {};
    }
    const QDateTime until = QDateTime::currentDateTime().addSecs(profiles.TimeLeft().count());
    const QString shown = ShownProfile(profiles.Timed()->name);
    const QString time = QLocale().toString(until.time(), QLocale::ShortFormat);
    if (profiles.Timed()->resumed) {
        return QCoreApplication::translate("TProfileMenu", "%1 runs until %2, resumed after a restart")
            .arg(shown, time);
    }
    return QCoreApplication::translate("TProfileMenu", "%1 runs until %2").arg(shown, time);
}

} // namespace kovarin
