#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "port/cable_config.h"
#include "port/parallel_port.h"

namespace pravix {

// The chip's four-wire serial programming interface, bit-banged on the cable's pins.
// The Programmer derives from this; the device algorithms drive only these members.
class SerialLine : public ParallelPort {
public:
    SerialLine();

    // Reads the cable map from `path` and drives LE and LE2 to their enable level.
    void LoadCable(const std::string& path);

    void SetMOSI(int level);
    void SetSCK(int level);
    void SetRST(int level);
    int GetMISO();
    // Clocks cmdOut[0..n) out, MSB first, mode 0, and fills cmdIn[0..n).
    void TransferBytes(int n);
    bool WaitMicroseconds(std::int32_t us);
    void SleepMilliseconds(std::int32_t ms);

    Clock& clock() const { return *clock_; }
    void SetClock(Clock& clock) { clock_ = &clock; }

    CableConfig cable;
    // cmdOut and then cmdIn, one 20-byte whole: the algorithms may address the answer
    // to an n-byte frame as command[n + 9]. Nothing clears cmdOut between frames.
    std::uint8_t command[20] = {};
    std::uint8_t* const cmdOut = command;
    std::uint8_t* const cmdIn = command + 10;
    // Written by the window at any time, read once per primitive by the worker.
    std::atomic<std::int32_t> delayUs{0};

private:
    Clock* clock_;
};

}  // namespace pravix
