// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/FaceSnapshot.h"

#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace kovarin {

// What a window can read of a service that speaks another version of the interface: the
// properties that every version has had since the first (the readings, the names, the modes, the
// link and the port), nothing that a later version added or may have changed. The service announces
// them in PropertiesChanged, so a read-only window follows it without a call of its own.
struct TFirstPropertiesTaken {
    bool any = false;       // a property was taken into the snapshot
    bool linkMoved = false; // the link's state or its port changed
    // The Link word came and was readable: a service answers none while it has no device model yet.
    bool linkTold = false;
    // The Alarms property's words, when it came and was readable.
    std::optional<QStringList> alarms;
};

// Takes the first version's properties that `properties` holds (GetAll's answer, or the changed
// ones of PropertiesChanged) into `snapshot`: into the overview, the fans' live values and what the
// alarm rules read. A property of the wrong type, of the wrong length or with a word this window
// does not know is left out whole; what is not there stays as it was.
TFirstPropertiesTaken TakeFirstProperties(const QVariantMap& properties, TFaceSnapshot& snapshot);

} // namespace kovarin
