// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/SensorsForm.h"

#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/DigitFilter.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace kovarin {

namespace {

// Geometry of the window, in pixels; the rows are placed inside the panel.
constexpr int ClientWidth = 408;
constexpr int ClientHeight = 285;
constexpr QRect PanelRect{8, 8, 393, 241};
constexpr QRect SaveButtonRect{320, 256, 75, 25};
// Ends at x = 8 + 304 = 312, which leaves 8 pixels before the save button at 320.
constexpr QRect RefusalLineRect{8, 256, 304, 25};
// Row tops are counted from the panel's own corner: the row with index 2 starts at 48 + 2 * 24 =
// 96.
constexpr int FirstRowTop = 48;
constexpr int RowPitch = 24;
// Three pixels less than the row pitch, so the fields of neighbouring rows do not touch.
constexpr int EditHeight = 21;
// The sliders stay within their own row: taller ones would overlap the next row's slider and
// take its mouse clicks.
constexpr int SliderHeight = 24;

struct TColumn {
    int x;
    int width;
};
constexpr TColumn NameColumn{16, 113};
constexpr TColumn TempColumn{144, 33};
constexpr TColumn SliderColumn{184, 150};
constexpr TColumn ScaledColumn{344, 33};

// Column headings: one or two lines, aligned over their column.
struct THeading {
    const char* text;
    int x;
    int y;
    int width;
    Qt::Alignment alignment;
};
// Wider than the 33-pixel temperature columns, so those headings reach beyond them. The measured
// one is centred and starts at 144 + 16 - 45 = 115; the resulting one ends flush with its column
// and starts at 344 + 33 - 90 = 287.
constexpr int HeadingWidth = 90;
// A heading of two lines takes two entries, at y = 10 and y = 26. The texts are only marked for
// translation here; BuildPanel passes them to tr().
constexpr std::array<THeading, 6> Headings{{
    {QT_TRANSLATE_NOOP("kovarin::TSensorsForm", "Description:"), NameColumn.x, 26, NameColumn.width,
     Qt::AlignLeft},
    {QT_TRANSLATE_NOOP("kovarin::TSensorsForm", "Measured "),
     TempColumn.x + TempColumn.width / 2 - HeadingWidth / 2, 10, HeadingWidth, Qt::AlignHCenter},
    {QT_TRANSLATE_NOOP("kovarin::TSensorsForm", "temperature:"),
     TempColumn.x + TempColumn.width / 2 - HeadingWidth / 2, 26, HeadingWidth, Qt::AlignHCenter},
    {QT_TRANSLATE_NOOP("kovarin::TSensorsForm", "Scaling factor:"), SliderColumn.x, 26, SliderColumn.width,
     Qt::AlignHCenter},
    {QT_TRANSLATE_NOOP("kovarin::TSensorsForm", "Resulting"),
     ScaledColumn.x + ScaledColumn.width - HeadingWidth, 10, HeadingWidth, Qt::AlignRight},
    {QT_TRANSLATE_NOOP("kovarin::TSensorsForm", "temperature:"),
     ScaledColumn.x + ScaledColumn.width - HeadingWidth, 26, HeadingWidth, Qt::AlignRight},
}};

constexpr int MaxNameCharacters = 16;
constexpr int ScalePageStep = 5;
constexpr int ScaleTickInterval = 16;

QLineEdit* MakeEdit(const QString& name, const TColumn& column, int top, QWidget& panel) {
    auto* edit = new QLineEdit(&panel);
    edit->setObjectName(name);
    edit->setGeometry(column.x, top, column.width, EditHeight);
    return edit;
}

// The dash stands until the first FormShow. BuildRow connects the field's signal later, so setting
// it here starts no preview.
QLineEdit* MakeReadout(const QString& name, const TColumn& column, int top, QWidget& panel) {
    QLineEdit* edit = MakeEdit(name, column, top, panel);
    MakeDisplayOnly(*edit);
    edit->setText("-");
    return edit;
}

} // namespace

// Scales the raw value by position / 100 and rounds down to a multiple of 0.5. Position 100 with
// 25.3 gives 50.6, cut to 50, so 25.0; position 50 with 40.6 gives 40.6, cut to 40, so 20.0. Below
// zero the floor moves away from zero: position 100 with -3.2 gives -6.4, then -7, so -3.5.
float ResultingTemperature(int position, float rawTemp) {
    // The product is formed in double and narrowed to float before the floor. A product a hair
    // below a whole number can thereby become that number, where flooring the double would lose a
    // whole 0.5 step.
    const float product = static_cast<float>(position * static_cast<double>(rawTemp) * 0.02);
    return std::floor(product) * 0.5f;
}

TSensorsForm::TSensorsForm(TUiContext& context, QWidget* parent) : QDialog(parent), context(context) {
    setObjectName("SensorsForm");
    setWindowTitle(tr("Setup sensors"));
    UseDialogFont(*this);
    // The controls sit at fixed pixel positions without a layout, so the window must not be
    // resized.
    setFixedSize(ClientWidth, ClientHeight);
    BuildPanel();

    auto* save = new QPushButton(tr("&Save"), this);
    save->setObjectName("Button1");
    save->setGeometry(SaveButtonRect);
    MakeExplicitButton(*save);
    connect(save, &QPushButton::clicked, this, &TSensorsForm::Button1Click);
    saveButton = save;
    refusalLine = MakeRefusalLine(*this);
    refusalLine->setGeometry(RefusalLineRect);
}

