// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/AboutForm.h"

#include "ui/LinkLabel.h"
#include "ui/Version.h"
#include "ui/dialogs/DialogSupport.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include <array>
#include <exception>

namespace kovarin {

namespace {

// Builds the About dialog from a fixed table of text lines and a picture painted in code, and
// sends clicks on either to the browser. The constructor assembles the widgets once; Open then
// only runs the modal loop. Link labels report clicks by signal, while the picture's clicks arrive
// through an event filter, and both paths end in OpenLink, which uses the opener in the shared
// context.
constexpr QSize PictureSize{66, 74};
constexpr int FanBlades = 5;
// Follows a link, whose text carries no trailing space, so the gap before "and" has to be made in
// pixels.
constexpr int WordGap = 4;

// A part of a line of text: plain words, or a link label with the address it opens.
struct TTextPart {
    const char* text;
    // This pointer alone decides whether BuildText makes a link or plain words; a link needs url
    // set as well.
    const char* linkName = nullptr; // plain text without one
    const char* url = nullptr;
    int gapBefore = 0; // pixels before plain words that do not start with a space of their own
};
struct TTextLine {
    std::array<TTextPart, 3> parts;
};
// The table is initialised before main loads the translations, so the plain words are only marked
// here and looked up by tr() in BuildText. The marked context must stay equal to the class's full
// name, or the lookup misses. Link texts are shown untranslated.
const std::array<TTextLine, 4> TextLines{{
    {{{{QT_TRANSLATE_NOOP("kovarin::TAboutForm", "Unofficial Controller program for "), nullptr, nullptr},
       {"Velmor", "Label7", about_links::MakerSite},
       {QT_TRANSLATE_NOOP("kovarin::TAboutForm", " Kovarins"), nullptr, nullptr}}}},
    {{{{QT_TRANSLATE_NOOP("kovarin::TAboutForm", "Made by "), nullptr, nullptr},
       {"Kelwarrow", "Label10", about_links::AuthorSite},
       {QT_TRANSLATE_NOOP("kovarin::TAboutForm", ", who likes computers quiet and cool."), nullptr,
        nullptr}}}},
    {{{{about_links::FirstFurtherSite, "Label11", about_links::FirstFurtherSite},
       {QT_TRANSLATE_NOOP("kovarin::TAboutForm", "and "), nullptr, nullptr, WordGap},
       {about_links::SecondFurtherSite, "Label6", about_links::SecondFurtherSite}}}},
    {{{{QT_TRANSLATE_NOOP("kovarin::TAboutForm", "More projects of the author on the home page: "), nullptr,
        nullptr},
       {about_links::AuthorSite, "Label8", about_links::AuthorSite},
       {"", nullptr, nullptr}}}},
}};

// A stylised fan in its square housing, drawn once for the picture at the screen's pixel density.
QPixmap DrawFanPicture(qreal devicePixelRatio) {
    // At a density of 2 the pixmap holds 132 by 148 device pixels. Setting the ratio before the
    // painter starts lets the coordinates below stay in the 66 by 74 logical units.
    QPixmap pixmap(PictureSize * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    // Centred in the picture: 3 + 30 = 33 and 7 + 30 = 37, half of 66 and 74.
    const QRectF housing(3, 7, 60, 60);
    painter.setPen(QPen(QColor(60, 60, 70), 2));
    painter.setBrush(QColor(210, 215, 225));
    painter.drawRoundedRect(housing, 8, 8);
    painter.setBrush(Qt::white);
    // The inset leaves a circle of radius 25, which holds the blade tip about 24 from the centre.
    painter.drawEllipse(housing.adjusted(5, 5, -5, -5));

    // With the origin at the hub, rotate() turns the blades about the fan's centre.
    painter.translate(housing.center());
    QPainterPath blade;
    blade.moveTo(0, 0);
    blade.cubicTo(8, -6, 20, -8, 24, -2);
    blade.cubicTo(18, 0, 10, 4, 0, 0);
    painter.setPen(QPen(QColor(20, 60, 120), 1));
    painter.setBrush(QColor(40, 110, 200));
    for (int i = 0; i < FanBlades; ++i) {
        painter.drawPath(blade);
        // The rotation accumulates: five steps of 72 degrees space the blades evenly and end at a
        // full turn.
        painter.rotate(360.0 / FanBlades);
    }
    // The hub comes last so that it covers the point where the blades meet.
    painter.setBrush(QColor(60, 60, 70));
    painter.drawEllipse(QPointF(0, 0), 6, 6);
    return pixmap;
}

} // namespace

TAboutForm::TAboutForm(TUiContext& context, QWidget* parent) : QDialog(parent), context(context) {
    setObjectName("AboutForm");
    setWindowTitle(tr("About..."));
    UseDialogFont(*this);

    // Qt's parent chain owns the widgets made here, so none is deleted by hand.
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* inside = new QHBoxLayout(frame);
    inside->addWidget(BuildText());
    inside->addSpacing(12);
    inside->addWidget(BuildPicture(), 0, Qt::AlignRight | Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(BuildSmallLine(tr("Version %1").arg(ProgramVersion), "LabelVersion"));
    // Which settings file this run uses: it may be beside the program or under the user's
    // configuration directory.
    layout->addWidget(
        BuildSmallLine(tr("Settings: %1").arg(QString::fromLocal8Bit(context.face.SettingsPath().c_str())),
                       "LabelSettingsPath"));
    // Ties the dialog to its layout's size hint: a long settings path or translation widens it,
    // and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QLabel* TAboutForm::BuildSmallLine(const QString& text, const char* name) {
    auto* line = new QLabel(text, this);
    line->setObjectName(name);
    // Keeps a path containing markup characters from being rendered as rich text.
    line->setTextFormat(Qt::PlainText);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = line->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    line->setFont(font);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, Qt::gray);
    line->setPalette(palette);
    return line;
}

// Turns each table line into a row of adjoining labels, with zero spacing so that the parts read
// as one sentence.
QWidget* TAboutForm::BuildText() {
    auto* text = new QWidget(this);
    auto* lines = new QVBoxLayout(text);
    lines->setContentsMargins(0, 0, 0, 0);
    for (const TTextLine& line : TextLines) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        for (const TTextPart& part : line.parts) {
            if (part.linkName == nullptr) {
                auto* words = new QLabel(tr(part.text), text);
                words->setTextFormat(Qt::PlainText);
                words->setIndent(part.gapBefore);
                row->addWidget(words);
                continue;
            }
            auto* link = new TLinkLabel(part.text, part.linkName, text);
            // The lambda copies this pointer; it refers to a constant string that outlives the
            // dialog.
            const char* url = part.url;
            connect(link, &TLinkLabel::clicked, this, [this, url] { OpenLink(url); });
            row->addWidget(link);
        }
        // Takes up the spare width, keeping the parts together at the left.
        row->addStretch();
        lines->addLayout(row);
    }
    return text;
}

QLabel* TAboutForm::BuildPicture() {
    picture = new QLabel(this);
    picture->setObjectName("Image1");
    picture->setFixedSize(PictureSize);
    // The pixmap is drawn once; on a screen of another density it is scaled to the label's fixed
    // size.
    picture->setScaledContents(true);
    picture->setPixmap(DrawFanPicture(picture->devicePixelRatioF()));
    // A plain QLabel has no clicked signal, so its mouse events are routed through eventFilter.
    picture->installEventFilter(this);
    return picture;
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == picture && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The position is relative to the label, so a press that is dragged off the picture before
        // release opens nothing.
        if (mouse->button() == Qt::LeftButton && picture->rect().contains(mouse->position().toPoint())) {
            OpenLink(about_links::AuthorSite);
            // Consumes the release; other events go on to the base class.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::OpenLink(const char* url) {
    // Runs inside Qt's event delivery, which exceptions must not cross.
    try {
        context.urls.Open(QString::fromUtf8(url));
    } catch (const std::exception&) {
        // Like the shell's "open": a browser that cannot be started is not the program's error.
    }
}

void TAboutForm::Open() {
    // Blocks in a nested event loop; the dialog object remains and can be opened again with the
    // texts built at construction.
    exec();
}

} // namespace kovarin
