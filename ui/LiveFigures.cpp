// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LiveFigures.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

namespace kovarin {

namespace {

// Formats levels and fan speeds as text, and keeps a slider's label and accessible description in
// step: a value or range change reaches ShowFigure through sliderChange, and PercentText words it.
constexpr int UnitGap = 2;
constexpr int UnitWidth = 14;

} // namespace

TLevelSlider::TLevelSlider(const QString& figureName, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), figure(new QLabel(parent)) {
    figure->setObjectName(figureName);
    figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // No change has been reported yet, so the label would stay blank until the first move.
    ShowFigure();
}

void TLevelSlider::sliderChange(SliderChange change) {
    QSlider::sliderChange(change);
    if (change == SliderValueChange || change == SliderRangeChange) {
        ShowFigure();
    }
}

void TLevelSlider::ShowFigure() {
    const QString text = PercentText(value());
    // The label's text stands for both copies, so they must be set together.
    if (figure->text() != text) {
        figure->setText(text);
        setAccessibleDescription(text);
    }
}

QString PercentText(int percent) {
    return QStringLiteral("%1 %").arg(percent);
}

QString FanSpeedText(bool monitored, int rpm) {
    // A monitored fan at 0 still reads "0 RPM"; unmonitored, rpm is ignored.
    return monitored ? QCoreApplication::translate("kovarin::LiveFigures", "%1 RPM").arg(rpm) : QString();
}

QLabel* UnitLabel(QLineEdit& box, const QString& unit, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(unit, parent);
    label->setObjectName(objectName);
    // QRect's right() is the last pixel inside: a box at x 444, 36 wide, gives 479, so the unit
    // starts at 482. Place the box first; later moves are not followed.
    label->setGeometry(box.geometry().right() + 1 + UnitGap, box.y(), UnitWidth, box.height());
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setBuddy(&box);
    return label;
}

} // namespace kovarin
