// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/UiContext.h"
#include "ui/dialogs/CurveGraph.h"
#include "ui/dialogs/CurveGraphView.h"
#include "ui/dialogs/CurveInputs.h"
#include "ui/dialogs/SoftwareCurvePanel.h"

#include <QDialog>
#include <QImage>

#include <array>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kovarin {

// The channel settings dialog: what steers one channel. "Steer by" chooses between the device's own
// curve (response curve, alarm, hysteresis and sensor, in the dialog's fixed layout) and the
// computer's sensors (the software curve's panel under its graph, for which the dialog grows while
// it shows). Each edits a working copy, checks it after every change and writes the model and the
// device only on its save.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    enum class TSteerBy { DeviceCurve = 0, HostSensors = 1 };

    // `lister` lists the computer's sensors for the software curve's input picker.
    TForm3(TUiContext& context, QWidget* parent, TCurveInputLister lister = HostInputLister());
    ~TForm3() override;

    // Opening for channel index 0..3 (the main window's "Channel &1".."Channel &4"): fills the
    // working copy, shows the dialog modally and returns when it closes.
    void OpenForChannel(int channelIndex);
    // Everything OpenForChannel does before the modal loop: the opening steps, then FormShow.
    // Returns false, doing nothing, for an index outside 0..3.
    bool PrepareForChannel(int channelIndex);
    // The main window's timer, while the dialog is visible: the "Current temperature:" box, and the
    // software curve's state and the mark of its mixed input on the graph.
    void LiveRefresh();
    TSteerBy SteeredBy() const;
    // The software curve's picture as last painted.
    const QImage& SoftwareCurveImage() const { return softwareImage; }
    // "Save settings" follows the device: disabled, with the reason beside it, while the device
    // takes no change. The main window calls it when the link or the refresh changes.
    void ShowDeviceReadiness();
    // What "&Save settings" calls after queueing its commands: the main window's ShowChannelSetup.
    void SetShowChannelSetup(std::function<void()> callback) { showChannelSetup = std::move(callback); }

    // Checks the working copy and the alarm and hysteresis fields; marks the failing field red and
    // enables "&Save settings" only for a complete, ascending curve.
    void ValidateCurve();
    // Redraws Image1 from the working copy (runs ValidateCurve first).
    void DrawCurve();

    bool CurveValid() const { return curveValid; }
    const QImage& CurveImage() const { return curveImage; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What the picture in Image1 was drawn from, so that a move to a screen of another pixel
    // density can paint the same picture again at that density.
    struct TPictureInput {
        TCurvePoints temps{};
        TCurvePoints powers{};
        bool valid = false;
        float currentTemp = 0;
        TCurveMarks marks;
    };

    // Which working value a curve edit feeds, and what its empty text stands for.
    struct TCurveEdit {
        QLineEdit* edit = nullptr;
        int32_t* value = nullptr; // nullptr for the fixed Edit7 and Edit9
        int32_t emptyValue = 0;
    };

    QString CurveDescription() const;
    void BuildCurveGroup();
    void BuildSettingsPanel();
    void BuildSteerBy();
    void BuildSoftwareCurvePage();
    // Shows the page that "Steer by" chose and fits the dialog to it; the software curve's panel is
    // filled for the channel the first time it shows after an opening.
    void ShowSteerBy();
    void OpenSoftwareCurve();
    void SoftwareCurveSaved();
    // The graph from the panel's working copy and the last live state; the line under it.
    void PaintSoftwareCurve();
    void ShowCurveState();
    QString SoftwareCurveDescription(const TSoftwareCurve& curve, bool valid) const;
    void ConnectHandlers();

    void OpeningSteps(int channelIndex);
    void FormShow();
    // Edit1Change..Edit6Change and Edit10Change..Edit15Change: one handler for the whole grid.
    void CurveEditChange(const TCurveEdit& field);
    void Edit16Change();
    void Edit8Change();
    void AlarmOrHysteresisChange(QLineEdit& edit);
    void ComboBox1Select();
    void Button1Click();
    // The user moved a point on the graph: the working copy and the fields below follow.
    void GraphPointMoved(int index, int temp, int power);
    // The graph's marked point changed: the same picture with the new mark.
    void GraphMarkChanged();
    // Why the set cannot be saved, in words, and which curve fields are to blame; marks those red.
    void ShowCurveProblem(TChannelCheck check);
    void MarkCurveFields(const TCurveProblem& problem);
    static QString ProblemText(TChannelCheck check, const TCurveProblem& problem, int32_t alarm);

    int SelectedSensor() const; // 0 = "<No sensor>" or nothing selected, k = sensor k
    float SelectedSensorTemp() const;
    // The working copy as the channel's settings, with the sensor selected now.
    TChannelSettings WorkingSettings() const;
    // Paints Image1 from pictureInput at the label's device pixel ratio.
    void PaintPicture();

    TUiContext& context;
    TCurveInputLister lister; // for the software curve's panel, once it is built
    std::function<void()> showChannelSetup;

    // The working copy of the channel being edited.
    TCurvePoints workTemp{};
    TCurvePoints workPower{};
    int32_t workAlarm = 0;
    int32_t workHysteresis = 0;
    bool curveValid = false;
    int adjustedChannel = 0;

    std::array<TCurveEdit, CurveEditPoints> powerRow{};       // Edit1..Edit7
    std::array<TCurveEdit, CurveEditPoints> temperatureRow{}; // Edit9..Edit15
    TCurveGraphView* image1 = nullptr;
    QLabel* problemLine = nullptr; // under the graph: why the set cannot be saved
    QString problemText;
    QComboBox* comboBox1 = nullptr;
    QLineEdit* edit18 = nullptr;
    QLineEdit* edit16 = nullptr;
    QLineEdit* edit8 = nullptr;
    QPushButton* button1 = nullptr;
    QLabel* refusalLine = nullptr;
    QImage curveImage;
    TPictureInput pictureInput;
    bool followsScreen = false;

    QWidget* deviceCurveGroup = nullptr;    // GroupBox1
    QWidget* deviceSettingsPanel = nullptr; // Panel1
    QComboBox* steerBy = nullptr;
    QWidget* softwarePage = nullptr; // built the first time "the computer's sensors" shows
    TSoftwareCurvePanel* softwarePanel = nullptr;
    QLabel* softwareGraph = nullptr;
    QLabel* curveStateLine = nullptr;
    bool softwareOpened = false; // the panel holds this opening's channel
    TCurveStatus shownStatus;
    QImage softwareImage;
};

} // namespace kovarin
