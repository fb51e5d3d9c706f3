// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QGroupBox>
#include <QStyle>

#include <optional>

class QStyleOptionGroupBox;

namespace kovarin {

// A group box that repaints the parts of its frame under changed readings cheaply. It looks exactly
// like a QGroupBox.
// - The style draws a group box by stretching a small picture over the whole box, looking that
//   picture up by file name (and the file's time) on every call. Inside the frame the picture is
//   one colour in most styles; a part of the repaint that lies wholly there is filled with that
//   colour, taken once from a small box drawn by the style.
// - The painting code spreads such work over a pool of threads once a single call covers enough
//   lines (96 here); the main window repaints parts of its panels whenever a reading changes, and
//   those threads would wake every time. The rest of the frame is drawn in bands of a few lines,
//   so the work stays on the user-interface thread and the pool's threads are never even started.
class TPanelBox final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where a group box drawn with `option` at `pixelRatio` is one colour, and that colour; no
    // rectangle when the style draws anything else there.
    struct TFlatInside {
        QRect rect;
        QColor colour;
    };
    TFlatInside FlatInside(const QStyleOptionGroupBox& option, qreal pixelRatio);
    QRect InsideOfFrame(const QStyleOptionGroupBox& option) const;
    std::optional<QColor> SampleInside(const QStyleOptionGroupBox& option, qreal pixelRatio) const;

    // The colour sampled, and what it was sampled for.
    struct TSample {
        const QStyle* style = nullptr;
        QStyle::State state;
        qint64 palette = 0;
        qreal pixelRatio = 0;
        std::optional<QColor> colour;
    };
    std::optional<TSample> sample;
};

} // namespace kovarin
