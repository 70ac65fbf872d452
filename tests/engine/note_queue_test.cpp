// The hand-over of a job's notifications to the thread that shows them, without a
// window: a receiving thread that takes the queue when asked.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/note_queue.h"
#include "engine/programmer.h"

namespace pravix {
namespace {

using Note = NoteQueue::Note;

// A receiving thread's mailbox: requests to take the queue, as a window's event
// loop would get them.
class Requests {
public:
    void Post() {
        {
            std::lock_guard lock(mutex_);
            ++posted_;
        }
        changed_.notify_all();
    }
    // Waits for a request not yet seen; false once Stop was called.
    bool Next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return posted_ > seen_ || stopped_; });
        if (posted_ == seen_) return false;
        seen_ = posted_;
        return true;
    }
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }
    int Posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int posted_ = 0;
    int seen_ = 0;
    bool stopped_ = false;
};

std::vector<Note> AStage(int steps) {
    std::vector<Note> notes{{NOTE_JOB_BEGIN, 0, 0}, {NOTE_LOG, 0, 0}, {NOTE_FLASH_READ_BEGIN, 0, steps}};
    for (int i = 0; i < steps; ++i) notes.push_back({NOTE_FLASH_READ_STEP, i, steps});
    notes.push_back({NOTE_LOG, steps, steps});
    notes.push_back({NOTE_FLASH_READ_END, steps, steps});
    notes.push_back({NOTE_JOB_END, steps, steps});
    return notes;
}

bool Same(const Note& a, const Note& b) {
    return a.code == b.code && a.position == b.position && a.length == b.length;
}

TEST(NoteQueue, TheReceiverHandlesEveryCodeInOrderAndTheSenderWaitsOnlyForTheOthers) {
    Requests requests;
    NoteQueue queue([&requests] { requests.Post(); });
    const std::vector<Note> sent = AStage(5000);
    std::mutex handledMutex;
    std::vector<Note> handled;
    std::thread receiver([&] {
        while (requests.Next()) {
            queue.Take([&](const Note& note) {
                std::lock_guard lock(handledMutex);
                handled.push_back(note);
            });
        }
    });
    for (std::size_t i = 0; i < sent.size(); ++i) {
        queue.Send(sent[i]);
        if (NoteQueue::IsStep(sent[i].code)) continue;
        std::lock_guard lock(handledMutex);
        EXPECT_EQ(handled.size(), i + 1) << "a waiting code returned before it was handled";
    }
    requests.Stop();
    receiver.join();
    ASSERT_EQ(handled.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ASSERT_TRUE(Same(handled[i], sent[i])) << "code " << i;
    }
    // Waiting codes ask for the queue; steps alone never did.
    EXPECT_LE(requests.Posted(), 6);
}

TEST(NoteQueue, StepsDoNotWaitForTheReceiver) {
    int requested = 0;
    NoteQueue queue([&requested] { ++requested; });
    for (int i = 0; i < 100; ++i) queue.Send({NOTE_EEPROM_WRITE_STEP, i, 100});
    EXPECT_EQ(requested, 0);
    std::vector<int> positions;
    queue.Take([&](const Note& note) { positions.push_back(note.position); });
    ASSERT_EQ(positions.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(positions[static_cast<std::size_t>(i)], i);
}

TEST(NoteQueue, ASenderWaitsWhenTheQueueIsFullUntilTheReceiverTakesIt) {
    Requests requests;
    NoteQueue queue([&requests] { requests.Post(); });
    std::mutex mutex;
    bool senderDone = false;
    std::thread sender([&] {
        for (std::size_t i = 0; i < NoteQueue::kMostQueued + 10; ++i)
            queue.Send({NOTE_FLASH_WRITE_STEP, static_cast<std::int32_t>(i), 0});
        std::lock_guard lock(mutex);
        senderDone = true;
    });
    ASSERT_TRUE(requests.Next());
    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(senderDone);
    }
    std::size_t handled = 0;
    queue.Take([&](const Note&) { ++handled; });
    sender.join();
    queue.Take([&](const Note&) { ++handled; });
    EXPECT_EQ(handled, NoteQueue::kMostQueued + 10);
}

TEST(NoteQueue, AHandlerThatTakesAgainLeavesTheCodesBehindItForLater) {
    NoteQueue queue([] {});
    for (int i = 0; i < 5; ++i) queue.Send({NOTE_FLASH_READ_STEP, i, 5});
    std::vector<int> order;
    queue.Take([&](const Note& note) {
        order.push_back(note.position);
        if (note.position == 1) {
            queue.Take([&](const Note& inner) { order.push_back(100 + inner.position); });
        }
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace pravix
