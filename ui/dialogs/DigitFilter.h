// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/Beeper.h"

#include <QString>

class QLineEdit;

namespace kovarin {

struct TFilteredText {
    QString text;
    int caret = 0;
    int removed = 0; // characters taken out, one beep each
};

// The numeric fields' filter: every character outside '0'..'9' is removed, and for each removal
// the caret steps back one place from where it stood. Pure, so it can be tested on any text.
TFilteredText FilterDigits(const QString& text, int caret);

// Applies the filter to a field from its change handler. Returns true when it rewrote the text;
// the rewrite has then already run the change handler again on the clean text, so the caller's
// handler should stop.
bool ApplyDigitFilter(QLineEdit& edit, IBeeper& beeper);

// Limits what the user can type into a field to maxCharacters. Unlike QLineEdit::setMaxLength,
// it never cuts text that the program sets (a hysteresis of 10 in a one-character field stays 10),
// and it still lets the user shorten such a text.
void LimitTyping(QLineEdit& edit, int maxCharacters);

} // namespace kovarin
