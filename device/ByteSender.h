// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace kovarin {

// Something that puts one byte on the line at once.
class IByteSender {
public:
    virtual ~IByteSender() = default;
    virtual void SendByte(uint8_t value) = 0;
};

} // namespace kovarin
