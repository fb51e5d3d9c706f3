// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/SoftwareCurve.h"
#include "settings/CurveOperations.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QThread;

namespace kovarin {

// One input the picker offers: a host sensor or one of the device's probes, with its value when
// the list was made.
struct TCurveInputChoice {
    std::string id;    // "hwmon:k10temp/Tctl", "probe:3"
    std::string chip;  // the chip's name; "Kovarin" for a probe
    std::string label; // the input's label; the probe's name for a probe
    std::optional<double> celsius;
    std::string reason; // why there is no value ("suspended", "read error: EIO"); empty with one
};

// Makes the list; it may read slow files, so the panel runs it on a thread of its own.
using TCurveInputLister = std::function<std::vector<TCurveInputChoice>()>;
// Saves the curve for the panel's channel: SaveSoftwareCurve in the program.
using TCurveSaver = std::function<TCurveSaveResult(const TSoftwareCurve&)>;

// The channel dialog's "computer's sensors" choice: a channel's software curve with its inputs,
// mix, points, hysteresis and failsafe. It edits a working copy, says why one cannot be saved, and
// saves through the operation it is given, which switches the channel to Curve.
class TSoftwareCurvePanel : public QWidget {
    Q_OBJECT
public:
    TSoftwareCurvePanel(TCurveInputLister lister, QWidget* parent);
    ~TSoftwareCurvePanel() override; // waits for a listing still under way

    // Fills the fields from `curve` (a new curve's defaults when none) and lists the host sensors
    // anew, off the user-interface thread; the list shows them after the device's `probes` when it
    // comes.
    void Open(const std::optional<TSoftwareCurve>& curve, std::vector<TCurveInputChoice> probes,
              TCurveSaver saver);
    // The curve the fields hold now.
    TSoftwareCurve WorkingCurve() const;
    // Why the fields cannot be saved, in the user's language; empty when they can.
    QString Problem() const;
    bool ListingDone() const { return listed; }
    // Whether the device takes a change now, as the dialog's other saves show it: while it takes
    // none, the save is greyed and the line says why (once the fields themselves can be saved).
    void ShowDeviceRefusal(TChangeRefusal refusal);

signals:
    void saved();
    // The inputs have been listed (the list shows them).
    void inputsListed();
    // A field changed (or the panel was opened): WorkingCurve() may be another curve now.
    void edited();

private:
    struct TPointRow {
        QSpinBox* temperature = nullptr;
        QSpinBox* power = nullptr;
    };

    void BuildInputs();
    void BuildPoints();
    void BuildMixHysteresisFailsafe();
    void ChainTabOrder();
    void StartListing();
    void ShowInputs(const std::vector<TCurveInputChoice>& choices);
    void ShowPointCount();
    void Check();
    void Save();

    TCurveInputLister lister;
    TCurveSaver saver;
    std::vector<std::string> chosen; // the ids of the curve as opened, to tick in the list
    std::vector<TCurveInputChoice> probes;
    bool listed = false;
    TChangeRefusal deviceRefusal = TChangeRefusal::None;
    bool listAgain = false;
    QThread* listing = nullptr;

    QListWidget* inputs = nullptr;
    QComboBox* mix = nullptr;
    QSpinBox* pointCount = nullptr;
    std::array<TPointRow, MaxCurvePoints> points{};
    QDoubleSpinBox* hysteresis = nullptr;
    QComboBox* failsafeKind = nullptr;
    QSpinBox* failsafePower = nullptr;
    QLabel* problemLine = nullptr;
    QPushButton* saveButton = nullptr;
};

} // namespace kovarin
