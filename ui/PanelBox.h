#pragma once

#include <QGroupBox>
#include <QPixmap>

namespace kovarin {

// A group box that draws its frame once per size into a picture and afterwards only copies the part
// that a repaint needs, one rectangle at a time. It looks exactly like a QGroupBox. The style draws
// a group box by stretching a small picture over the whole box, and the painting code spreads such
// work over a pool of threads once it covers enough lines; the main window repaints parts of its
// panels whenever a reading changes, and those threads would wake every time.
class TPanelBox final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPixmap frame; // the whole box as the style draws it; empty when it must be drawn afresh
};

} // namespace kovarin
