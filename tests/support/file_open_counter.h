#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace pravix::testing {

// Counts how often one file is opened, through the kernel's inotify: an observation
// of the file system itself, with no hook in the code under test. The kernel queues
// the event inside open() itself, so every open made before a call to Opens() has
// been counted by then. Closes are watched too because the kernel merges an event
// into an identical one right before it: open, close, open is three events, open,
// open would be one.
class FileOpenCounter {
public:
    explicit FileOpenCounter(const std::string& path)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watching_(fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE) >= 0) {}
    ~FileOpenCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileOpenCounter(const FileOpenCounter&) = delete;
    FileOpenCounter& operator=(const FileOpenCounter&) = delete;

    // False where inotify is not available (the file is missing, or no descriptors).
    bool Watching() const { return watching_; }

    // The opens since the last call.
    int Opens() {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length <= 0) return opens;
            for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) != 0) ++opens;
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

private:
    int fd_;
    bool watching_;
};

}  // namespace pravix::testing
