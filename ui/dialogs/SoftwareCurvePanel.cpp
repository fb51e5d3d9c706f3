// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/SoftwareCurvePanel.h"

#include "ui/dialogs/DialogSupport.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kovarin {

namespace {

// Edits one software curve and hands it to the saver given at opening. Open() fills the fields and
// starts a thread that lists the host's inputs; ShowInputs() takes the result back on the panel's
// own thread. Field changes that can affect validity lead to Check(), which builds the curve with
// WorkingCurve(), judges it with Problem() and sets the problem line and the save button. Until
// the list has arrived, `listed` is false and the inputs given to Open() stand in for the check
// marks.
constexpr int IdRole = Qt::UserRole;
// In the order of the items in the `mix` box: Open() and WorkingCurve() convert between the two by
// index, so a change to one must be made to the other.
constexpr std::array<TCurveMix, 3> Mixes = {TCurveMix::Max, TCurveMix::Average, TCurveMix::Min};

// A new curve: the first probe, from 30 % at 30 °C up to full power at 70 °C.
TSoftwareCurve NewCurve() {
    TSoftwareCurve curve;
    curve.inputs = {ProbeInputId(1)};
    curve.points = {{30, 30}, {70, 100}};
    return curve;
}

// An input without a reading is still offered, with its reason in place of the temperature.
QString ChoiceText(const TCurveInputChoice& choice) {
    const QString value =
        choice.celsius ? QStringLiteral("%1 °C").arg(*choice.celsius, 0, 'f', 1)
                       : TSoftwareCurvePanel::tr("no value (%1)").arg(QString::fromStdString(choice.reason));
    return QStringLiteral("%1 / %2: %3")
        .arg(QString::fromStdString(choice.chip), QString::fromStdString(choice.label), value);
}

// Over AT-SPI a spin box's text field is an object of its own, which the keyboard reaches: it
// carries the spin box's name too.
void NameSpinBox(QAbstractSpinBox& box, const QString& name) {
    box.setAccessibleName(name);
    if (auto* field = box.findChild<QLineEdit*>()) {
        field->setAccessibleName(name);
    }
}

// The id travels in the item's own data, because the visible text changes with the reading and
// cannot identify the input. The item belongs to `list`. Each setter here can make the list emit
// itemChanged, so a caller filling the list blocks its signals first.
QListWidgetItem* AddChoice(QListWidget& list, const QString& text, const std::string& id, bool checked) {
    auto* item = new QListWidgetItem(text, &list);
    item->setData(IdRole, QString::fromStdString(id));
    item->setToolTip(QString::fromStdString(id));
    // Without the selectable flag a row can only be ticked or unticked; there is no highlighted
    // row that could be mistaken for a chosen one.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

} // namespace

TSoftwareCurvePanel::TSoftwareCurvePanel(TCurveInputLister lister, QWidget* parent)
    : QWidget(parent), lister(std::move(lister)) {
    setObjectName("SoftwareCurvePanel");
    // Installed before the Build functions run: they append to layout(), in the order in which
    // they are called, and cast it to QVBoxLayout.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    BuildInputs();
    BuildPoints();
    BuildMixHysteresisFailsafe();
    problemLine = new QLabel(this);
    problemLine->setObjectName("SoftwareCurveProblem");
    problemLine->setWordWrap(true);
    problemLine->setStyleSheet("color: rgb(255, 0, 0)");
    layout->addWidget(problemLine);
    saveButton = new QPushButton(tr("Save &curve"), this);
    saveButton->setObjectName("SoftwareCurveSave");
    saveButton->setAccessibleName(tr("Save the software curve"));
    layout->addWidget(saveButton, 0, Qt::AlignRight);
    connect(saveButton, &QPushButton::clicked, this, &TSoftwareCurvePanel::Save);
    // Last, because the chain names widgets that all the steps above create.
    ChainTabOrder();
}

// The keys go as the eye reads: the temperatures' row, then the powers' row, rather than column by
// column as the point fields were made.
void TSoftwareCurvePanel::ChainTabOrder() {
    std::vector<QWidget*> chain = {inputs, pointCount};
    for (const TPointRow& row : points) {
        chain.push_back(row.temperature);
    }
    for (const TPointRow& row : points) {
        chain.push_back(row.power);
    }
    chain.insert(chain.end(), {mix, hysteresis, failsafeKind, failsafePower, saveButton});
    for (std::size_t i = 1; i < chain.size(); ++i) {
        setTabOrder(chain[i - 1], chain[i]);
    }
}

// The listing thread uses the panel and its lister, so the panel may not go before the thread has
// ended. The wait lasts as long as a lister call under way.
TSoftwareCurvePanel::~TSoftwareCurvePanel() {
    if (listing != nullptr) {
        listing->wait();
        delete listing; // the thread object has no parent: the panel owns it
    }
}

void TSoftwareCurvePanel::BuildInputs() {
    auto* label = new QLabel(tr("Inputs:"), this);
    inputs = new QListWidget(this);
    inputs->setObjectName("SoftwareCurveInputs");
    inputs->setAccessibleName(tr("Inputs"));
    label->setBuddy(inputs);
    layout()->addWidget(label);
    layout()->addWidget(inputs);
    connect(inputs, &QListWidget::itemChanged, this, &TSoftwareCurvePanel::Check);
}

void TSoftwareCurvePanel::BuildPoints() {
    auto* grid = new QGridLayout;
    pointCount = new QSpinBox(this);
    pointCount->setObjectName("SoftwareCurvePointCount");
    // Raising the minimum can change the value and emit valueChanged, so the signal is connected
    // only at the end, when the point fields that ShowPointCount() handles exist.
    pointCount->setRange(static_cast<int>(MinCurvePoints), static_cast<int>(MaxCurvePoints));
    NameSpinBox(*pointCount, tr("Number of points"));
    auto* countLabel = new QLabel(tr("Points:"), this);
    countLabel->setBuddy(pointCount);
    grid->addWidget(countLabel, 0, 0);
    grid->addWidget(pointCount, 0, 1);
    grid->addWidget(new QLabel(tr("Temp. °C"), this), 1, 0);
    grid->addWidget(new QLabel(tr("Power %"), this), 2, 0);
    // Fields for the largest number of points are made once; ShowPointCount() later hides those
    // not in use. Column 0 holds the row labels, so point i sits in column i + 1, which is also
    // its number in the names.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int column = static_cast<int>(i) + 1;
        TPointRow& row = points[i];
        row.temperature = new QSpinBox(this);
        row.temperature->setObjectName(QStringLiteral("SoftwareCurveTemp%1").arg(column));
        row.temperature->setRange(0, 125);
        NameSpinBox(*row.temperature, tr("Point %1 temperature").arg(column));
        row.power = new QSpinBox(this);
        row.power->setObjectName(QStringLiteral("SoftwareCurvePower%1").arg(column));
        row.power->setRange(0, 100);
        NameSpinBox(*row.power, tr("Point %1 power").arg(column));
        grid->addWidget(row.temperature, 1, column);
        grid->addWidget(row.power, 2, column);
        connect(row.temperature, &QSpinBox::valueChanged, this, &TSoftwareCurvePanel::Check);
        connect(row.power, &QSpinBox::valueChanged, this, &TSoftwareCurvePanel::Check);
    }
    static_cast<QVBoxLayout*>(layout())->addLayout(grid);
    connect(pointCount, &QSpinBox::valueChanged, this, &TSoftwareCurvePanel::ShowPointCount);
}

