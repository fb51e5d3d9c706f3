// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/FanSetupForm.h"

#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/DigitFilter.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace kovarin {

namespace {

// The three fan-stepping values of the lower frame, top to bottom. The operation that saves them
// replaces an empty field or a too small value by the row's fallback.
struct TStepRow {
    const char* label;
    const char* fieldName;
    std::optional<int> TFanSetup::*value;
};
constexpr std::array<TStepRow, 3> StepRows{{
    {QT_TRANSLATE_NOOP("kovarin::TFanSetupForm", "Step limit:"), "Edit13", &TFanSetup::stepLimit},
    {QT_TRANSLATE_NOOP("kovarin::TFanSetupForm", "Stepup at feedback signal:"), "Edit14", &TFanSetup::stepUp},
    {QT_TRANSLATE_NOOP("kovarin::TFanSetupForm", "Stepdown at missing signal:"), "Edit15",
     &TFanSetup::stepDown},
}};

constexpr int MaxNameCharacters = 16;
constexpr int MaxStepDigits = 2;
// Upper end of the bars from construction until the first FormShow puts the device's step limit in
// its place.
constexpr int FeedbackMaximumBeforeOpening = 30;
constexpr int DescriptionWidth = 113;
constexpr int FeedbackBarWidth = 120;
constexpr int FeedbackBarHeight = 16;
constexpr int FeedbackNumberWidth = 26;
constexpr int SpeedWidth = 50;
constexpr int StepFieldWidth = 26;

// Grid columns of the channel frame.
enum TColumn { colDescription, colBar, colNumber, colMonitor, colSpeed };

// A step field's text as a number; nothing when it holds no number (it is empty).
std::optional<int> StepNumber(const QString& text) {
    // Base 10 is fixed, so "07" reads as 7. The conversion also fails for a number too large for
    // an int, which then comes back as nullopt just like an empty field.
    bool isNumber = false;
    const int value = text.toInt(&isNumber, 10);
    return isNumber ? std::optional<int>(value) : std::nullopt;
}

QLineEdit* MakeField(const QString& name, int width, QWidget& parent) {
    auto* edit = new QLineEdit(&parent);
    edit->setObjectName(name);
    edit->setFixedWidth(width);
    return edit;
}

QFrame* MakeFrame(QWidget& parent) {
    auto* frame = new QFrame(&parent);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    return frame;
}

} // namespace

TFanSetupForm::TFanSetupForm(TUiContext& context, QWidget* parent) : QDialog(parent), context(context) {
    setObjectName("FanSetupForm");
    setWindowTitle(tr("Setup fans"));
    UseDialogFont(*this);

    auto* save = new QPushButton(tr("&Save"), this);
    save->setObjectName("Button1");
    MakeExplicitButton(*save);
    connect(save, &QPushButton::clicked, this, &TFanSetupForm::Button1Click);

    auto* lower = new QHBoxLayout;
    lower->addWidget(BuildStepFrame());
    lower->addStretch();
    // ShowDeviceReadiness and Button1Click dereference both pointers without a check, so they are
    // set here, before the dialog can be shown.
    saveButton = save;
    refusalLine = MakeRefusalLine(*this);
    lower->addWidget(refusalLine, 0, Qt::AlignBottom);
    lower->addWidget(save, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildChannelFrame());
    layout->addLayout(lower);
    // The window takes the size its layout asks for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Needs the bars that BuildChannelFrame has just created, so it cannot move above that call.
    SetFeedbackMaximum(FeedbackMaximumBeforeOpening);
}

// Fills channelRows and lays it out below the headings, with channel c on grid row c + 1. The
// object names interleave: channel 2 gives n = 3, so its description is Edit5, its speed Edit6,
// its feedback number Edit11, and its bar and box are ProgressBar3 and CheckBox3.
QWidget* TFanSetupForm::BuildChannelFrame() {
    QFrame* frame = MakeFrame(*this);
    frame->setObjectName("ChannelFrame");
    auto* grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(tr("Fan descriptions:"), frame), 0, colDescription);
    // Spans two columns, since the bar and the number beside it show the same level.
    grid->addWidget(new QLabel(tr("Current feedback level:"), frame), 0, colBar, 1, 2);
    auto* maxRpm = new QLabel(tr("Max. RPM "), frame);
    maxRpm->setToolTip(tr("is measured at startup"));
    grid->addWidget(maxRpm, 0, colSpeed);

    for (int c = 0; c < ChannelCount; ++c) {
        const int n = c + 1;
        TChannelRow& row = channelRows[c];
        row.description = MakeField(QString("Edit%1").arg(2 * n - 1), DescriptionWidth, *frame);
        LimitTyping(*row.description, MaxNameCharacters);

        row.feedbackBar = new QProgressBar(frame);
        row.feedbackBar->setObjectName(QString("ProgressBar%1").arg(n));
        row.feedbackBar->setTextVisible(false);
        row.feedbackBar->setFixedSize(FeedbackBarWidth, FeedbackBarHeight);

        row.feedbackNumber = MakeField(QString("Edit%1").arg(8 + n), FeedbackNumberWidth, *frame);
        row.feedbackNumber->setReadOnly(true);
        row.feedbackNumber->setText("00");

        row.monitor = new QCheckBox(tr("monitor RPM"), frame);
        row.monitor->setObjectName(QString("CheckBox%1").arg(n));

        row.speed = MakeField(QString("Edit%1").arg(2 * n), SpeedWidth, *frame);
        MakeDisplayOnly(*row.speed);

        // The row's controls are named after the fan as the user names it here.
        connect(row.description, &QLineEdit::textChanged, this, [this, c] { NameRow(c); });
        // The signal has not fired yet, so the first names are set by hand. NameRow touches all
        // five controls of the row, so this must come after the last of them is created.
        NameRow(c);

        grid->addWidget(row.description, n, colDescription);
        grid->addWidget(row.feedbackBar, n, colBar);
        grid->addWidget(row.feedbackNumber, n, colNumber);
        grid->addWidget(row.monitor, n, colMonitor);
        grid->addWidget(row.speed, n, colSpeed);
    }
    return frame;
}

