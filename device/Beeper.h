// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kovarin {

// The system's default beep, behind an interface so tests can count beeps.
class IBeeper {
public:
    virtual ~IBeeper() = default;
    virtual void Beep() = 0;
};

} // namespace kovarin
