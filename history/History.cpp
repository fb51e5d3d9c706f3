// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/History.h"

#include "history/HistorySample.h"
#include "history/HistoryWindow.h"

namespace kovarin {

namespace {

// The text is taken as UTF-8 by pointer and length, so it needs no terminating zero.
QString NameOr(const TName& name, const QString& fallback) {
    const std::string_view text = name.View();
    if (text.empty()) {
        return fallback;
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

THistory::THistory(TDeviceReader model, IMessageSink& messages, QWidget* windowOwner,
                   std::unique_ptr<IHistoryClock> clock)
    : THistory([model] { return model.Overview(); }, messages, windowOwner, std::move(clock)) {}

THistory::THistory(const THistoryRing& ring, const IHistoryClock& clock, TDeviceReader model,
                   IMessageSink& messages, QWidget* windowOwner)
    : THistory(
          ring, clock, [model] { return model.Overview(); }, messages, windowOwner) {}

// The members' declaration order matters here: ownClock comes before clock and ownRing before
// ring, so the pointer and the reference are taken from objects that already exist.
THistory::THistory(TOverviewSource overview, IMessageSink& messages, QWidget* windowOwner,
                   std::unique_ptr<IHistoryClock> clock)
    : overview(std::move(overview)), messages(messages), windowOwner(windowOwner), ownClock(std::move(clock)),
      clock(ownClock.get()), ownRing(std::make_unique<THistoryRing>()), ring(*ownRing) {}

// ownRing stays null here, and that is how Record knows not to add samples itself.
THistory::THistory(const THistoryRing& ring, const IHistoryClock& clock, TOverviewSource overview,
                   IMessageSink& messages, QWidget* windowOwner)
    : overview(std::move(overview)), messages(messages), windowOwner(windowOwner), clock(&clock), ring(ring) {
}

// The window shows the ring and reads the clock, so it goes first, whoever its Qt parent is.
THistory::~THistory() {
    // If the Qt parent has already destroyed the window, the QPointer is null and the delete does
    // nothing.
    delete window.data();
}

THistoryWindow* THistory::Window() const {
    return window.data();
}

void THistory::Record() {
    if (ownRing != nullptr) {
        RecordSample(*ownRing, *clock, overview());
    }
    ShowLatest();
}

void THistory::ShowLatest() {
    if (window != nullptr && window->isVisible()) {
        window->Refresh();
    }
}

void THistory::Open() {
    // Closing only hides the window, so it is reused; a new one is made on first use or after its
    // parent destroyed the old one.
    if (window == nullptr) {
        window = new THistoryWindow(
            ring, *clock, [this] { return Names(); }, messages, windowOwner);
        // An open history window must not keep the application running once the other windows are
        // closed.
        window->setAttribute(Qt::WA_QuitOnClose, false);
    }
    window->showNormal();
    window->raise();
    window->activateWindow();
}

std::array<QString, HistorySeriesCount> THistory::Names() const {
    // One overview serves all the names, so they come from the same moment.
    const TDeviceOverview shown = overview();
    std::array<QString, HistorySeriesCount> names;
    for (int s = 0; s < SensorCount; ++s) {
        names[s] = NameOr(shown.sensorNames[s], QString("Sensor %1").arg(s + 1));
    }
    for (int c = 0; c < ChannelCount; ++c) {
        // Channels follow the sensors in series order: c = 0 goes to index SensorCount and falls
        // back to "Channel 1".
        names[SensorCount + c] = NameOr(shown.channelNames[c], QString("Channel %1").arg(c + 1));
    }
    return names;
}

} // namespace kovarin
