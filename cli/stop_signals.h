#pragma once

namespace pravix {
class Programmer;
}

namespace pravix::cli {

// Ctrl-C, a kill or a closed terminal (SIGINT, SIGTERM, SIGHUP) while the program
// runs. The first of them asks the engine to cancel its job, which then ends at the
// next step with the device released; a second one ends the process at once.
// One instance at a time; the handlers it replaced come back when it is destroyed.
class StopSignals {
public:
    explicit StopSignals(Programmer& engine);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first stop signal received, 0 while there was none.
    static int Received();
    // The exit status that tells a caller the program stopped for that signal:
    // 128 + its number, as a shell reports a process the signal killed.
    static int ExitStatus(int signal) { return 128 + signal; }
};

}  // namespace pravix::cli
