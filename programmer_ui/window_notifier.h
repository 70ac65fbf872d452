#pragma once

#include <QTimer>

#include "engine/note_queue.h"
#include "engine/notification_target.h"

namespace pravix {

class ProgrammerDialog;

// The engine's notifications, handed to the window's thread through a NoteQueue. The
// window takes the queue at once for a code the worker waits on, and at the screen's
// refresh rate while a job runs, as often as a person can see the bar move.
class WindowNotifier final : public NotificationTarget {
public:
    explicit WindowNotifier(ProgrammerDialog& window);

    void Notify(int code) override;
    void FlashWindow() override;

private:
    void TakeQueue();
    void Handle(const NoteQueue::Note& note);

    ProgrammerDialog& window_;
    NoteQueue queue_;
    QTimer frameTimer_;  // the window's thread only
};

}  // namespace pravix
