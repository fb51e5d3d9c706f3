// SPDX-License-Identifier: GPL-3.0-or-later
// The numeric fields' filter on arbitrary text: the result holds digits only, keeps every digit
// in its order, and leaves the caret inside the text.
#include "ui/dialogs/DigitFilter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kovarin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const int caret = data[0] % (text.size() + 1);
    const TFilteredText result = FilterDigits(text, caret);

    QString expectedDigits;
    for (QChar ch : text) {
        if (ch >= u'0' && ch <= u'9') {
            expectedDigits += ch;
        }
    }
    if (result.text != expectedDigits || result.removed != text.size() - expectedDigits.size() ||
        result.caret < 0 || result.caret > result.text.size()) {
        std::abort();
    }
    return 0;
}