void TSensorsForm::ShowDeviceReadiness() {
    ShowSaveState(context, *saveButton, *refusalLine);
}

void TSensorsForm::BuildPanel() {
    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setGeometry(PanelRect);
    for (const THeading& heading : Headings) {
        auto* label = new QLabel(tr(heading.text), panel);
        // The height comes from the label's size hint, so it follows the dialog's font while the
        // other three values come from the table.
        label->setGeometry(heading.x, heading.y, heading.width, label->sizeHint().height());
        label->setAlignment(heading.alignment | Qt::AlignVCenter);
    }
    for (int index = 0; index < SensorCount; ++index) {
        BuildRow(index, *panel);
    }
}

// Creates one row's four controls at a shared top and wires them. The object names count from 1,
// so index 0 owns SensorNameBox1, TempBox1, ScaledTempBox1 and TrackBar1.
void TSensorsForm::BuildRow(int index, QWidget& panel) {
    const QString n = QString::number(index + 1);
    const int top = FirstRowTop + RowPitch * index;
    TRow& row = rows[index];

    row.name = MakeEdit("SensorNameBox" + n, NameColumn, top, panel);
    // A typing limit rather than setMaxLength, which would also cut names the program sets.
    LimitTyping(*row.name, MaxNameCharacters);
    row.temp = MakeReadout("TempBox" + n, TempColumn, top, panel);
    row.scaled = MakeReadout("ScaledTempBox" + n, ScaledColumn, top, panel);

    row.slider = new QSlider(Qt::Horizontal, &panel);
    row.slider->setObjectName("TrackBar" + n);
    row.slider->setGeometry(SliderColumn.x, top, SliderColumn.width, SliderHeight);
    row.slider->setRange(0, MaxScaleFactor);
    row.slider->setPageStep(ScalePageStep);
    row.slider->setTickInterval(ScaleTickInterval);
    row.slider->setTickPosition(QSlider::TicksBelow);

    // The preview follows both of its inputs: the slider and the measured temperature.
    connect(row.slider, &QSlider::valueChanged, this, [this, index] { TrackBarChange(index); });
    // Fires only when the formatted text really differs, which is why FormShow also calls
    // TrackBarChange itself.
    connect(row.temp, &QLineEdit::textChanged, this, [this, index] { TrackBarChange(index); });
    // The row's controls are named after the sensor as the user names it here.
    connect(row.name, &QLineEdit::textChanged, this, [this, index] { NameRow(index); });
    // Sets the first accessible names, since no text change has happened yet. NameRow uses all
    // four controls, so they must exist by now.
    NameRow(index);
}

// For index 1 named "Case" the slider is announced as "Sensor 2 (Case) scaling factor"; without a
// name it is "Sensor 2 scaling factor". The number is filled in first, so a "%1" inside the user's
// text stays as typed.
void TSensorsForm::NameRow(int index) {
    TRow& row = rows[index];
    const QString name = row.name->text();
    const QString sensor =
        name.isEmpty() ? tr("Sensor %1").arg(index + 1) : tr("Sensor %1 (%2)").arg(index + 1).arg(name);
    row.name->setAccessibleName(tr("Sensor %1 description").arg(index + 1));
    row.temp->setAccessibleName(tr("%1 measured temperature").arg(sensor));
    row.slider->setAccessibleName(tr("%1 scaling factor").arg(sensor));
    row.scaled->setAccessibleName(tr("%1 resulting temperature").arg(sensor));
}

void TSensorsForm::Open() {
    FormShow();
    exec();
}

void TSensorsForm::FormShow() {
    const TSensorSettings settings = context.face.Sensors().settings;
    for (int i = 0; i < SensorCount; ++i) {
        rows[i].name->setText(QString::fromStdString(settings.names[i]));
    }
    ShowRawTemperatures();
    for (int i = 0; i < SensorCount; ++i) {
        rows[i].slider->setValue(settings.scaleFactors[i]); // cut toward zero
    }
    // A row whose inputs did not change since the last showing still gets a fresh preview.
    for (int i = 0; i < SensorCount; ++i) {
        TrackBarChange(i);
    }
    ShowDeviceReadiness();
}

void TSensorsForm::ShowRawTemperatures() {
    const std::array<float, SensorCount> rawTemps = context.face.Sensors().rawTemps;
    // Each changed text runs its row's preview, which reads the model itself.
    for (int i = 0; i < SensorCount; ++i) {
        rows[i].temp->setText(FormatTemperature(rawTemps[i]));
    }
}

void TSensorsForm::TrackBarChange(int index) {
    const float rawTemp = context.face.Sensors().rawTemps[index];
    rows[index].scaled->setText(
        FormatTemperature(ResultingTemperature(rows[index].slider->value(), rawTemp)));
}

void TSensorsForm::LiveRefresh() {
    ShowRawTemperatures();
    context.face.RequestRawTemperatures();
}

void TSensorsForm::Button1Click() {
    if (!ShowSaveState(context, *saveButton, *refusalLine)) {
        return; // the device's state changed since the button was last shown
    }
    TSensorSettings settings;
    for (int i = 0; i < SensorCount; ++i) {
        settings.scaleFactors[i] = rows[i].slider->value();
        settings.names[i] = rows[i].name->text().toStdString();
    }
    // A refused write has been shown to the user; the dialog stays open.
    if (context.face.SaveSensors(settings, ShowWriteFailure(context))) {
        accept();
    }
}

} // namespace kovarin
