#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/programmer.h"
#include "sim/sim_cable.h"
#include "sim/sim_chip.h"
#include "sim/simulator.h"
#include "tests/engine/engine_test_support.h"

namespace pravix::test {

// A programmer on a simulated port with one chip, as the window builds it, its jobs
// and the chip's write cycles in the test's time.
class Bench {
public:
    Bench(const std::string& spec, VirtualClock& clock) : programmer(clock), target(programmer) {
        programmer.SetPortOpener(opener);
        programmer.SetDeviceSpec("sim:" + spec);
        programmer.cableFile = "/nonexistent/ispconfig.ini";  // the default cable
        programmer.SetSoundPlayer(&sound);
        // A fast cable. The simulated port itself takes no time, so the read-back
        // polls of the byte-wise families only see a write cycle end through the
        // line waits.
        programmer.delayUs = 2;
        opened = programmer.Initialize(&target, 888);
        target.Clear();
    }

    sim::SimCable& Cable() { return *simulator.CableOf(programmer.Io()); }
    sim::SimChip& Chip() { return *Cable().Chip(); }

    int Run(std::uint32_t bits, const DeviceRecord& device) {
        target.Clear();
        sound.played.clear();
        programmer.jobBits = bits;
        EXPECT_TRUE(programmer.StartJob(device));
        programmer.WaitUntilIdle();
        EXPECT_FALSE(programmer.busy);
        return programmer.lastJobResult;
    }

    PortOpener opener;
    sim::Simulator simulator{opener};
    Programmer programmer;
    RecordingTarget target;
    RecordingSound sound;
    bool opened = false;
};

}  // namespace pravix::test
