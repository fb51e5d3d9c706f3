// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/UiContext.h"

#include <QDialog>

class QLabel;

namespace kovarin {

// The web addresses behind the About dialog's links.
namespace about_links {
inline constexpr const char* MakerSite = "https://velmor.example.org/";
inline constexpr const char* AuthorSite = "https://kelwarrow.example.org/";
inline constexpr const char* FirstFurtherSite = "https://fans.example.org/";
inline constexpr const char* SecondFurtherSite = "https://sensors.example.org/";
} // namespace about_links

// The About dialog with its links.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    TAboutForm(TUiContext& context, QWidget* parent);

    // Shows the dialog modally and returns when it closes.
    void Open();

protected:
    // The picture is a link without a hover effect: its clicks are caught here.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildText();
    QLabel* BuildPicture();
    // A small grey line below the frame.
    QLabel* BuildSmallLine(const QString& text, const char* name);
    // Opens `url` in the browser; a failure is not reported and leaves the dialog usable.
    void OpenLink(const char* url);

    TUiContext& context;
    QLabel* picture = nullptr; // Image1
};

} // namespace kovarin
