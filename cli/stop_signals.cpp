#include "cli/stop_signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

#include "engine/programmer.h"
#include "platform/file_replace.h"

namespace pravix::cli {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only lock-free atomics are touched from the handler.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<Programmer*>::is_always_lock_free);
std::atomic<int> firstSignal{0};
std::atomic<Programmer*> cancelTarget{nullptr};
struct sigaction previous[std::size(kStopSignals)];

void OnStopSignal(int signal) {
    int none = 0;
    if (firstSignal.compare_exchange_strong(none, signal)) {
        if (Programmer* engine = cancelTarget.load()) engine->RequestCancel();
        return;
    }
    // Whoever sends a second signal will not wait for the job's next step; a file
    // half-way through its replacement must not stay behind as debris.
    RemoveTemporaryFilesInProgress();
    ::_exit(StopSignals::ExitStatus(signal));
}

}  // namespace

StopSignals::StopSignals(Programmer& engine) {
    firstSignal.store(0);
    cancelTarget.store(&engine);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted, so that a signal during a write to a slow terminal or pipe loses no
    // output: the job stops at its next step anyway.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        ::sigaction(kStopSignals[i], nullptr, &previous[i]);
        // Started under nohup or in the background by a shell: the signal was meant
        // to pass this program by.
        if (previous[i].sa_handler == SIG_IGN) continue;
        ::sigaction(kStopSignals[i], &action, nullptr);
    }
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        ::sigaction(kStopSignals[i], &previous[i], nullptr);
    }
    cancelTarget.store(nullptr);
}

int StopSignals::Received() { return firstSignal.load(); }

}  // namespace pravix::cli
