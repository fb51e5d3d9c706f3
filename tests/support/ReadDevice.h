// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceState.h"

namespace kovarin::test {

// A model whose device has been read in full, as after the worker's first refresh: `stage` Read
// is where the worker leaves it (the window's OnRefreshComplete makes it Done), Done is where a
// front end finds it afterwards and takes changes.
struct TReadDeviceState : TDeviceState {
    explicit TReadDeviceState(TRefreshStage stage = TRefreshStage::Done) {
        TLocked(*this)->refreshStage = stage;
    }
};

} // namespace kovarin::test
