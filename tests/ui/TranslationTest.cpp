// SPDX-License-Identifier: GPL-3.0-or-later
// The German translation and the choice of language: every fixed text of the main window and the
// dialogs is German, no text lacks its translation, the texts fit their controls, and what the
// program writes (commands, the settings file, readings) is the same in every language.

#include "ui/MainWindow.h"
#include "ui/Translations.h"
#include "ui/Version.h"
#include "ui/dialogs/AboutForm.h"
#include "ui/dialogs/ChannelDialog.h"
#include "ui/dialogs/EffectsForm.h"
#include "ui/dialogs/FanSetupForm.h"
#include "ui/dialogs/GeneralForm.h"
#include "ui/dialogs/SensorsForm.h"

#include "WindowHarness.h"

#include <QAbstractButton>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace kovarin::uitest {
namespace {

// Takes every translator out of the application again: the other tests read English.
void UnloadTranslations() {
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        delete translator;
    }
}

class GermanScope {
public:
    GermanScope() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // as on a German desktop
        language = LoadTranslations(*qApp, QLocale(QLocale::German, QLocale::Germany));
    }
    ~GermanScope() {
        UnloadTranslations();
        QLocale::setDefault(QLocale::c());
    }
    QString language;
};

// The windows' fixed texts, in a fixed order: window titles, labels, frame titles, buttons,
// items and read-only text.
std::vector<QString> TextsOf(const QWidget& window) {
    std::vector<QString> texts{window.windowTitle()};
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        texts.push_back(label->text());
    }
    for (const QGroupBox* group : window.findChildren<QGroupBox*>()) {
        texts.push_back(group->title());
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        texts.push_back(button->text());
    }
    for (const QPlainTextEdit* memo : window.findChildren<QPlainTextEdit*>()) {
        texts.push_back(memo->toPlainText());
    }
    for (const QWidget* child : window.findChildren<QWidget*>()) {
        texts.push_back(child->accessibleName());
    }
    return texts;
}

// Names, addresses, numbers and words that German writes as English does.
const std::set<QString> SameInGerman = {"",
                                        "Velmor",
                                        " Kovarin Controller",
                                        "Kelwarrow,",
                                        "Kelwarrow",
                                        " Kovarins",
                                        "Velmor Kovarin Controller",
                                        "Temp.:",
                                        "-",
                                        "0",
                                        "0 %",
                                        "°C",
                                        QStringLiteral("Version %1").arg(ProgramVersion)};

bool IsAddress(const QString& text) {
    return text.startsWith("http") || text.startsWith("www.");
}

struct TWindowTexts {
    const char* name;
    QWidget& (*window)(TForm1&);
};

void PrintTo(const TWindowTexts& row, std::ostream* out) {
    *out << row.name;
}

const TWindowTexts Windows[] = {
    {"MainWindow", [](TForm1& f) -> QWidget& { return f; }},
    {"ChannelDialog",
     [](TForm1& f) -> QWidget& {
         f.ChannelDialog().PrepareForChannel(0);
         return f.ChannelDialog();
     }},
    {"SensorsForm", [](TForm1& f) -> QWidget& { return f.SensorsDialog(); }},
    {"FanSetupForm", [](TForm1& f) -> QWidget& { return f.FansDialog(); }},
    {"EffectsForm", [](TForm1& f) -> QWidget& { return f.EffectsDialog(); }},
    {"GeneralForm", [](TForm1& f) -> QWidget& { return f.GeneralDialog(); }},
    {"AboutForm", [](TForm1& f) -> QWidget& { return f.AboutDialog(); }},
};

// A fresh main window with its dialogs, in the language loaded now.
using TProgram = TWindowHarness;

class TranslationTest : public ::testing::Test {
protected:
    ~TranslationTest() override { UnloadTranslations(); }
};

class GermanWindowTest : public TranslationTest, public ::testing::WithParamInterface<TWindowTexts> {};

