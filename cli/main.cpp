// Placeholder until the command-line programmer lands: prints the version and runs
// a self-check of the core.
#include <cstdio>
#include <cstring>

#include "platform/clock.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("pravix-cli %s\n", PRAVIX_VERSION);
        return 0;
    }
    pravix::VirtualClock clock;
    clock.WaitMicroseconds(10);
    const bool ok = clock.NowMicroseconds() == 10;
    std::printf("core self-check: %s\n", ok ? "OK" : "FAILED");
    return ok ? 0 : 1;
}
