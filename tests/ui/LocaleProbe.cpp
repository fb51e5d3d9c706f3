// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the language the program would choose in this environment ("de", or nothing for English),
// with the translations embedded in the user-interface library. The locale tests run it with the
// environment of each case, since a process reads its locale from the environment once.

#include "ui/Translations.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString language = kovarin::LoadTranslations(app);
    std::printf("language=%s\nclose=%s\n", qPrintable(language),
                qPrintable(QCoreApplication::translate("kovarin::TForm1", "&Close")));
    return 0;
}
