#pragma once

namespace pravix {

// Where the Programmer reports a job: the main window, the command line, a test.
//
// Notify is synchronous. The worker is blocked until the target has handled the
// code, and while it is blocked the target may read the Programmer's position,
// length, logText and settingsValue: the hand-over itself is what orders those
// reads after the worker's writes, so the target must not read them at any other
// time. The one exception is a step code, whose position and length a target may
// copy within Notify and handle later (NoteQueue), so that a job's thousands of
// steps need not each wait for another thread. A target called on its own thread (the window during start-up) handles the
// code at once, within the call; a blocking hand-over to its own thread would never
// return.
class NotificationTarget {
public:
    virtual ~NotificationTarget() = default;

    virtual void Notify(int code) = 0;

    // Draws the user's eye after a failed job (the window flashes its title bar).
    // Called on the worker; it need not wait for the flash to be shown.
    virtual void FlashWindow() {}
};

}  // namespace pravix
