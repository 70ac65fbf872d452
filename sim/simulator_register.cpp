// Kept apart from the simulator itself: only programs that open ports by their
// "device" setting need the core's backend registry.
#include "port/port_backends.h"
#include "sim/simulator.h"

namespace pravix::sim {

void RegisterSimulator() {
    RegisterSimulatedPortFactory([](std::string_view deviceName, std::string& error) -> std::unique_ptr<PortIo> {
        return OpenSimulator(deviceName, error);
    });
}

}  // namespace pravix::sim
