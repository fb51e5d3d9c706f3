// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/ChannelDialog.h"

#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/DigitFilter.h"
#include "ui/dialogs/SoftwareCurveGraph.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <array>
#include <utility>

namespace kovarin {

namespace {

const QColor FieldRed(255, 0, 0);
const QColor FieldWhite(255, 255, 255);

// The grid of curve edits: column k is curve point k.
constexpr std::array<int, CurveEditPoints> CurveColumnX = {88, 128, 168, 208, 248, 288, 320};
constexpr int CurveEditWidth = 25;
constexpr int CurveEditHeight = 21;
constexpr int PowerLabelY = 248;
constexpr int TemperatureLabelY = 272;
constexpr int LabelToEdit = 4; // an edit stands this much higher than its row's label text
constexpr int RowLabelX = 8;
constexpr int ProblemLineY = 290; // under the temperature row, inside the group
constexpr int ProblemLineHeight = 14;

constexpr int FullPowerPoint = CurveEditPoints - 1;
constexpr int32_t EmptyFullPowerTemp = 65;
constexpr int32_t EmptyAlarm = 0;
constexpr int32_t EmptyHysteresis = 99;
// Larger than any meaningful value, small enough that doubling it cannot overflow.
constexpr int32_t ParseCeiling = 99999;

// The bevelled panel's rows: label on the left, control right-aligned.
constexpr int PanelMargin = 8;
constexpr int PanelRowTop = 8;
constexpr int PanelRowPitch = 24;
constexpr int PanelRowHeight = 21;
constexpr int PanelEditWidth = 41;
constexpr int SensorListWidth = 145;
constexpr int PanelWidth = 353;
constexpr int PanelHeight = 137;

// The dialog as laid out for the device's own curve.
constexpr QSize DeviceCurveSize(372, 462);
// "Steer by" in the response curve group's title row, right-aligned, where the group's frame line
// runs and nothing else stands: above the graph, which starts at y = 24.
constexpr QRect SteerByLabelGeometry(112, 4, 82, 18);
constexpr QRect SteerByGeometry(196, 3, 165, 20);
// The software curve's page below that row, the dialog's margin around it.
constexpr int SoftwarePageTop = 28;
constexpr int DialogMargin = 8;

// A field's text as a whole number. The digit filter leaves digits only; anything else is skipped,
// and a long string of digits stops growing at ParseCeiling instead of overflowing.
int32_t ParseWholeNumber(const QString& text, int32_t emptyValue) {
    if (text.isEmpty()) {
        return emptyValue;
    }
    int32_t value = 0;
    for (const QChar ch : text) {
        if (ch >= u'0' && ch <= u'9') {
            value = std::min(ParseCeiling, value * 10 + (ch.unicode() - u'0'));
        }
    }
    return value;
}

// A refused value turns its field red, and says so in words for a screen reader: why, where the
// dialog knows it.
void MarkField(QLineEdit& edit, bool accepted, const QString& reason = {}) {
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, accepted ? FieldWhite : FieldRed);
    edit.setPalette(palette);
    const QString refused =
        reason.isEmpty()
            ? QCoreApplication::translate("kovarin::TForm3", "Out of range: the settings cannot be saved")
            : reason;
    edit.setAccessibleDescription(accepted ? QString() : refused);
}

QLineEdit* MakeEdit(QWidget* parent, const QString& name, const QString& text, int maxTyped) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    LimitTyping(*edit, maxTyped);
    return edit;
}

void MakeFixed(QLineEdit& edit) {
    edit.setEnabled(false);
    edit.setReadOnly(true);
}

QLabel* MakeLabel(QWidget* parent, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

} // namespace

