#pragma once

#include <QGroupBox>

namespace kovarin {

// A group box that repaints its frame in bands of a few lines at a time. It looks exactly like a
// QGroupBox. The style draws a group box by stretching a small picture over the whole box, and the
// painting code spreads such work over a pool of threads once a single call covers enough lines
// (96 here); the main window repaints parts of its panels whenever a reading changes, and those
// threads would wake every time. Drawn in narrower bands, the work stays on the user-interface
// thread, and the pool's threads are never even started.
class TPanelBox final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kovarin
