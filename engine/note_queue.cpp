#include "engine/note_queue.h"

#include "engine/programmer.h"

namespace pravix {

bool NoteQueue::IsStep(int code) {
    return code == NOTE_FLASH_WRITE_STEP || code == NOTE_FLASH_READ_STEP || code == NOTE_EEPROM_WRITE_STEP ||
           code == NOTE_EEPROM_READ_STEP;
}

void NoteQueue::Send(const Note& note) {
    std::unique_lock lock(mutex_);
    if (queue_.size() >= kMostQueued) {
        RequestTake();
        progress_.wait(lock, [this] { return queue_.size() < kMostQueued; });
    }
    queue_.push_back(note);
    const std::uint64_t ticket = ++sent_;
    if (IsStep(note.code)) return;
    RequestTake();
    progress_.wait(lock, [this, ticket] { return handled_ >= ticket; });
}

void NoteQueue::RequestTake() {
    if (takeRequested_) return;
    takeRequested_ = true;
    requestTake_();
}

void NoteQueue::Take(const std::function<void(const Note&)>& handle) {
    if (taking_) return;
    taking_ = true;
    std::vector<Note> batch;
    for (;;) {
        std::uint64_t first = 0;
        {
            std::lock_guard lock(mutex_);
            takeRequested_ = false;
            if (queue_.empty()) break;
            batch.swap(queue_);
            first = handled_;
        }
        progress_.notify_all();  // room in the queue again
        for (std::size_t i = 0; i < batch.size(); ++i) {
            handle(batch[i]);
            // A step's sender does not wait for it; count it with the next code.
            if (IsStep(batch[i].code) && i + 1 < batch.size()) continue;
            {
                std::lock_guard lock(mutex_);
                handled_ = first + i + 1;
            }
            progress_.notify_all();
        }
        batch.clear();
    }
    taking_ = false;
}

}  // namespace pravix
