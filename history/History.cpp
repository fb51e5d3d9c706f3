// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/History.h"

#include "history/HistoryWindow.h"

#include <mutex>

namespace kovarin {

namespace {

// Keeps the recorded history and the window that shows it. Record copies the readings out of the
// shared model, stamps them with the monotonic clock and appends a sample or a gap to the ring,
// then refreshes a visible window. Open makes the window once, handing it the ring, the clock and
// a callback to Names, so the legend text is taken from the model when asked for.
QString NameOr(const TName& name, const QString& fallback) {
    const std::string_view text = name.View();
    if (text.empty()) {
        return fallback;
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

THistory::THistory(TDeviceState& state, IMessageSink& messages, QWidget* windowOwner,
                   std::unique_ptr<IHistoryClock> clock)
    : state(state), messages(messages), windowOwner(windowOwner), clock(std::move(clock)) {}

// The window shows the ring and reads the clock, so it goes first, whoever its Qt parent is.
THistory::~THistory() {
    // The QPointer is null if no window was made or its Qt parent has already deleted it; deleting
    // null does nothing.
    delete window.data();
}

THistoryWindow* THistory::Window() const {
    return window.data();
}

void THistory::Record() {
    THistoryReadings readings;
    bool connected = false;
    {
        // The lock covers only the copying. It is released before Refresh runs, so a call back
        // into Names can take it.
        std::scoped_lock guard(state.lock);
        connected = state.linkState == TLinkState::Connected;
        for (int s = 0; s < SensorCount; ++s) {
            readings.temps[s] = state.sensors[s].scaledTemp;
        }
        for (int c = 0; c < ChannelCount; ++c) {
            readings.levels[c] = state.channels[c].outputLevel;
        }
    }
    const int64_t now = clock->MonotonicMs();
    if (connected) {
        ring.Append(now, readings);
    } else {
        ring.AppendGap(now);
    }
    if (window != nullptr && window->isVisible()) {
        window->Refresh();
    }
}

void THistory::Open() {
    if (window == nullptr) {
        window = new THistoryWindow(
            ring, *clock, [this] { return Names(); }, messages, windowOwner);
        // Without this, a history window left open would keep Qt from quitting when the last other
        // window closes.
        window->setAttribute(Qt::WA_QuitOnClose, false);
    }
    window->showNormal();
    window->raise();
    window->activateWindow();
}

std::array<QString, HistorySeriesCount> THistory::Names() const {
    std::array<QString, HistorySeriesCount> names;
    std::scoped_lock guard(state.lock);
    for (int s = 0; s < SensorCount; ++s) {
        names[s] = NameOr(state.sensors[s].name, QString("Sensor %1").arg(s + 1));
    }
    for (int c = 0; c < ChannelCount; ++c) {
        // Channels follow the sensors, as in the CSV columns: channel 0 sits at index SensorCount
        // and falls back to "Channel 1".
        names[SensorCount + c] = NameOr(state.channels[c].name, QString("Channel %1").arg(c + 1));
    }
    return names;
}

} // namespace kovarin