void TSoftwareCurvePanel::BuildMixHysteresisFailsafe() {
    auto* form = new QFormLayout;
    mix = new QComboBox(this);
    mix->setObjectName("SoftwareCurveMix");
    // Same order as `Mixes`.
    mix->addItems({tr("Highest (max)"), tr("Average"), tr("Lowest (min)")});
    mix->setAccessibleName(tr("Mix of the inputs"));
    form->addRow(tr("Mix:"), mix);
    hysteresis = new QDoubleSpinBox(this);
    hysteresis->setObjectName("SoftwareCurveHysteresis");
    hysteresis->setRange(0, MaxCurveHysteresis);
    hysteresis->setSingleStep(0.5);
    hysteresis->setDecimals(1);
    hysteresis->setSuffix(QStringLiteral(" °C"));
    NameSpinBox(*hysteresis, tr("Hysteresis on the way down"));
    form->addRow(tr("Hysteresis:"), hysteresis);
    failsafeKind = new QComboBox(this);
    failsafeKind->setObjectName("SoftwareCurveFailsafe");
    failsafeKind->addItems({tr("The device's own curve (auto)"), tr("Fixed power")});
    failsafeKind->setAccessibleName(tr("Failsafe"));
    failsafePower = new QSpinBox(this);
    failsafePower->setObjectName("SoftwareCurveFailsafePower");
    failsafePower->setRange(0, 100);
    failsafePower->setSuffix(QStringLiteral(" %"));
    NameSpinBox(*failsafePower, tr("Failsafe power"));
    auto* failsafeRow = new QHBoxLayout;
    failsafeRow->addWidget(failsafeKind);
    failsafeRow->addWidget(failsafePower);
    // A row of two controls gets no buddy from the form: the label names the kind's list itself,
    // which a screen reader reads it by.
    auto* failsafeLabel = new QLabel(tr("Failsafe:"), this);
    failsafeLabel->setBuddy(failsafeKind);
    form->addRow(failsafeLabel, failsafeRow);
    static_cast<QVBoxLayout*>(layout())->addLayout(form);
    // Connected after the boxes are filled: adding the first item to an empty box selects it and
    // emits currentIndexChanged, and Check() would then reach the problem line and save button
    // before the constructor has made them.
    connect(hysteresis, &QDoubleSpinBox::valueChanged, this, &TSoftwareCurvePanel::Check);
    connect(failsafeKind, &QComboBox::currentIndexChanged, this, [this](int kind) {
        failsafePower->setEnabled(kind == 1);
        Check();
    });
}

