// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/UiContext.h"

#include <QString>

#include <functional>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kovarin {

// Live readings are shown with one decimal: 23.5 as "23.5", 0 as "0.0".
QString FormatTemperature(float degrees);

// The settings dialogs share the main window's small sans-serif font, so that the rows of
// controls keep the sizes they were laid out for.
void UseDialogFont(QDialog& dialog);

// A field that only the program fills: read-only, and skipped by the Tab key.
void MakeDisplayOnly(QLineEdit& edit);

// "&Save" must be clicked on purpose: Enter in a text field does not press it.
void MakeExplicitButton(QPushButton& button);

// The line beside a dialog's save button that tells why the device takes no change now.
QLabel* MakeRefusalLine(QWidget& parent);
// Why the device takes no change now, in the user's words; empty for TChangeRefusal::None.
QString RefusalText(TChangeRefusal refusal);

// A save is refused rather than lost: while the device's state has not been read, the device is
// not connected, or the face's service is stopped or of another version, `save` is disabled and
// `line` says why. Otherwise `save` is enabled when `valid`
// (the dialog's own verdict on its fields) and `line` is empty. Returns whether `save` is enabled.
bool ShowSaveState(TUiContext& context, QPushButton& save, QLabel& line, bool valid = true);

// What a save does when the settings file refuses its write: it shows the refusal to the user. The
// save then stops at that point and its dialog stays open.
TSettingsFailure ShowWriteFailure(TUiContext& context);

} // namespace kovarin
