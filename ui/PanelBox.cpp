// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PanelBox.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QtMath>

#include <algorithm>

namespace kovarin {

namespace {

// Well below the lines from which the painting code hands a fill to its thread pool.
constexpr int BandHeight = 48;
// How far inside its frame the frame's picture may still differ from its middle: the shade along
// its border line. A style that draws more there is found out when the colour is sampled, and
// keeps the slow way.
constexpr int FrameBorder = 2;
// The small box drawn to find the colour inside: room for the border and a flat middle.
constexpr int SampleSide = 2 * FrameBorder + 16;

} // namespace

void TPanelBox::paintEvent(QPaintEvent* event) {
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const TFlatInside inside = FlatInside(option, painter.device()->devicePixelRatioF());
    for (const QRect& part : event->region()) {
        if (inside.rect.contains(part)) {
            if (inside.colour.alpha() != 0) {
                painter.setClipping(false); // a band's clip may be left from the part before
                painter.fillRect(part, inside.colour);
            }
            continue;
        }
        for (int top = part.top(); top <= part.bottom(); top += BandHeight) {
            painter.setClipRect(
                QRect(part.left(), top, part.width(), std::min(BandHeight, part.bottom() + 1 - top)));
            painter.drawComplexControl(QStyle::CC_GroupBox, option);
        }
    }
}

TPanelBox::TFlatInside TPanelBox::FlatInside(const QStyleOptionGroupBox& option, qreal pixelRatio) {
    const qint64 paletteKey = option.palette.cacheKey();
    if (!sample || sample->style != style() || sample->state != option.state ||
        sample->palette != paletteKey || sample->pixelRatio != pixelRatio) {
        sample = TSample{style(), option.state, paletteKey, pixelRatio, SampleInside(option, pixelRatio)};
    }
    if (!sample->colour) {
        return {};
    }
    return {InsideOfFrame(option), *sample->colour};
}

QRect TPanelBox::InsideOfFrame(const QStyleOptionGroupBox& option) const {
    const QRect frame = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
    const QRect contents =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this);
    return frame.intersected(contents).adjusted(FrameBorder, FrameBorder, -FrameBorder, -FrameBorder);
}

// Draws a small box like this one and reads the middle of its frame: one colour there, or nothing.
std::optional<QColor> TPanelBox::SampleInside(const QStyleOptionGroupBox& option, qreal pixelRatio) const {
    QStyleOptionGroupBox small = option;
    const QRect frame = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
    small.rect = QRect(0, 0, SampleSide, frame.top() + SampleSide);
    const QRect inside = InsideOfFrame(small);
    if (inside.isEmpty()) {
        return std::nullopt;
    }
    QImage image((QSizeF(small.rect.size()) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        style()->drawComplexControl(QStyle::CC_GroupBox, &small, &painter, this);
    }
    const QRect pixels(QPoint(qCeil(inside.left() * pixelRatio), qCeil(inside.top() * pixelRatio)),
                       QPoint(qFloor((inside.right() + 1) * pixelRatio) - 1,
                              qFloor((inside.bottom() + 1) * pixelRatio) - 1));
    // Premultiplied pixels, compared as they are.
    const QRgb first = reinterpret_cast<const QRgb*>(image.constScanLine(pixels.top()))[pixels.left()];
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (std::any_of(line + pixels.left(), line + pixels.right() + 1,
                        [first](QRgb p) { return p != first; })) {
            return std::nullopt;
        }
    }
    return QColor::fromRgba(qUnpremultiply(first));
}

} // namespace kovarin