// Filling the fields may run Check() several times on a half-filled panel, even against the
// previous opening's list. Only the last call counts: it comes after StartListing() has cleared
// `listed`, so it judges the new curve with its own inputs.
void TSoftwareCurvePanel::Open(const std::optional<TSoftwareCurve>& curve,
                               std::vector<TCurveInputChoice> probes, TCurveSaver saver) {
    this->saver = std::move(saver);
    this->probes = std::move(probes);
    const TSoftwareCurve shown = curve.value_or(NewCurve());
    chosen = shown.inputs;
    mix->setCurrentIndex(static_cast<int>(std::find(Mixes.begin(), Mixes.end(), shown.mix) - Mixes.begin()));
    // The count is kept within what the panel can edit, whatever number of points the curve
    // brings.
    const std::size_t count = std::clamp(shown.points.size(), MinCurvePoints, MaxCurvePoints);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Fields beyond the curve's points are reset too, so that raising the count does not bring
        // back values from an earlier opening.
        const TCurvePoint point = i < shown.points.size() ? shown.points[i] : TCurvePoint{};
        points[i].temperature->setValue(point.celsius);
        points[i].power->setValue(point.percent);
    }
    pointCount->setValue(static_cast<int>(count));
    // setValue() emits nothing when the count is unchanged, so the fields are shown and hidden
    // here explicitly.
    ShowPointCount();
    hysteresis->setValue(shown.hysteresis);
    failsafeKind->setCurrentIndex(shown.failsafe.automatic ? 0 : 1);
    failsafePower->setValue(shown.failsafe.percent);
    // Likewise, the handler of `failsafeKind` does not run when its index stays the same.
    failsafePower->setEnabled(!shown.failsafe.automatic);
    inputs->clear();
    auto* waiting = new QListWidgetItem(tr("Looking for the computer's sensors…"), inputs);
    // No flags: the placeholder can be neither ticked nor selected.
    waiting->setFlags(Qt::NoItemFlags);
    StartListing();
    Check();
}