TForm3::TForm3(TUiContext& context, QWidget* parent, TCurveInputLister lister)
    : QDialog(parent), context(context), lister(std::move(lister)) {
    setObjectName("Form3");
    setWindowTitle("");
    setFixedSize(DeviceCurveSize);
    // The dialog is laid out in pixels for an 8-point face; a larger desktop font would overflow it.
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    BuildCurveGroup();
    BuildSettingsPanel();
    BuildSteerBy();
    // The graph after the fields it edits: Tab and Shift+Tab walk its points, then leave it. Set once
    // the panel's controls follow in the chain; before, the graph already stood "after" the last
    // field of a chain that wraps round, and Qt would leave it first.
    setTabOrder(temperatureRow[FullPowerPoint].edit, image1);
    ConnectHandlers();
    PaintPicture();
}

void TForm3::BuildCurveGroup() {
    auto* group = new QGroupBox(tr("Response curve:"), this);
    group->setObjectName("GroupBox1");
    group->setGeometry(8, 8, 353, 305);
    deviceCurveGroup = group;

    image1 = new TCurveGraphView(group);
    image1->setObjectName("Image1");
    image1->setGeometry(8, 16, CurveImageWidth, CurveImageHeight);
    image1->setAccessibleName(tr("Response curve"));

    MakeLabel(group, tr("Power:"), QRect(RowLabelX, PowerLabelY, 70, 13));
    MakeLabel(group, tr("Temp.:"), QRect(RowLabelX, TemperatureLabelY, 70, 13));

    for (int point = 0; point < CurveEditPoints; ++point) {
        const bool fullPower = point == FullPowerPoint;
        QLineEdit* power = MakeEdit(group, QString("Edit%1").arg(point + 1), fullPower ? "100" : "0", 3);
        power->setGeometry(CurveColumnX[point], PowerLabelY - LabelToEdit, CurveEditWidth, CurveEditHeight);
        QLineEdit* temperature = MakeEdit(group, QString("Edit%1").arg(point + 9), "0", 3);
        temperature->setGeometry(CurveColumnX[point], TemperatureLabelY - LabelToEdit, CurveEditWidth,
                                 CurveEditHeight);
        power->setAccessibleName(tr("Curve point %1 power").arg(point + 1));
        temperature->setAccessibleName(tr("Curve point %1 temperature").arg(point + 1));

        // Point 6 always has 100 % and point 0 always 0 °C: those two edits only show it.
        powerRow[point] = {power, fullPower ? nullptr : &workPower[point], 0};
        temperatureRow[point] = {temperature, point == 0 ? nullptr : &workTemp[point],
                                 fullPower ? EmptyFullPowerTemp : 0};
    }
    MakeFixed(*powerRow[FullPowerPoint].edit);
    MakeFixed(*temperatureRow[0].edit);
    for (const auto* row : {&powerRow, &temperatureRow}) {
        for (const TCurveEdit& field : *row) {
            if (field.value != nullptr) {
                MarkField(*field.edit, true);
            }
        }
    }

    problemLine = new QLabel(group);
    problemLine->setObjectName("CurveProblem");
    problemLine->setGeometry(RowLabelX, ProblemLineY, CurveImageWidth, ProblemLineHeight);
    QPalette problemColours = problemLine->palette();
    problemColours.setColor(QPalette::WindowText, QColor(0xd0, 0x00, 0x00));
    problemLine->setPalette(problemColours);
    // The keyboard goes as the eye reads: the power row left to right, then the temperature row.
    QWidget* previous = nullptr;
    for (const auto* row : {&powerRow, &temperatureRow}) {
        for (const TCurveEdit& field : *row) {
            if (previous != nullptr) {
                setTabOrder(previous, field.edit);
            }
            previous = field.edit;
        }
    }
}

