#include "programmer_ui/window_notifier.h"

#include <QApplication>
#include <QScreen>
#include <QThread>

#include <cmath>

#include "engine/programmer.h"
#include "programmer_ui/programmer_dialog.h"

namespace pravix {

namespace {

constexpr double kFallbackRefreshHz = 60;

bool IsStep(int code) {
    return code == NOTE_FLASH_WRITE_STEP || code == NOTE_FLASH_READ_STEP || code == NOTE_EEPROM_WRITE_STEP ||
           code == NOTE_EEPROM_READ_STEP;
}

int FrameMilliseconds(const QWidget& window) {
    const QScreen* screen = window.screen();
    const double hz = screen != nullptr && screen->refreshRate() > 1 ? screen->refreshRate() : kFallbackRefreshHz;
    return std::max(1, static_cast<int>(std::lround(1000.0 / hz)));
}

}  // namespace

WindowNotifier::WindowNotifier(ProgrammerDialog& window) : window_(window) {
    QObject::connect(&frameTimer_, &QTimer::timeout, &window_, [this] { TakeQueue(); });
}

void WindowNotifier::Notify(int code) {
    // Start-up codes come from the window's own thread, before any job: a hand-over
    // to it would never return, so they are handled at once.
    if (QThread::currentThread() == window_.thread()) {
        window_.OnEngineNotify(code);
        return;
    }
    const Programmer& engine = window_.Engine();
    const Note note{code, engine.position, engine.length};
    std::unique_lock lock(mutex_);
    if (queue_.size() >= kMostQueued) {
        RequestTake();
        progress_.wait(lock, [this] { return queue_.size() < kMostQueued; });
    }
    queue_.push_back(note);
    const std::uint64_t ticket = ++sent_;
    if (IsStep(code)) return;
    RequestTake();
    progress_.wait(lock, [this, ticket] { return handledCount_ >= ticket; });
}

void WindowNotifier::FlashWindow() {
    // Nothing to wait for: the flash only draws the user's eye.
    QMetaObject::invokeMethod(
        &window_, [this] { QApplication::alert(&window_); }, Qt::QueuedConnection);
}

void WindowNotifier::RequestTake() {
    if (takePosted_) return;
    takePosted_ = true;
    QMetaObject::invokeMethod(&window_, [this] { TakeQueue(); }, Qt::QueuedConnection);
}

void WindowNotifier::TakeQueue() {
    // A handler that runs an event loop of its own (a modal box) must not have the
    // codes behind its own handled before it has returned.
    if (taking_) return;
    taking_ = true;
    std::vector<Note> batch;
    for (;;) {
        std::uint64_t first = 0;
        {
            std::lock_guard lock(mutex_);
            takePosted_ = false;
            if (queue_.empty()) break;
            batch.swap(queue_);
            first = handledCount_;
        }
        progress_.notify_all();  // room in the queue again
        for (std::size_t i = 0; i < batch.size(); ++i) {
            Handle(batch[i]);
            if (IsStep(batch[i].code) && i + 1 < batch.size()) continue;
            {
                std::lock_guard lock(mutex_);
                handledCount_ = first + i + 1;
            }
            progress_.notify_all();
        }
        batch.clear();
    }
    taking_ = false;
}

void WindowNotifier::Handle(const Note& note) {
    window_.OnEngineNotify(note.code, note.position, note.length);
    // Steps are taken at the screen's rate only while a job runs.
    if (note.code == NOTE_JOB_BEGIN) frameTimer_.start(FrameMilliseconds(window_));
    if (note.code == NOTE_JOB_END) frameTimer_.stop();
}

}  // namespace pravix
