// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FanIcon.h"

#include <QColor>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>

namespace kovarin::uitest {
namespace {

// The notification area and the window manager choose among these; each must be a real drawing of
// the fan at that size: the housing's corner left clear, the dark hub in the middle, blade colour
// around it.
TEST(FanIconTest, EverySizeFromSixteenTo128IsDrawnForItself) {
    const QIcon icon = FanIcon();
    QList<QSize> sizes = icon.availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    const QList<QSize> expected{{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}};
    ASSERT_EQ(sizes, expected);

    for (const QSize size : expected) {
        const int s = size.width();
        const QImage image = icon.pixmap(size, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), size) << s;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << s << ": the corner outside the rounded housing";
        const QColor hub = image.pixelColor(s / 2, s / 2);
        EXPECT_LT(hub.lightness(), 80) << s << ": the hub";
        bool blade = false;
        for (int y = 0; y < s && !blade; ++y) {
            for (int x = 0; x < s && !blade; ++x) {
                blade = image.pixelColor(x, y) == QColor(0x8f, 0xd0, 0xf5);
            }
        }
        EXPECT_TRUE(blade) << s << ": the blades";
    }
}

} // namespace
} // namespace kovarin::uitest