// Each fixed text differs from its English one, unless German writes it the same.
TEST_P(GermanWindowTest, FixedTextsAreGerman) {
    TProgram english;
    const std::vector<QString> englishTexts = TextsOf(GetParam().window(english.form));
    GermanScope german;
    ASSERT_EQ(german.language, "de");
    TProgram program;
    const std::vector<QString> germanTexts = TextsOf(GetParam().window(program.form));
    ASSERT_EQ(germanTexts.size(), englishTexts.size());
    for (std::size_t k = 0; k < englishTexts.size(); ++k) {
        const QString& text = englishTexts[k];
        if (SameInGerman.count(text) == 0 && !IsAddress(text)) {
            EXPECT_NE(germanTexts[k], text) << "untranslated: \"" << text.toStdString() << '"';
        }
    }
}

// How wide a control must be to show its whole text.
int NeededWidth(const QWidget& control, QString& text) {
    const QFontMetrics metrics = control.fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        text = label->text();
        return label->pixmap().isNull() ? label->sizeHint().width() : 0;
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        text = button->text();
        return metrics.horizontalAdvance(QString(text).remove('&')) + 6; // the frame's few pixels
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        text = button->text(); // check boxes and radio items: their mark and their text
        return button->sizeHint().width();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(&control)) {
        text = group->title();
        return metrics.horizontalAdvance(text) + 12;
    }
    return 0;
}

// No German text is cut off: every label, button and frame is at least as wide as its text.
TEST_P(GermanWindowTest, GermanTextsFitTheirControls) {
    GermanScope german;
    TProgram program;
    QWidget& window = GetParam().window(program.form);
    window.show(); // lays out every frame inside
    int checked = 0;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        QString text;
        const int needed = NeededWidth(*control, text);
        if (control->window() != &window || text.isEmpty()) {
            continue;
        }
        ++checked;
        EXPECT_GE(control->width(), needed)
            << control->metaObject()->className() << " \"" << text.toStdString() << '"';
    }
    EXPECT_GT(checked, 3);
    window.hide();
}

INSTANTIATE_TEST_SUITE_P(Windows, GermanWindowTest, ::testing::ValuesIn(Windows),
                         [](const auto& info) { return std::string(info.param.name); });

// What a dialog's save queues and writes, and what the main window shows of a reading.
struct TOutput {
    std::vector<TCommandPair> queued;
    QByteArray settingsFile;
    QString reading;
};

TOutput SaveEverything() {
    TProgram program;
    for (int s = 0; s < SensorCount; ++s) {
        TDeviceState::TLocked model(program.state);
        model->sensors[s].name.Set("Sensor " + std::to_string(s + 1));
        model->sensors[s].scaleFactor = 50;
        model->sensors[s].scaledTemp = 23.5f + s;
    }
    for (int c = 0; c < ChannelCount; ++c) {
        TDeviceState::TLocked(program.state)->channels[c].name.Set("Fan " + std::to_string(c + 1));
    }
    program.form.SensorsDialog().FormShow();
    program.form.SensorsDialog().findChild<QPushButton*>("Button1")->click();
    program.form.FansDialog().FormShow();
    program.form.FansDialog().findChild<QPushButton*>("Button1")->click();
    program.form.GeneralDialog().FormShow();
    program.form.GeneralDialog().findChild<QPushButton*>("BitBtn1")->click();
    program.form.EffectsDialog().FormShow();
    program.form.EffectsDialog().findChild<QPushButton*>("Button1")->click();
    program.form.ShowReadings();

    TOutput output;
    output.queued = program.queue.Contents();
    QFile file(QString::fromStdString(program.settings.Path()));
    if (file.open(QIODevice::ReadOnly)) {
        output.settingsFile = file.readAll();
    }
    output.reading = program.form.findChild<QLineEdit*>("Edit1")->text();
    EXPECT_TRUE(program.messages.shown.empty());
    return output;
}

TEST_F(TranslationTest, WireSettingsAndNumbersAreTheSameInGerman) {
    const TOutput english = SaveEverything();
    ASSERT_FALSE(english.queued.empty());
    ASSERT_FALSE(english.settingsFile.isEmpty());
    GermanScope german;
    ASSERT_EQ(german.language, "de");
    const TOutput inGerman = SaveEverything();
    EXPECT_TRUE(inGerman.queued == english.queued);
    EXPECT_EQ(inGerman.settingsFile, english.settingsFile);
    EXPECT_EQ(english.reading, "23.5");
    EXPECT_EQ(inGerman.reading, "23.5"); // a decimal point, not a comma
}

