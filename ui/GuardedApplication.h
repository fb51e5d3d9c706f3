// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/UiServices.h"

#include <QApplication>

namespace kovarin {

// The program's QApplication. An exception that escapes an event handler (a click, a timer, a
// queued call) is caught where Qt delivers the event: it is written to stderr and shown in the
// error box, and the program goes on with its next event, as the classic frameworks' default
// exception handling does.
class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int& argc, char** argv);

    // Where the error box goes; without a sink the error goes to stderr only.
    void SetErrorSink(IMessageSink* sink) { errors = sink; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void Report(const char* what);

    IMessageSink* errors = nullptr;
    bool reporting = false; // an exception while the box is shown goes to stderr only
};

} // namespace kovarin
