// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Translations.h"

#include "settings/IniFile.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace kovarin {

namespace {

// The locale category that messages follow, as the C library picks it.
QString MessagesLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return QStringLiteral("C");
}

bool IsPlainC(const QString& locale) {
    return locale == u"C" || locale == u"POSIX" || locale.startsWith(u"C.");
}

} // namespace

QLocale WantedLocale() {
    return IsPlainC(MessagesLocale()) ? QLocale::c() : QLocale::system();
}

QString LoadTranslations(QCoreApplication& app, const QLocale& locale, const QString& directory) {
    if (locale.language() == QLocale::C) {
        return {};
    }
    auto own = std::make_unique<QTranslator>(&app);
    // Tries "kovarin_de_DE.qm", then "kovarin_de.qm", for each of the locale's languages in turn;
    // a file that is not a translation is passed over.
    if (!own->load(locale, QStringLiteral("kovarin"), QStringLiteral("_"), directory) || own->isEmpty()) {
        return {};
    }
    const QLocale chosen(own->language());
    app.installTranslator(own.release());

    // Qt's own texts in the same language; without them its buttons stay English.
    auto qt = std::make_unique<QTranslator>(&app);
    if (qt->load(chosen, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        app.installTranslator(qt.release());
    }
    return QLocale::languageToCode(chosen.language());
}

QString UserText(const TSettingsWriteError& error) {
    return QCoreApplication::translate("kovarin::TSettingsWriteError", "Unable to write to %1")
        .arg(QString::fromLocal8Bit(error.Path().c_str()));
}

} // namespace kovarin
