// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "device/DeviceControl.h"
#include "history/HistoryClock.h"
#include "history/HistoryRing.h"
#include "services/DesktopServices.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QWidget;

namespace kovarin {

class THistoryWindow;

// The program's memory of the last day: Record takes one sample from the model on every tick of
// the main window's one-second timer, and Open shows the "History" window. Nothing is written to
// disk. Everything here runs on the user-interface thread.
class THistory : public QObject {
    Q_OBJECT
public:
    // Where the samples and the legend's names come from: the model's overview as it stands now.
    using TOverviewSource = std::function<TDeviceOverview()>;

    // model: a view of the model that outlives this object. windowOwner: the window's Qt parent
    // (it stays on top of it and goes with it); may be nullptr.
    THistory(TDeviceReader model, IMessageSink& messages, QWidget* windowOwner,
             std::unique_ptr<IHistoryClock> clock = std::make_unique<TSystemHistoryClock>());
    // The window of a ring that its owner records into (the controller, at its heartbeat); ring
    // and clock outlive this object. Record only shows the latest sample then.
    THistory(const THistoryRing& ring, const IHistoryClock& clock, TDeviceReader model,
             IMessageSink& messages, QWidget* windowOwner);
    // The same two, reading the overview through `overview` (a window's face on the program).
    THistory(TOverviewSource overview, IMessageSink& messages, QWidget* windowOwner,
             std::unique_ptr<IHistoryClock> clock = std::make_unique<TSystemHistoryClock>());
    THistory(const THistoryRing& ring, const IHistoryClock& clock, TOverviewSource overview,
             IMessageSink& messages, QWidget* windowOwner);
    ~THistory() override;

    // One sample: the scaled temperatures and output levels, or a gap while the link to the device
    // is not connected. While the window is shown it follows; while it is closed nothing else runs.
    void Record();
    // The ring has a new sample: an open window follows it.
    void ShowLatest();

    // Shows the window (made on first use), restored and in front.
    void Open();

    const THistoryRing& Ring() const { return ring; }
    // nullptr until the window has been opened once.
    THistoryWindow* Window() const;

    // The legend's names: the sensors' and channels' names from the model, or "Sensor k" and
    // "Channel k" for one without a name.
    std::array<QString, HistorySeriesCount> Names() const;

private:
    TOverviewSource overview;
    IMessageSink& messages;
    QWidget* windowOwner;
    std::unique_ptr<IHistoryClock> ownClock;
    const IHistoryClock* clock;
    std::unique_ptr<THistoryRing> ownRing; // none when the owner records into its own ring
    const THistoryRing& ring;
    QPointer<THistoryWindow> window; // a child of windowOwner, but destroyed with this object
};

} // namespace kovarin