// Runs on every change of the description. For channel 1 described as "Rear" the bar is announced
// as "Fan 2 (Rear) feedback level"; with an empty description it is "Fan 2 feedback level".
void TFanSetupForm::NameRow(int channelIndex) {
    TChannelRow& row = channelRows[channelIndex];
    const QString name = row.description->text();
    const int n = channelIndex + 1;
    // The number goes in before the user's text, so a description that itself contains "%1" is not
    // taken for a placeholder.
    const QString fan = name.isEmpty() ? tr("Fan %1").arg(n) : tr("Fan %1 (%2)").arg(n).arg(name);
    // The description field is named by number only, as its text is already the field's own
    // content.
    row.description->setAccessibleName(tr("Fan %1 description").arg(n));
    row.feedbackBar->setAccessibleName(tr("%1 feedback level").arg(fan));
    row.feedbackNumber->setAccessibleName(tr("%1 feedback number").arg(fan));
    row.monitor->setAccessibleName(tr("%1 monitor RPM").arg(fan));
    row.speed->setAccessibleName(tr("%1 maximum RPM").arg(fan));
}

QWidget* TFanSetupForm::BuildStepFrame() {
    QFrame* frame = MakeFrame(*this);
    frame->setObjectName("StepFrame");
    auto* grid = new QGridLayout(frame);
    for (int r = 0; r < static_cast<int>(StepRows.size()); ++r) {
        QLineEdit* field = MakeField(StepRows[r].fieldName, StepFieldWidth, *frame);
        // A typing limit rather than setMaxLength: a device value of 100 or more stays whole.
        LimitTyping(*field, MaxStepDigits);
        // Set before the handler is connected, so this starting text does not run through
        // StepFieldChange.
        field->setText("0");
        connect(field, &QLineEdit::textChanged, this, [this, field] { StepFieldChange(*field); });
        stepFields[r] = field;
        auto* label = new QLabel(tr(StepRows[r].label), frame);
        label->setBuddy(field); // names the field for a screen reader
        grid->addWidget(label, r, 0);
        grid->addWidget(field, r, 1);
    }
    return frame;
}

void TFanSetupForm::StepFieldChange(QLineEdit& field) {
    // The filter's rewrite has run this handler again on the clean text; nothing else to do.
    ApplyDigitFilter(field, context.beeper);
}

void TFanSetupForm::SetFeedbackMaximum(int stepLimit) {
    // A range of 0..0 would turn the bars into busy indicators; a limit below 1 shows as 0..1.
    const int maximum = std::max(stepLimit, 1);
    for (TChannelRow& row : channelRows) {
        // If a bar's value lies outside the new range, Qt resets the bar, and it stays empty until
        // LiveRefresh sets a level again.
        row.feedbackBar->setRange(0, maximum);
    }
}

// exec() runs its own event loop, so timers keep firing and LiveRefresh can be called while this
// method is still waiting for the dialog to close.
void TFanSetupForm::Open() {
    FormShow();
    exec();
}

// The result of ShowSaveState is not needed here; Button1Click makes the same call and uses the
// result as its gate.
void TFanSetupForm::ShowDeviceReadiness() {
    ShowSaveState(context, *saveButton, *refusalLine);
}

void TFanSetupForm::FormShow() {
    ShowDeviceReadiness();
    const TFanView fans = context.face.Fans();
    std::array<int, StepRows.size()> steps{};
    for (std::size_t r = 0; r < StepRows.size(); ++r) {
        steps[r] = (fans.setup.*StepRows[r].value).value_or(0); // the reader fills every step
    }
    for (int c = 0; c < ChannelCount; ++c) {
        channelRows[c].description->setText(QString::fromStdString(fans.setup.names[c]));
        channelRows[c].speed->setText(QString::number(fans.rpm[c]));
        channelRows[c].monitor->setChecked(fans.setup.monitorRpm[c]);
    }
    SetFeedbackMaximum(steps[0]);
    for (std::size_t r = 0; r < StepRows.size(); ++r) {
        stepFields[r]->setText(QString::number(steps[r]));
    }
}

void TFanSetupForm::LiveRefresh() {
    context.face.RequestFanFeedback();
    const std::array<int16_t, ChannelCount> levels = context.face.Fans().feedbackLevels;
    for (int c = 0; c < ChannelCount; ++c) {
        const int level = levels[c];
        QProgressBar& bar = *channelRows[c].feedbackBar;
        // QProgressBar ignores values outside its range; a level above the step limit shows full.
        bar.setValue(std::clamp(level, bar.minimum(), bar.maximum()));
        channelRows[c].feedbackNumber->setText(QString::number(level));
    }
}

void TFanSetupForm::Button1Click() {
    if (!ShowSaveState(context, *saveButton, *refusalLine)) {
        return; // the device's state changed since the button was last shown
    }
    TFanSetup setup;
    for (int c = 0; c < ChannelCount; ++c) {
        setup.names[c] = channelRows[c].description->text().toStdString();
        setup.monitorRpm[c] = channelRows[c].monitor->isChecked();
    }
    for (std::size_t r = 0; r < StepRows.size(); ++r) {
        setup.*StepRows[r].value = StepNumber(stepFields[r]->text());
    }
    // A refused write has been shown to the user; the dialog stays open.
    if (context.face.SaveFanSetup(setup, ShowWriteFailure(context))) {
        accept();
    }
}

} // namespace kovarin