// Runs at most one listing at a time. A request made during a listing is remembered in
// `listAgain`, and the finished handler starts it; several such requests lead to one further
// listing.
void TSoftwareCurvePanel::StartListing() {
    listed = false;
    if (listing != nullptr && listing->isRunning()) {
        listAgain = true; // once the listing under way has ended: it may have read before the opening
        return;
    }
    // Here the previous thread, if there was one, is no longer running.
    delete listing;
    // The host's files may answer slowly (a drive fetches its SMART log for every read, a waking
    // GPU takes its time): the list is made on a thread of its own, never on this one.
    listing = QThread::create([this] {
        // Runs on the listing thread, so the lister must not touch widgets. An empty lister gives
        // an empty list, and the probes are still shown.
        std::vector<TCurveInputChoice> host = lister ? lister() : std::vector<TCurveInputChoice>{};
        // Queued, so that ShowInputs() runs on the panel's thread. It is posted before the
        // thread's finished signal, so a result is shown before a further listing begins.
        QMetaObject::invokeMethod(
            this, [this, host = std::move(host)] { ShowInputs(host); }, Qt::QueuedConnection);
    });
    connect(listing, &QThread::finished, this, [this] {
        if (listAgain) {
            listAgain = false;
            StartListing();
        }
    });
    listing->start();
}

void TSoftwareCurvePanel::ShowInputs(const std::vector<TCurveInputChoice>& host) {
    // Adding and ticking items would otherwise run Check() and emit edited() for each one; a
    // single Check() follows at the end.
    const QSignalBlocker quiet(inputs);
    inputs->clear();
    // Starts as all the chosen ids and loses each one that turns up. With A and B chosen and A and
    // C offered, A is ticked, C is not, and B remains for the loop below.
    std::vector<std::string> unseen = chosen;
    const auto add = [&](const TCurveInputChoice& choice) {
        const bool checked = std::find(chosen.begin(), chosen.end(), choice.id) != chosen.end();
        AddChoice(*inputs, ChoiceText(choice), choice.id, checked);
        unseen.erase(std::remove(unseen.begin(), unseen.end(), choice.id), unseen.end());
    };
    std::for_each(probes.begin(), probes.end(), add);
    std::for_each(host.begin(), host.end(), add);
    // An input of the curve that is not there now (a drive unplugged) stays chosen, and says so.
    for (const std::string& id : unseen) {
        AddChoice(*inputs, tr("%1: not found now").arg(QString::fromStdString(id)), id, true);
    }
    // Set only when the list is complete, since from here on WorkingCurve() reads the check marks
    // instead of `chosen`.
    listed = true;
    Check();
    emit inputsListed();
}

void TSoftwareCurvePanel::ShowPointCount() {
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Hidden fields keep their values, so lowering the count and raising it again brings the
        // points back.
        const bool used = static_cast<int>(i) < pointCount->value();
        points[i].temperature->setVisible(used);
        points[i].power->setVisible(used);
    }
    Check();
}

