#pragma once

#include <QGroupBox>

namespace kovarin {

// A group box that repaints its frame one rectangle of the repaint at a time. It looks exactly like
// a QGroupBox. The style draws a group box by stretching a small picture over the whole box, and the
// painting code spreads such work over a pool of threads once a single call covers enough lines; the
// main window repaints parts of its panels whenever a reading changes, and those threads would wake
// every time. A reading's box covers few lines, so drawn rectangle by rectangle the work stays on the
// user-interface thread.
class TPanelBox final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kovarin
