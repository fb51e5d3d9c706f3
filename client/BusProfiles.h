// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/ServiceLink.h"
#include "core/ProfileFace.h"

#include <QDBusMessage>

#include <functional>

namespace kovarin {

// The service's profiles, for a window that runs as its client: each member is one call or one
// property read, and each D-Bus error comes back as the result the same operation gives in the
// service's own process, with its error kind and its English reason (the error's message), so the
// tray's menu shows the same texts either way.
class TBusProfiles final : public IProfileFace {
public:
    explicit TBusProfiles(TServiceLink& link) : link(link) {}

    // Reads what came with the third version (TimedProfile, RefusedProfiles) only while
    // `compatible` says so: a service of another version may not have them, or mean something else
    // by them, and the tray asks for the timed profile at every beat. Without it, always.
    void AskLaterVersionsOnlyWhile(std::function<bool()> compatible) { mayAsk = std::move(compatible); }

    std::vector<std::string> List() const override;
    std::optional<std::string> Active() const override;
    std::vector<TProfileStore::TRefusedFile> RefusedFiles() const override;

    TProfileResult Save(std::string_view name) override;
    TProfileResult Delete(std::string_view name) override;
    TProfileApplyResult Apply(std::string_view name, std::chrono::minutes duration = {}) override;
    TProfileApplyResult ApplyFullSpeed(std::chrono::minutes duration) override;
    // The timed profile as the service's last beat carried it (the tray reads it at every beat, and
    // a beat's costs no call); before the first beat, one property read.
    std::optional<TTimedProfileView> Timed() const override;
    // A beat's "profile.timed" map: empty while no timed profile runs.
    void TakeBeat(const QVariant& timed);

    TResetBackup ResetWithBackup() override;

    // A profile operation's reply as its result: none for a reply, the kind and reason of an error.
    static TProfileApplyResult ResultOf(const QDBusMessage& reply);

private:
    bool OtherVersion() const { return mayAsk && !mayAsk(); }

    TServiceLink& link;
    std::function<bool()> mayAsk;
    std::optional<std::optional<TTimedProfileView>> beatTimed; // none before the first beat
};

} // namespace kovarin