// lupdate, run over the sources into a copy of the German file, finds every text translated:
// nothing new, nothing unfinished.
TEST_F(TranslationTest, NoGermanTextIsUnfinished) {
    QTemporaryDir dir;
    const QString copy = dir.filePath("kovarin_de.ts");
    ASSERT_TRUE(QFile::copy(KOVARIN_TS_FILE, copy));
    QProcess lupdate;
    lupdate.setWorkingDirectory(KOVARIN_SOURCE_DIR);
    lupdate.start(KOVARIN_LUPDATE, {"-I", KOVARIN_SOURCE_DIR, "-locations", "none", "-no-obsolete",
                                    QString("@") + KOVARIN_TRANSLATED_SOURCES, "-ts", copy});
    ASSERT_TRUE(lupdate.waitForFinished(120000));
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
    QFile updated(copy);
    ASSERT_TRUE(updated.open(QIODevice::ReadOnly));
    const QByteArray text = updated.readAll();
    EXPECT_FALSE(text.contains("type=\"unfinished\"")) << "texts without a German translation";
    EXPECT_GT(text.count("<translation>"), 100);
}

// The language comes from the environment as the C library reads it; English and C keep every
// text English, and a language without a translation falls back to English without a word.
struct TLocaleCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> environment;
    const char* language;
    const char* closeItem;
};

void PrintTo(const TLocaleCase& c, std::ostream* out) {
    *out << c.name;
}

const TLocaleCase LocaleCases[] = {
    {"German", {{"LANG", "de_DE.UTF-8"}}, "de", "&Beenden"},
    {"AustrianGerman", {{"LANG", "de_AT.UTF-8"}}, "de", "&Beenden"},
    {"English", {{"LANG", "en_US.UTF-8"}}, "", "&Close"},
    {"C", {{"LANG", "C"}}, "", "&Close"},
    {"Unset", {}, "", "&Close"},
    {"NoTranslation", {{"LANG", "fr_FR.UTF-8"}}, "", "&Close"},
    {"LanguageListFirst", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de:en"}}, "de", "&Beenden"},
    {"LanguageListFallsThrough", {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr:de"}}, "de", "&Beenden"},
    {"CIgnoresLanguageList", {{"LANG", "C"}, {"LANGUAGE", "de"}}, "", "&Close"},
    {"MessagesCategory", {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}}, "de", "&Beenden"},
    {"AllCategoriesWin", {{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "C"}}, "", "&Close"},
};

class LocaleChoiceTest : public ::testing::TestWithParam<TLocaleCase> {};

TEST_P(LocaleChoiceTest, LanguageFromTheEnvironment) {
    QProcessEnvironment environment;
    environment.insert("PATH", qEnvironmentVariable("PATH"));
    for (const auto& [name, value] : GetParam().environment) {
        environment.insert(name, value);
    }
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(KOVARIN_LOCALE_PROBE);
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_EQ(output, QString("language=%1\nclose=%2\n").arg(GetParam().language, GetParam().closeItem));
    EXPECT_TRUE(probe.readAllStandardError().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Environments, LocaleChoiceTest, ::testing::ValuesIn(LocaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged or missing translation file leaves the program in English, with no message box.
TEST_F(TranslationTest, BrokenOrMissingFileFallsBackToEnglish) {
    QTemporaryDir dir;
    QFile broken(dir.filePath("kovarin_de.qm"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a translation file at all");
    broken.close();
    const QString cases[] = {dir.path(), dir.filePath("missing")};
    for (const QString& directory : cases) {
        EXPECT_EQ(LoadTranslations(*qApp, QLocale(QLocale::German), directory), "");
        EXPECT_TRUE(qApp->findChildren<QTranslator*>().isEmpty());
        EXPECT_EQ(QCoreApplication::translate("kovarin::TForm1", "&Close"), "&Close");
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<QMessageBox*>(top), nullptr);
    }
}

} // namespace
} // namespace kovarin::uitest
