// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace kovarin {

class TSettingsWriteError;

// The locale whose language the user reads: the system's, which Qt takes from LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG. A messages locale of C or POSIX means the untranslated English texts
// whatever LANGUAGE says, as with gettext.
QLocale WantedLocale();

// Where the program's own translations are: embedded in the executable.
inline constexpr const char* OwnTranslations = ":/i18n";

// Loads our own texts for the first of `locale`'s languages we have a translation of, and Qt's
// (standard buttons, file dialogs) for the same language, and installs both in `app` as its
// children. Without one (English, C, a language we do not have, a damaged file) nothing is
// installed and every text stays English, without a word to the user. Returns the language chosen
// ("de"), or an empty string for English.
QString LoadTranslations(QCoreApplication& app, const QLocale& locale = WantedLocale(),
                         const QString& directory = OwnTranslations);

// The texts of the core's errors, which are English, in the user's language.
QString UserText(const TSettingsWriteError& error);

} // namespace kovarin
