#include "algorithms/device_algorithm.h"

#include "algorithms/avr_algorithms.h"
#include "algorithms/mcu51_algorithms.h"
#include "port/serial_line.h"

namespace pravix {

std::uint8_t DeviceAlgorithm::Send(int length, std::initializer_list<std::uint8_t> given) {
    int i = 0;
    for (std::uint8_t byte : given) programmer->cmdOut[i++] = byte;
    programmer->TransferBytes(length);
    return programmer->cmdIn[length - 1];
}

void DeviceAlgorithm::WaitElseSleep(std::int32_t us, std::int32_t ms) {
    if (!programmer->WaitMicroseconds(us)) programmer->SleepMilliseconds(ms);
}

void DeviceAlgorithm::Sleep(std::int32_t ms) { programmer->SleepMilliseconds(ms); }

std::int32_t DeviceAlgorithm::LineDelay() const {
    return programmer->delayUs.load(std::memory_order_relaxed);
}

std::vector<std::unique_ptr<DeviceAlgorithm>> CreateAlgorithms() {
    // The engine indexes this list by family number, so the order is fixed.
    std::vector<std::unique_ptr<DeviceAlgorithm>> algorithms;
    algorithms.push_back(std::make_unique<Mcu51Algorithm>());
    algorithms.push_back(std::make_unique<Mcu51ShortAlgorithm>());
    algorithms.push_back(std::make_unique<Mcu51EepromAlgorithm>());
    algorithms.push_back(std::make_unique<AvrByteAlgorithm>());
    algorithms.push_back(std::make_unique<AvrPage32Algorithm>());
    algorithms.push_back(std::make_unique<AvrPage64Algorithm>());
    return algorithms;
}

}  // namespace pravix
