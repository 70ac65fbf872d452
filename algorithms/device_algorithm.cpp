#include "algorithms/device_algorithm.h"

#include <algorithm>

#include "algorithms/avr_algorithms.h"
#include "algorithms/mcu51_algorithms.h"
#include "port/command_link.h"
#include "port/serial_line.h"

namespace pravix {

std::uint8_t DeviceAlgorithm::Send(std::initializer_list<std::uint8_t> frame) { return SendFilled(Fill(frame)); }

int DeviceAlgorithm::Fill(std::initializer_list<std::uint8_t> frame) {
    std::copy(frame.begin(), frame.end(), line_->cmdOut);
    return static_cast<int>(frame.size());
}

void DeviceAlgorithm::Queue(std::initializer_list<std::uint8_t> frame) { line_->QueueFrame(Fill(frame)); }

std::uint8_t DeviceAlgorithm::SendFilled(int length) {
    line_->TransferFrame(length);
    return line_->cmdIn[length - 1];
}

std::uint8_t DeviceAlgorithm::ReadFlashByte(std::int32_t address) {
    const int length = FlashReadFrame(address);
    return length == 0 ? 0 : SendFilled(length);
}

std::uint8_t DeviceAlgorithm::ReadEepromByte(std::int32_t address) {
    const int length = EepromReadFrame(address);
    return length == 0 ? 0 : SendFilled(length);
}

CommandLink* DeviceAlgorithm::BlockLink() const {
    CommandLink* link = line_ != nullptr ? line_->Link() : nullptr;
    return link != nullptr && link->OffersBlocks() && TakesAvrBlocks() ? link : nullptr;
}

std::int32_t DeviceAlgorithm::BytesPerRead() const {
    if (const CommandLink* link = BlockLink()) return std::max(1, static_cast<int>(link->BlockBytes()));
    return line_->FramesPerTransfer();
}

bool DeviceAlgorithm::ReadInBlocks(BlockMemory memory, std::int32_t address, std::span<std::uint8_t> out) {
    CommandLink* link = BlockLink();
    if (link == nullptr) return false;
    PrepareBlock(memory, address);
    if (!link->ReadBlock(memory, address, out)) {
        // Reported as any refused access is; what was read is a line nobody drives.
        line_->CountBlockFailure();
        std::fill(out.begin(), out.end(), std::uint8_t{0xFF});
    }
    return true;
}

void DeviceAlgorithm::ReadFlashBytes(std::int32_t address, std::span<std::uint8_t> out) {
    if (ReadInBlocks(BlockMemory::Flash, address, out)) return;
    ReadBytes(address, out, &DeviceAlgorithm::FlashReadFrame, &DeviceAlgorithm::ReadFlashByte);
}

void DeviceAlgorithm::ReadEepromBytes(std::int32_t address, std::span<std::uint8_t> out) {
    if (ReadInBlocks(BlockMemory::Eeprom, address, out)) return;
    ReadBytes(address, out, &DeviceAlgorithm::EepromReadFrame, &DeviceAlgorithm::ReadEepromByte);
}

void DeviceAlgorithm::ReadBytes(std::int32_t address, std::span<std::uint8_t> out,
                                int (DeviceAlgorithm::*frame)(std::int32_t),
                                std::uint8_t (DeviceAlgorithm::*single)(std::int32_t)) {
    std::size_t queued = 0;
    for (; queued < out.size(); ++queued) {
        const int length = (this->*frame)(address + static_cast<std::int32_t>(queued));
        if (length == 0) break;
        line_->QueueFrame(length);
    }
    line_->RunQueuedFrames(out.first(queued));
    for (std::size_t i = queued; i < out.size(); ++i) {
        out[i] = (this->*single)(address + static_cast<std::int32_t>(i));
    }
}

void DeviceAlgorithm::WaitElseSleep(std::int32_t us, std::int32_t ms) {
    if (!line_->WaitMicroseconds(us)) line_->SleepMilliseconds(ms);
}

void DeviceAlgorithm::Sleep(std::int32_t ms) { line_->SleepMilliseconds(ms); }

void DeviceAlgorithm::SettleReset(std::int32_t ms) {
    const CommandLink* link = line_->Link();
    if (link == nullptr || !link->SettlesReset()) Sleep(ms);
}

std::int32_t DeviceAlgorithm::LineDelay() const {
    return line_->delayUs.load(std::memory_order_relaxed);
}

namespace {

template <class Algorithm>
std::unique_ptr<DeviceAlgorithm> Make() {
    return std::make_unique<Algorithm>();
}

struct Family {
    const char* kind;
    std::unique_ptr<DeviceAlgorithm> (*make)();
};

// The engine indexes its algorithms by family number, so the order is fixed.
constexpr Family kFamilies[] = {
    {"8051", Make<Mcu51Algorithm>},   {"8051", Make<Mcu51ShortAlgorithm>}, {"8051", Make<Mcu51EepromAlgorithm>},
    {"AVR", Make<AvrByteAlgorithm>}, {"AVR", Make<AvrPage32Algorithm>},   {"AVR", Make<AvrPage64Algorithm>},
    {"AVR", Make<AvrPage8Algorithm>}, {"AVR", Make<AvrPage16Algorithm>},  {"AVR", Make<AvrPage128Algorithm>},
    {"AVR", Make<AvrPage128ExtendedAlgorithm>},
};

constexpr std::uint32_t kDetectionProbes[] = {4, 0};

}  // namespace

std::vector<std::unique_ptr<DeviceAlgorithm>> CreateAlgorithms() {
    std::vector<std::unique_ptr<DeviceAlgorithm>> algorithms;
    for (const Family& family : kFamilies) algorithms.push_back(family.make());
    return algorithms;
}

const char* FamilyKind(std::uint32_t familyId) {
    return familyId < std::size(kFamilies) ? kFamilies[familyId].kind : "?";
}

std::span<const std::uint32_t> DetectionProbes() { return kDetectionProbes; }

}  // namespace pravix
