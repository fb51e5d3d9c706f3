// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/DeviceState.h"

namespace kovarin {

void TName::Set(std::string_view text) {
    // Walk whole UTF-8 characters: a lead byte and its continuation bytes (10xxxxxx) stay together.
    std::size_t end = 0;
    int characters = 0;
    while (end < text.size() && characters < MaxCharacters) {
        std::size_t next = end + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80 &&
               next - end < 4) {
            ++next;
        }
        if (next > bytes.size()) {
            break;
        }
        end = next;
        ++characters;
    }
    text.copy(bytes.data(), end);
    length = end;
}

} // namespace kovarin
