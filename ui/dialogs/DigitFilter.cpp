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
        : QValidator(&edit), edit(edit), maxCharacters(maxCharacters) {}

    State validate(QString& input, int&) const override {
        const bool fits = input.size() <= maxCharacters || input.size() < edit.text().size();
        return fits ? Acceptable : Invalid;
    }

private:
    QLineEdit& edit;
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
