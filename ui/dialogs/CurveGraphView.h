// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/dialogs/CurveGraph.h"

#include <QLabel>

namespace kovarin {

// The channel dialog's graph as a control: it shows the picture that DrawCurve paints, and lets the
// user move the curve's points on it. A point is dragged with the mouse (points 1 to 6 as the dialog
// counts them, temperature and power together) or moved with the arrow keys by 1 °C or 1 %; Tab,
// Shift+Tab and the number keys 1 to 7 choose the point the keys move. No point passes its
// neighbours (ClampedPoint). The graph changes nothing itself: it says where the user moved a point,
// and the dialog takes that into its working copy and paints the picture again.
class TCurveGraphView final : public QLabel {
    Q_OBJECT
public:
    explicit TCurveGraphView(QWidget* parent);

    // The curve as the picture shows it; only a curve drawn as valid can be edited.
    void ShowCurve(const TCurvePoints& temps, const TCurvePoints& powers, bool valid);
    // The point the keys move, 0..6.
    int SelectedPoint() const { return selected; }
    // The point the picture rings: the selected one while the graph has the focus, otherwise none.
    int MarkedPoint() const { return hasFocus() ? selected : -1; }

signals:
    // The user moved point `index` (0..6) to `temp` and `power`, within its neighbours.
    void pointMoved(int index, int temp, int power);
    // The marked point changed (a new selection, or the focus came or went): the picture follows.
    void markChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab and Shift+Tab step through the points first, and leave the graph after the last one.
    bool focusNextPrevChild(bool next) override;

private:
    void Select(int index);
    void MoveTo(int index, TGraphPoint wanted);

    TCurvePoints temps{};
    TCurvePoints powers{};
    bool valid = false;
    int selected = 0;
    int dragged = -1; // the point under the mouse while a drag lasts
};

} // namespace kovarin
