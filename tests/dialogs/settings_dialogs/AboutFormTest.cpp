// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/AboutForm.h"

#include "DialogTestSupport.h"

#include "ui/LinkLabel.h"
#include "ui/Version.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTest>

namespace kovarin::test {
namespace {

// Clicks the named controls of the about dialog and reads the outcome from the fakes inherited
// from TDialogTest: the addresses tried land in `urls`, and reported errors would land in
// `messages`. The form holds the base fixture's context, so it is built after those fakes and
// destroyed before them. A second fixture adds a control and address pair as parameter to the same
// setup; the remaining tests read label types, texts, fonts and positions directly.
class AboutFormTest : public TDialogTest {
protected:
    void SetUp() override { form.show(); }

    // Looked up as a plain QWidget so that one helper serves text labels and the picture alike. A
    // misspelt name throws in Child() and fails the test.
    void Click(const char* name) { QTest::mouseClick(&Child<QWidget>(form, name), Qt::LeftButton); }

    TAboutForm form{context, nullptr};
};

struct TLinkCase {
    const char* control;
    const char* url;
};

void PrintTo(const TLinkCase& c, std::ostream* out) {
    *out << c.control;
}

// Adds only the parameter interface, because AboutFormTest already derives from ::testing::Test
// and TestWithParam would bring in that base a second time.
class AboutLinkTest : public AboutFormTest, public ::testing::WithParamInterface<TLinkCase> {};

TEST_P(AboutLinkTest, ClickOpensItsAddress) {
    Click(GetParam().control);
    // Comparing the whole list also catches a click that opens its address twice.
    EXPECT_EQ(urls.opened, std::vector<QString>{GetParam().url});
    EXPECT_TRUE(form.isVisible());
}

INSTANTIATE_TEST_SUITE_P(About, AboutLinkTest,
                         ::testing::Values(TLinkCase{"Label7", about_links::MakerSite},
                                           TLinkCase{"Label10", about_links::AuthorSite},
                                           TLinkCase{"Label8", about_links::AuthorSite},
                                           TLinkCase{"Image1", about_links::AuthorSite},
                                           TLinkCase{"Label11", about_links::FirstFurtherSite},
                                           TLinkCase{"Label6", about_links::SecondFurtherSite}));

TEST_F(AboutFormTest, LinksAreLinkLabelsAndThePictureIsNot) {
    for (const char* name : {"Label7", "Label10", "Label8", "Label11", "Label6"}) {
        // A lookup as QLabel also finds subclasses, so the cast is what tells a link label from an
        // ordinary one.
        EXPECT_NE(qobject_cast<TLinkLabel*>(&Child<QLabel>(form, name)), nullptr) << name;
    }
    EXPECT_EQ(Child<QLabel>(form, "Label7").text(), "Velmor");
    EXPECT_EQ(Child<QLabel>(form, "Label10").text(), "Kelwarrow");
    EXPECT_EQ(Child<QLabel>(form, "Label11").text(), about_links::FirstFurtherSite);
    EXPECT_EQ(Child<QLabel>(form, "Label6").text(), about_links::SecondFurtherSite);
    EXPECT_EQ(Child<QLabel>(form, "Label8").text(), about_links::AuthorSite);
    EXPECT_EQ(qobject_cast<TLinkLabel*>(&Child<QLabel>(form, "Image1")), nullptr);
    EXPECT_EQ(Child<QLabel>(form, "Image1").size(), QSize(66, 74));
}

TEST_F(AboutFormTest, FailingBrowserShowsNothingAndTheDialogStaysUsable) {
    urls.failing = true;
    Click("Label7");
    Click("Image1");
    // The fake lists failed attempts too. The second entry shows that one failure does not block
    // the next click.
    EXPECT_EQ(urls.opened, (std::vector<QString>{about_links::MakerSite, about_links::AuthorSite}));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(form.isVisible());
}

// The version (from project() in CMakeLists.txt) and the settings file in use, each in a small grey
// line below the frame with the text and the picture.
TEST_F(AboutFormTest, ShowsTheVersionAndTheSettingsFileInSmallGreyLines) {
    const std::pair<const char*, QString> lines[] = {
        {"LabelVersion", QStringLiteral("Version ") + ProgramVersion},
        {"LabelSettingsPath", "Settings: " + QString::fromStdString(SettingsPath())},
    };
    for (const auto& [name, text] : lines) {
        SCOPED_TRACE(name);
        const auto& line = Child<QLabel>(form, name);
        EXPECT_EQ(line.text(), text);
        EXPECT_EQ(line.palette().color(QPalette::WindowText), QColor(Qt::gray));
        EXPECT_LT(line.font().pointSizeF(), Child<QLabel>(form, "Label7").font().pointSizeF());
        EXPECT_GE(line.geometry().top(), Child<QLabel>(form, "Image1").parentWidget()->geometry().bottom());
        EXPECT_EQ(qobject_cast<TLinkLabel*>(&Child<QLabel>(form, name)), nullptr);
    }
    // The anchors demand exactly three dotted numbers: "1.2.3" passes, "1.2" and "1.2.3-rc" do
    // not.
    EXPECT_TRUE(QString(ProgramVersion).contains(QRegularExpression("^[0-9]+\\.[0-9]+\\.[0-9]+$")))
        << ProgramVersion;
}

} // namespace
} // namespace kovarin::test
