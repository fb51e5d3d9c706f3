// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSlider>
#include <QString>

class QLabel;
class QLineEdit;

namespace kovarin {

// A channel's power slider with its position written beside it as a figure, "48 %". The figure
// follows every change of position: the user's drag, the keys, and the program's own moves, which
// come with the slider's signals blocked (so the figure listens to the slider itself, not to
// valueChanged). A screen reader hears the same figure and unit as the slider's description.
class TLevelSlider final : public QSlider {
public:
    // The figure is a sibling of the slider in `parent`, placed by the caller.
    TLevelSlider(const QString& figureName, QWidget* parent);

    QLabel& Figure() const { return *figure; }

protected:
    void sliderChange(SliderChange change) override;

private:
    void ShowFigure();

    QLabel* figure;
};

// "48 %": a power or output level in percent.
QString PercentText(int percent);
// "720 RPM" for a fan whose speed is monitored; empty for one that is not.
QString FanSpeedText(bool monitored, int rpm);

// The unit of a reading box, written just to its right: "°C". The label names the box as its buddy,
// so that a screen reader can read the figure and its unit together.
QLabel* UnitLabel(QLineEdit& box, const QString& unit, const QString& objectName, QWidget* parent);

// The widest text a figure label must hold without cutting it off.
inline constexpr int WidestPercent = 100;
inline constexpr int WidestRpm = 9999;

} // namespace kovarin
