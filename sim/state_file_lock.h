#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"

namespace pravix::sim {

// A simulated chip's state file held by one process for as long as it works on the
// chip: two runs on one file would each load the same state, and the later save
// would drop the earlier run's work.
class StateFileLock {
public:
    // Takes the file at `path` (created empty when missing), waiting a few seconds,
    // measured on `clock`, for another process to let it go. nullptr with
    // `error` saying why when it stays taken or cannot be opened.
    static std::unique_ptr<StateFileLock> Take(const std::string& path, Clock& clock, std::string& error);
    ~StateFileLock();
    StateFileLock(const StateFileLock&) = delete;
    StateFileLock& operator=(const StateFileLock&) = delete;

private:
    explicit StateFileLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace pravix::sim