void TForm3::BuildSettingsPanel() {
    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(8, 320, PanelWidth, PanelHeight);
    deviceSettingsPanel = panel;

    const auto rowGeometry = [](int row, int width) {
        return QRect(PanelWidth - PanelMargin - width, PanelRowTop + row * PanelRowPitch, width,
                     PanelRowHeight);
    };
    // The label names its control for a screen reader.
    const auto rowLabel = [&](int row, const QString& text, QWidget* control) {
        QLabel* label =
            MakeLabel(panel, text, QRect(RowLabelX, PanelRowTop + row * PanelRowPitch, 180, PanelRowHeight));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setBuddy(control);
    };

    comboBox1 = new QComboBox(panel);
    comboBox1->setObjectName("ComboBox1");
    comboBox1->setMaxVisibleItems(9);
    comboBox1->setGeometry(rowGeometry(0, SensorListWidth));
    rowLabel(0, tr("Sensor for this channel:"), comboBox1);

    edit18 = MakeEdit(panel, "Edit18", "-", 2);
    edit18->setReadOnly(true);
    edit18->setFocusPolicy(Qt::NoFocus);
    edit18->setGeometry(rowGeometry(1, PanelEditWidth));
    rowLabel(1, tr("Current temperature:"), edit18);

    edit16 = MakeEdit(panel, "Edit16", "0", 3);
    edit16->setGeometry(rowGeometry(2, PanelEditWidth));
    MarkField(*edit16, true);
    rowLabel(2, tr("Activate alarm at:"), edit16);

    edit8 = MakeEdit(panel, "Edit8", "0", 1);
    edit8->setGeometry(rowGeometry(3, PanelEditWidth));
    MarkField(*edit8, true);
    rowLabel(3, tr("Hysteresis:"), edit8);

    button1 = new QPushButton(tr("&Save settings"), panel);
    button1->setObjectName("Button1");
    button1->setGeometry(PanelWidth - PanelMargin - 75, PanelHeight - PanelMargin - 25, 75, 25);
    // Enter in a field must not save behind the user's back; only a click (or Alt+S) does.
    button1->setAutoDefault(false);
    button1->setEnabled(false);
    refusalLine = MakeRefusalLine(*panel);
    refusalLine->setGeometry(RowLabelX, PanelHeight - PanelMargin - 25, PanelWidth - 2 * PanelMargin - 75 - 8,
                             25);
}

void TForm3::BuildSteerBy() {
    steerBy = new QComboBox(this);
    steerBy->setObjectName("SteerBy");
    steerBy->addItems({tr("The device's own curve"), tr("The computer's sensors")});
    steerBy->setGeometry(SteerByGeometry);
    steerBy->setFocusPolicy(Qt::ClickFocus); // see ShowSteerBy
    steerBy->setAccessibleName(tr("Steer by"));
    auto* label = new QLabel(tr("Steer &by:"), this);
    label->setObjectName("SteerByLabel");
    label->setGeometry(SteerByLabelGeometry);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The group's frame line runs behind the row; the label covers it as the group's title does.
    label->setAutoFillBackground(true);
    label->setBuddy(steerBy);
}

void TForm3::BuildSoftwareCurvePage() {
    softwarePage = new QWidget(this);
    softwarePage->setObjectName("SoftwareCurvePage");
    auto* layout = new QVBoxLayout(softwarePage);
    layout->setContentsMargins(0, 0, 0, 0);
    softwareGraph = new QLabel(softwarePage);
    softwareGraph->setObjectName("SoftwareCurveGraph");
    softwareGraph->setFixedSize(SoftwareGraphWidth, SoftwareGraphHeight);
    softwareGraph->setAccessibleName(tr("Software curve"));
    layout->addWidget(softwareGraph, 0, Qt::AlignHCenter);
    curveStateLine = new QLabel(softwarePage);
    curveStateLine->setObjectName("SoftwareCurveState");
    curveStateLine->setWordWrap(true);
    layout->addWidget(curveStateLine);
    softwarePanel = new TSoftwareCurvePanel(std::move(lister), softwarePage);
    layout->addWidget(softwarePanel);
    connect(softwarePanel, &TSoftwareCurvePanel::edited, this, &TForm3::PaintSoftwareCurve);
    connect(softwarePanel, &TSoftwareCurvePanel::saved, this, &TForm3::SoftwareCurveSaved);
}

