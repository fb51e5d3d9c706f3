// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/DigitFilter.h"

#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace kovarin {

TFilteredText FilterDigits(const QString& text, int caret) {
    TFilteredText result{text, caret, 0};
    int i = 0;
    while (i < result.text.size()) {
        const QChar ch = result.text.at(i);
        if (ch >= u'0' && ch <= u'9') {
            ++i;
            continue;
        }
        result.text.remove(i, 1);
        result.caret = std::max(0, result.caret - 1);
        ++result.removed;
    }
    result.caret = std::min<int>(result.caret, result.text.size());
    return result;
}

namespace {

class TTypingLimit final : public QValidator {
public:
    TTypingLimit(QLineEdit& edit, int maxCharacters)
        : QValidator(&edit), edit(edit), shown(edit.text()), maxCharacters(maxCharacters) {
        // The field's text before an edit: the edit itself is already in the field when the
        // validator is asked.
        connect(&edit, &QLineEdit::textChanged, this, [this](const QString& text) { shown = text; });
    }

    // Text that does not fit keeps the first characters of what was typed or pasted, as far as
    // they fit, like an edit with a text limit: the rest of the insertion is dropped. Text that
    // only gets shorter is always accepted.
    State validate(QString& input, int& caret) const override {
        const QString& old = shown;
        // Text that the program sets (the field is then not modified) is never cut.
        if (input.size() <= maxCharacters || input.size() < old.size() || !edit.isModified()) {
            return Acceptable;
        }
        // The insertion is what lies between the part before it and the part after it that the
        // old text and the new one share; the caret stands right after it.
        qsizetype before = 0;
        while (before < old.size() && before < caret && old.at(before) == input.at(before)) {
            ++before;
        }
        qsizetype after = 0;
        while (after < old.size() - before && after < input.size() - caret &&
               old.at(old.size() - 1 - after) == input.at(input.size() - 1 - after)) {
            ++after;
        }
        const qsizetype inserted = input.size() - before - after;
        const qsizetype room = std::max<qsizetype>(0, maxCharacters - before - after);
        const qsizetype kept = std::min(inserted, room);
        input = input.left(before + kept) + input.right(after);
        caret = static_cast<int>(before + kept);
        return input.size() <= maxCharacters || input.size() <= old.size() ? Acceptable : Invalid;
    }

private:
    const QLineEdit& edit;
    QString shown;
    int maxCharacters;
};

} // namespace

void LimitTyping(QLineEdit& edit, int maxCharacters) {
    edit.setValidator(new TTypingLimit(edit, maxCharacters));
}

bool ApplyDigitFilter(QLineEdit& edit, IBeeper& beeper) {
    const TFilteredText filtered = FilterDigits(edit.text(), edit.cursorPosition());
    if (filtered.removed == 0) {
        return false;
    }
    for (int i = 0; i < filtered.removed; ++i) {
        beeper.Beep();
    }
    // A field's maximum length limits typing only; text set here is never cut.
    edit.setText(filtered.text);
    edit.setCursorPosition(filtered.caret);
    return true;
}

} // namespace kovarin