// The curve as the fields stand, valid or not; Problem() does the judging. The inputs come in list
// order: probes, host inputs, then those not found.
TSoftwareCurve TSoftwareCurvePanel::WorkingCurve() const {
    TSoftwareCurve curve;
    if (listed) {
        for (int row = 0; row < inputs->count(); ++row) {
            const QListWidgetItem* item = inputs->item(row);
            if (item->checkState() == Qt::Checked) {
                curve.inputs.push_back(item->data(IdRole).toString().toStdString());
            }
        }
    } else {
        // The list holds only the placeholder for now; reading it would give a curve without
        // inputs.
        curve.inputs = chosen;
    }
    // A box with nothing selected has index -1, which is read as the first mix.
    curve.mix = Mixes.at(static_cast<std::size_t>(std::max(0, mix->currentIndex())));
    for (int i = 0; i < pointCount->value(); ++i) {
        curve.points.push_back({points[i].temperature->value(), points[i].power->value()});
    }
    curve.hysteresis = hysteresis->value();
    // With `auto` the power is not part of the curve: the section keeps only the word.
    curve.failsafe =
        failsafeKind->currentIndex() == 0 ? TCurveFailsafe{} : TCurveFailsafe{false, failsafePower->value()};
    return curve;
}

// The first problem found, or an empty string when the curve can be saved. Inputs are judged
// first, then the points in order, then the hysteresis, and the curve's own rule last.
QString TSoftwareCurvePanel::Problem() const {
    const TSoftwareCurve curve = WorkingCurve();
    if (curve.inputs.empty()) {
        return tr("Choose at least one input.");
    }
    if (curve.inputs.size() > MaxCurveInputs) {
        return tr("Choose at most 8 inputs.");
    }
    for (std::size_t i = 1; i < curve.points.size(); ++i) {
        // Temperatures must rise strictly, while equal powers are allowed. With i = 1 the second
        // point is at fault, hence i + 1 in the text.
        if (curve.points[i].celsius <= curve.points[i - 1].celsius) {
            return tr("Point %1: the temperature must be above the point before.").arg(i + 1);
        }
        if (curve.points[i].percent < curve.points[i - 1].percent) {
            return tr("Point %1: the power must not fall below the point before.").arg(i + 1);
        }
    }
    // The field takes one decimal, so 1.3 can be typed: doubled it is 2.6, not whole, and is
    // refused, while 1.5 gives 3 and passes. Halves are exact in binary, so the comparison needs
    // no tolerance.
    if (curve.hysteresis * 2 != std::floor(curve.hysteresis * 2)) {
        return tr("The hysteresis goes in half degrees.");
    }
    // What the fields cannot hold is caught above; this is the curve's own rule, in English.
    return QString::fromStdString(CurveProblem(curve));
}

void TSoftwareCurvePanel::ShowDeviceRefusal(TChangeRefusal refusal) {
    // Acting only on a change keeps repeated calls from wiping a save error off the problem line
    // and from emitting edited() each time.
    if (refusal != deviceRefusal) {
        deviceRefusal = refusal;
        Check();
    }
}

void TSoftwareCurvePanel::Check() {
    const QString problem = Problem();
    const bool deviceTakesIt = deviceRefusal == TChangeRefusal::None;
    // A problem in the curve takes precedence; the device's refusal is shown only when the curve
    // itself is in order.
    problemLine->setText(problem.isEmpty() && !deviceTakesIt ? RefusalText(deviceRefusal) : problem);
    saveButton->setEnabled(problem.isEmpty() && deviceTakesIt && saver);
    // Emitted after every check, so also when Open(), an arriving list or a change in the device's
    // readiness caused it, not only on the user's edits.
    emit edited();
}

void TSoftwareCurvePanel::Save() {
    // Tested again rather than relying on the button's state. The device's readiness is not: the
    // saver reports that as NotTaken.
    if (!Problem().isEmpty() || !saver) {
        return;
    }
    const TCurveSaveResult result = saver(WorkingCurve());
    switch (result.error) {
    case TCurveSaveError::None:
        emit saved();
        return;
    case TCurveSaveError::NotTaken:
        // The fields stay as they are for another try; the message stands until the next Check()
        // rewrites the line.
        problemLine->setText(RefusalText(result.refusal));
        return;
    case TCurveSaveError::Invalid:
    case TCurveSaveError::WriteFailed:
        problemLine->setText(tr("Not saved: %1").arg(QString::fromStdString(result.reason)));
        return;
    }
}

} // namespace kovarin
