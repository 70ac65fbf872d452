#include <mutex>

#include "port/port_backends.h"

namespace pravix {

namespace {

struct Registry {
    std::mutex mutex;
    SimulatedPortFactory factory;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

SimulatedPortFactory RegisterSimulatedPortFactory(SimulatedPortFactory factory) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::swap(registry.factory, factory);
    return factory;
}

std::unique_ptr<PortIo> OpenSimulatedPort(std::string_view deviceName, std::string& error) {
    SimulatedPortFactory factory;
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        factory = registry.factory;
    }
    const std::string where = "sim:" + std::string(deviceName) + ": ";
    if (!factory) {
        error = where + "this program has no simulated cable";
        return nullptr;
    }
    std::string reason;
    std::unique_ptr<PortIo> io = factory(deviceName, reason);
    if (!io) error = where + (reason.empty() ? "no such simulated device" : reason);
    return io;
}

}  // namespace pravix
