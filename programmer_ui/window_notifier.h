#pragma once

#include <QTimer>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/notification_target.h"

namespace pravix {

class ProgrammerDialog;

// The engine's notifications, handed to the window's thread, every one of them and in
// the order they were sent.
//
// A job sends a step code per byte, microseconds apart. The worker neither wakes the
// window for each nor waits for it: a step code carries the position and length it
// reports, so the worker queues it and goes on, and the window takes the queued codes
// at the screen's rate while a job runs, which is as often as a person can see the
// bar move. Every other code carries data the window reads from the engine (log text,
// settings, the images), so the worker queues it, has the window take the queue at
// once and waits until its code has been handled. No thread spins for the other.
class WindowNotifier final : public NotificationTarget {
public:
    explicit WindowNotifier(ProgrammerDialog& window);

    void Notify(int code) override;
    void FlashWindow() override;

    // Codes a window that is held up (a modal box) lets pile up before the worker
    // waits for it.
    static constexpr std::size_t kMostQueued = 16384;

private:
    struct Note {
        int code;
        std::int32_t position;
        std::int32_t length;
    };

    // With mutex_ held: has the window's thread take the queue as soon as it can.
    void RequestTake();
    // The window's thread: handles every queued code in order.
    void TakeQueue();
    void Handle(const Note& note);

    ProgrammerDialog& window_;
    std::mutex mutex_;
    std::condition_variable progress_;  // a code handled or room in the queue
    std::vector<Note> queue_;
    std::uint64_t sent_ = 0;  // codes queued since the start
    std::uint64_t handledCount_ = 0;
    bool takePosted_ = false;
    // The window's thread only.
    bool taking_ = false;
    QTimer frameTimer_;
};

}  // namespace pravix