void TForm3::ConnectHandlers() {
    for (int point = 0; point < CurveEditPoints; ++point) {
        for (const TCurveEdit* field : {&powerRow[point], &temperatureRow[point]}) {
            if (field->value != nullptr) {
                connect(field->edit, &QLineEdit::textChanged, this,
                        [this, field] { CurveEditChange(*field); });
            }
        }
    }
    connect(edit16, &QLineEdit::textChanged, this, &TForm3::Edit16Change);
    connect(edit8, &QLineEdit::textChanged, this, &TForm3::Edit8Change);
    // activated, unlike currentIndexChanged, comes only from the user's pick, so filling and
    // selecting by program does not redraw.
    connect(comboBox1, &QComboBox::activated, this, &TForm3::ComboBox1Select);
    connect(button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(image1, &TCurveGraphView::pointMoved, this, &TForm3::GraphPointMoved);
    connect(image1, &TCurveGraphView::markChanged, this, &TForm3::GraphMarkChanged);
    connect(steerBy, &QComboBox::currentIndexChanged, this, &TForm3::ShowSteerBy);
}

TForm3::~TForm3() {
    // The graph loses the focus while the dialog's children go, after this object's own members
    // are gone: it must not call back into them.
    disconnect(image1, nullptr, this, nullptr);
    if (softwarePanel != nullptr) {
        disconnect(softwarePanel, nullptr, this, nullptr);
    }
}

void TForm3::OpenForChannel(int channelIndex) {
    if (PrepareForChannel(channelIndex)) {
        exec();
    }
}

bool TForm3::PrepareForChannel(int channelIndex) {
    if (channelIndex < 0 || channelIndex >= ChannelCount) {
        return false;
    }
    OpeningSteps(channelIndex);
    FormShow();
    // A channel the computer's sensors steer, or one that has a curve for them, opens on it.
    softwareOpened = false;
    const bool steeredByHost = context.face.Overview().readings.modes[channelIndex] == cmCurve ||
                               context.face.SoftwareCurve(channelIndex).has_value();
    const TSteerBy chosen = steeredByHost ? TSteerBy::HostSensors : TSteerBy::DeviceCurve;
    if (SteeredBy() == chosen) {
        ShowSteerBy();
    } else {
        steerBy->setCurrentIndex(static_cast<int>(chosen)); // shows it
    }
    return true;
}

TForm3::TSteerBy TForm3::SteeredBy() const {
    return steerBy->currentIndex() == static_cast<int>(TSteerBy::HostSensors) ? TSteerBy::HostSensors
                                                                              : TSteerBy::DeviceCurve;
}

void TForm3::ShowSteerBy() {
    const bool host = SteeredBy() == TSteerBy::HostSensors;
    deviceCurveGroup->setVisible(!host);
    deviceSettingsPanel->setVisible(!host);
    // On the device's curve the Tab chain walks its fields as it always has, and Alt+B (the label's
    // mnemonic) or a click reaches the choice; on the sensors' page Tab comes to it before the page.
    steerBy->setFocusPolicy(host ? Qt::StrongFocus : Qt::ClickFocus);
    if (!host) {
        if (softwarePage != nullptr) {
            softwarePage->hide();
        }
        setFixedSize(DeviceCurveSize);
        return;
    }
    // Built the first time it shows: the dialog of a channel on the device's curve stays as it was.
    if (softwarePage == nullptr) {
        BuildSoftwareCurvePage();
    }
    if (!softwareOpened) {
        OpenSoftwareCurve();
    }
    softwarePage->show();
    // The page lays itself out; the dialog grows to hold it, and only while it shows.
    const QSize page = softwarePage->sizeHint();
    softwarePage->setGeometry(DialogMargin, SoftwarePageTop, page.width(), page.height());
    setFixedSize(std::max(DeviceCurveSize.width(), page.width() + 2 * DialogMargin),
                 SoftwarePageTop + page.height() + DialogMargin);
}

void TForm3::OpenSoftwareCurve() {
    softwareOpened = true;
    const int channelIndex = adjustedChannel;
    shownStatus = context.face.CurveStatus(channelIndex);
    ShowCurveState();
    softwarePanel->ShowDeviceRefusal(context.face.ChangeRefusal());
    softwarePanel->Open(context.face.SoftwareCurve(channelIndex), ProbeChoices(context.face.Overview()),
                        [this, channelIndex](const TSoftwareCurve& curve) {
                            return context.face.SaveSoftwareCurve(channelIndex, curve);
                        });
}

void TForm3::SoftwareCurveSaved() {
    if (showChannelSetup) {
        showChannelSetup();
    }
    accept();
}

void TForm3::ShowCurveState() {
    const bool inCurveMode = context.face.Overview().readings.modes[adjustedChannel] == cmCurve;
    switch (shownStatus.state) {
    case TCurveRunState::Off:
        if (inCurveMode) {
            // Switched to Curve, and not evaluated yet: the first round of the reader is under way.
            curveStateLine->setText(tr("The curve steers the channel."));
            break;
        }
        curveStateLine->setText(tr("The channel does not follow this curve now; saving it switches the "
                                   "channel to Curve."));
        break;
    case TCurveRunState::Active:
        curveStateLine->setText(shownStatus.mixed ? tr("The curve steers the channel; its inputs read %1 °C.")
                                                        .arg(*shownStatus.mixed, 0, 'f', 1)
                                                  : tr("The curve steers the channel."));
        break;
    case TCurveRunState::Failsafe:
        curveStateLine->setText(tr("An input has failed: the channel runs its failsafe."));
        break;
    }
}

void TForm3::PaintSoftwareCurve() {
    const TSoftwareCurve curve = softwarePanel->WorkingCurve();
    const bool valid = softwarePanel->Problem().isEmpty();
    const std::optional<double> mixed =
        shownStatus.state == TCurveRunState::Off ? std::nullopt : shownStatus.mixed;
    softwareImage =
        kovarin::DrawSoftwareCurve(curve.points, valid, mixed, softwareGraph->devicePixelRatioF());
    softwareGraph->setPixmap(QPixmap::fromImage(softwareImage));
    softwareGraph->setAccessibleDescription(SoftwareCurveDescription(curve, valid));
}

// The picture in words: the points, and where the mixed input stands.
QString TForm3::SoftwareCurveDescription(const TSoftwareCurve& curve, bool valid) const {
    QStringList points;
    for (std::size_t i = 0; i < curve.points.size(); ++i) {
        points << tr("point %1: %2 °C, %3 %")
                      .arg(i + 1)
                      .arg(curve.points[i].celsius)
                      .arg(curve.points[i].percent);
    }
    QString text = tr("Power over temperature: %1.").arg(points.join(QStringLiteral(", ")));
    if (!valid) {
        text += QLatin1Char(' ') + tr("The curve is not valid and cannot be saved.");
    }
    return text + QLatin1Char(' ') + curveStateLine->text();
}

void TForm3::OpeningSteps(int channelIndex) {
    // Half degrees are cut off and point 0 is at 0 °C: the fields take digits only ("45.5" would
    // come out of the digit filter as 455), and this dialog only ever sends whole degrees.
    const TChannelSettings settings = context.face.ChannelSettings(channelIndex).value();
    for (int j = 0; j < CurvePointCount; ++j) {
        workPower[j] = settings.curvePower[j];
        workTemp[j] = settings.curveTemp[j];
    }
    workPower[FullPowerPoint] = 100;
    workTemp[FullPowerPoint] = settings.fullPowerTemp;
    workHysteresis = settings.hysteresis;

    setWindowTitle(tr("Adjusting channel %1").arg(channelIndex + 1));
    edit16->setText(QString::number(settings.alarmTemp));
    edit8->setText(QString::number(settings.hysteresis));
    adjustedChannel = channelIndex;
}

void TForm3::FormShow() {
    for (int point = 0; point < FullPowerPoint; ++point) {
        powerRow[point].edit->setText(QString::number(workPower[point]));
    }
    for (int point = 1; point < CurveEditPoints; ++point) {
        temperatureRow[point].edit->setText(QString::number(workTemp[point]));
    }

    const TDeviceOverview overview = context.face.Overview();
    QStringList sensorNames;
    for (const TName& sensorName : overview.sensorNames) {
        const std::string_view name = sensorName.View();
        sensorNames << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    const int sensorIndex = overview.sensorIndex[adjustedChannel];
    comboBox1->clear();
    comboBox1->addItem(tr("<No sensor>"));
    comboBox1->addItems(sensorNames);
    comboBox1->setCurrentIndex(sensorIndex >= 0 && sensorIndex <= SensorCount ? sensorIndex : -1);

    DrawCurve();
}

void TForm3::CurveEditChange(const TCurveEdit& field) {
    if (ApplyDigitFilter(*field.edit, context.beeper)) {
        return; // the rewrite has already run this handler on the clean text
    }
    *field.value = ParseWholeNumber(field.edit->text(), field.emptyValue);
    DrawCurve();
}

void TForm3::Edit16Change() {
    AlarmOrHysteresisChange(*edit16);
}

void TForm3::Edit8Change() {
    AlarmOrHysteresisChange(*edit8);
}

void TForm3::AlarmOrHysteresisChange(QLineEdit& edit) {
    if (ApplyDigitFilter(edit, context.beeper)) {
        return;
    }
    ValidateCurve();
    // An invalid set keeps the last picture; only the colours and the save button change.
    if (curveValid) {
        DrawCurve();
    }
}

void TForm3::ComboBox1Select() {
    DrawCurve();
}

void TForm3::GraphPointMoved(int index, int temp, int power) {
    // The fields show the moved point; their handlers need not run, since the values are already
    // digits within range, and the picture is drawn once for both.
    for (const auto& [field, value] :
         {std::pair{&temperatureRow[index], temp}, std::pair{&powerRow[index], power}}) {
        if (field->value != nullptr) {
            *field->value = value;
            const QSignalBlocker quiet(field->edit);
            field->edit->setText(QString::number(value));
        }
    }
    DrawCurve();
}

void TForm3::GraphMarkChanged() {
    pictureInput.marks.selectedPoint = image1->MarkedPoint();
    PaintPicture();
}

void TForm3::ValidateCurve() {
    curveValid = false;
    ShowDeviceReadiness(); // disables the button, and tells why the device refuses, if it does

    workAlarm = ParseWholeNumber(edit16->text(), EmptyAlarm);
    workHysteresis = ParseWholeNumber(edit8->text(), EmptyHysteresis);
    // The checks run in order and stop at the first failure: the full-power temperature, the
    // alarm, the hysteresis, the curve. A failing field turns red, the ones checked before it
    // white, and the ones after it keep their colour; a curve out of order marks no field.
    const TChannelCheck check = CheckChannelSettings(WorkingSettings());
    ShowCurveProblem(check);
    const std::array<std::pair<QLineEdit*, TChannelCheck>, 3> fields = {{
        {temperatureRow[FullPowerPoint].edit, TChannelCheck::FullPowerTempOutOfRange},
        {edit16, TChannelCheck::AlarmOutOfRange},
        {edit8, TChannelCheck::HysteresisOutOfRange},
    }};
    for (const auto& [field, failure] : fields) {
        MarkField(*field, check != failure, problemText);
        if (check == failure) {
            return;
        }
    }
    if (check != TChannelCheck::Valid) {
        return;
    }
    curveValid = true;
    ShowDeviceReadiness();
}

// The first failing check in words; for the curve, the point that FindCurveProblem names, counted
// from 1 as the fields' names count them.
QString TForm3::ProblemText(TChannelCheck check, const TCurveProblem& problem, int32_t alarm) {
    const int point = problem.point + 1;
    switch (check) {
    case TChannelCheck::FullPowerTempOutOfRange:
        return tr("The full-power temperature is above 127 °C.");
    case TChannelCheck::AlarmOutOfRange:
        return alarm > MaxWholeDegrees ? tr("The alarm is above 127 °C.")
                                       : tr("The alarm is not above the full-power temperature.");
    case TChannelCheck::HysteresisOutOfRange:
        return tr("The hysteresis is above the alarm temperature.");
    case TChannelCheck::CurveOutOfOrder:
        break;
    case TChannelCheck::SensorOutOfRange:
    case TChannelCheck::Valid:
        return {};
    }
    switch (problem.fault) {
    case TCurveFault::PowerAbove100:
        return tr("Point %1's power is above 100 %.").arg(point);
    case TCurveFault::TempAboveFullPower:
        return tr("Point %1's temperature is above the full-power temperature.").arg(point);
    case TCurveFault::PowerFalls:
        return tr("Point %1's power is below point %2's.").arg(point).arg(point - 1);
    case TCurveFault::TempFalls:
        return tr("Point %1's temperature is below point %2's.").arg(point).arg(point - 1);
    case TCurveFault::None:
        break;
    }
    return tr("The curve is not valid and cannot be saved.");
}

void TForm3::ShowCurveProblem(TChannelCheck check) {
    const TCurveProblem problem =
        check == TChannelCheck::CurveOutOfOrder ? FindCurveProblem(workTemp, workPower) : TCurveProblem{};
    problemText = ProblemText(check, problem, workAlarm);
    // The curve's fields are judged only once the checks before them have passed, as the three
    // fields above are: a field keeps its colour until a check gets past it.
    if (check == TChannelCheck::CurveOutOfOrder || check == TChannelCheck::SensorOutOfRange ||
        check == TChannelCheck::Valid) {
        MarkCurveFields(problem);
    }
    problemLine->setText(problemText);
    image1->setAccessibleDescription(CurveDescription());
}

// The fields to blame: the one beyond the curve's end, or both of a falling pair. The full-power
// temperature is the first check's, which has passed by now.
void TForm3::MarkCurveFields(const TCurveProblem& problem) {
    const auto blamed = [&problem](int point, bool power) {
        switch (problem.fault) {
        case TCurveFault::PowerAbove100:
            return power && point == problem.point;
        case TCurveFault::TempAboveFullPower:
            return !power && point == problem.point;
        case TCurveFault::PowerFalls:
            return power && (point == problem.point || point == problem.point - 1);
        case TCurveFault::TempFalls:
            return !power && (point == problem.point || point == problem.point - 1);
        case TCurveFault::None:
            break;
        }
        return false;
    };
    for (int point = 0; point < FullPowerPoint; ++point) {
        for (const bool power : {true, false}) {
            const TCurveEdit& field = power ? powerRow[point] : temperatureRow[point];
            if (field.value != nullptr) {
                MarkField(*field.edit, !blamed(point, power), problemText);
            }
        }
    }
}

void TForm3::ShowDeviceReadiness() {
    ShowSaveState(context, *button1, *refusalLine, curveValid);
    if (softwarePanel != nullptr) {
        softwarePanel->ShowDeviceRefusal(context.face.ChangeRefusal());
    }
}

TChannelSettings TForm3::WorkingSettings() const {
    TChannelSettings settings;
    std::copy_n(workTemp.begin(), CurvePointCount, settings.curveTemp.begin());
    std::copy_n(workPower.begin(), CurvePointCount, settings.curvePower.begin());
    settings.fullPowerTemp = workTemp[FullPowerPoint];
    settings.alarmTemp = workAlarm;
    settings.hysteresis = workHysteresis;
    settings.sensorIndex = SelectedSensor();
    return settings;
}

void TForm3::DrawCurve() {
    button1->setEnabled(false);
    ValidateCurve();
    pictureInput = {workTemp,
                    workPower,
                    curveValid,
                    SelectedSensorTemp(),
                    {image1->MarkedPoint(), SelectedSensor() != 0}};
    PaintPicture();
}

void TForm3::PaintPicture() {
    curveImage =
        kovarin::DrawCurve(pictureInput.temps, pictureInput.powers, pictureInput.valid,
                           pictureInput.currentTemp, image1->devicePixelRatioF(), pictureInput.marks);
    image1->setPixmap(QPixmap::fromImage(curveImage));
    image1->ShowCurve(pictureInput.temps, pictureInput.powers, pictureInput.valid);
    image1->setAccessibleDescription(CurveDescription());
}

// The picture in words: its points, whether it is drawn as valid, and the sensor's reading.
QString TForm3::CurveDescription() const {
    QStringList points;
    for (int point = 0; point < CurveEditPoints; ++point) {
        points << tr("point %1: %2 °C, %3 %")
                      .arg(point + 1)
                      .arg(pictureInput.temps[point])
                      .arg(pictureInput.powers[point]);
    }
    QString text = tr("Power over temperature: %1.").arg(points.join(QStringLiteral(", ")));
    if (const int selected = pictureInput.marks.selectedPoint; pictureInput.valid && selected >= 0) {
        text += QLatin1Char(' ') + tr("Point %1 is selected: %2 °C, %3 %.")
                                       .arg(selected + 1)
                                       .arg(pictureInput.temps[selected])
                                       .arg(pictureInput.powers[selected]);
    }
    if (!pictureInput.valid) {
        text += QLatin1Char(' ') + tr("The curve is not valid and cannot be saved.");
    }
    if (!problemText.isEmpty()) {
        text += QLatin1Char(' ') + problemText;
    }
    if (SelectedSensor() != 0) {
        text +=
            QLatin1Char(' ') + tr("The sensor reads %1 °C.").arg(FormatTemperature(pictureInput.currentTemp));
    }
    return text;
}

void TForm3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The same picture again, sharp, when the dialog lands on a screen of another density.
    if (!followsScreen && windowHandle() != nullptr) {
        followsScreen = true;
        connect(windowHandle(), &QWindow::screenChanged, this, [this] {
            if (!qFuzzyCompare(curveImage.devicePixelRatio(), image1->devicePixelRatioF())) {
                PaintPicture();
            }
        });
    }
}

int TForm3::SelectedSensor() const {
    const int item = comboBox1->currentIndex();
    return item >= 1 && item <= SensorCount ? item : 0;
}

float TForm3::SelectedSensorTemp() const {
    const int sensor = SelectedSensor();
    if (sensor == 0) {
        return 0;
    }
    return context.face.Overview().readings.sensorTemps[sensor - 1];
}

void TForm3::LiveRefresh() {
    edit18->setText(FormatTemperature(SelectedSensorTemp()));
    if (SteeredBy() != TSteerBy::HostSensors || softwarePanel == nullptr) {
        return;
    }
    const TCurveStatus status = context.face.CurveStatus(adjustedChannel);
    if (status.state == shownStatus.state && status.mixed == shownStatus.mixed) {
        return;
    }
    shownStatus = status;
    ShowCurveState();
    PaintSoftwareCurve();
}

void TForm3::Button1Click() {
    // The button is disabled while the set is invalid or the device takes no change; neither may
    // reach the device.
    if (!ShowSaveState(context, *button1, *refusalLine, curveValid) ||
        !context.face.SaveChannelSettings(adjustedChannel, WorkingSettings())) {
        return;
    }
    // Saved under "the device's own curve": a channel that the computer's sensors steered follows
    // the device's curve from now on. Its software curve stays, for a later switch back.
    if (context.face.Overview().readings.modes[adjustedChannel] == cmCurve) {
        context.face.SetMode(adjustedChannel, cmAuto);
    }
    if (showChannelSetup) {
        showChannelSetup();
    }
    accept();
}

} // namespace kovarin
