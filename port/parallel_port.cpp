#include "port/parallel_port.h"

#include "platform/message_catalog.h"

namespace pravix {

namespace {

// Where each connector pin lives. `inverted`: the port hardware inverts the line, so
// the pin is high when the bit is 0. Only the data pins and the four control pins
// can be driven; the status pins are inputs.
struct PinBit {
    PortRegister reg;
    std::uint8_t mask;
    bool inverted;
    bool output;
};

constexpr int kLastPin = 17;

constexpr PinBit kPins[kLastPin + 1] = {
    {PortRegister::Data, 0x00, false, false},     // 0: not connected
    {PortRegister::Control, 0x01, true, true},    // 1 strobe
    {PortRegister::Data, 0x01, false, true},      // 2 data 0
    {PortRegister::Data, 0x02, false, true},      // 3
    {PortRegister::Data, 0x04, false, true},      // 4
    {PortRegister::Data, 0x08, false, true},      // 5
    {PortRegister::Data, 0x10, false, true},      // 6
    {PortRegister::Data, 0x20, false, true},      // 7
    {PortRegister::Data, 0x40, false, true},      // 8
    {PortRegister::Data, 0x80, false, true},      // 9 data 7
    {PortRegister::Status, 0x40, false, false},   // 10 acknowledge
    {PortRegister::Status, 0x80, true, false},    // 11 busy
    {PortRegister::Status, 0x20, false, false},   // 12 paper end
    {PortRegister::Status, 0x10, false, false},   // 13 select
    {PortRegister::Control, 0x02, true, true},    // 14 auto feed
    {PortRegister::Status, 0x08, false, false},   // 15 error
    {PortRegister::Control, 0x04, false, true},   // 16 initialize
    {PortRegister::Control, 0x08, true, true},    // 17 select in
};

const PinBit* OutputPin(int pin) {
    if (pin < 1 || pin > kLastPin || !kPins[pin].output) return nullptr;
    return &kPins[pin];
}

const PinBit* AnyPin(int pin) {
    if (pin < 1 || pin > kLastPin) return nullptr;
    return &kPins[pin];
}

enum class PortFailedText { Failed, CableFailed, ProgrammerFailed, kCount };
constexpr CatalogEntry<PortFailedText> kPortFailedTexts[] = {
    {PortFailedText::Failed, "初始化并口I/O失败!", "The parallel port I/O could not be initialised!"},
    {PortFailedText::CableFailed, "打开下载线失败!", "The download cable could not be opened!"},
    {PortFailedText::ProgrammerFailed, "打开编程器失败!", "The programmer could not be opened!"},
};

PortFailedText FailedTextFor(PortKind kind) {
    switch (HardwareOf(kind)) {
        case PortHardware::DownloadCable: return PortFailedText::CableFailed;
        case PortHardware::Programmer: return PortFailedText::ProgrammerFailed;
        case PortHardware::ParallelPort: break;
    }
    return PortFailedText::Failed;
}
static_assert(CatalogInIdOrder(kPortFailedTexts));

}  // namespace

const char* OpenFailedText(PortKind kind, Language language) {
    return CatalogText<PortFailedText>(kPortFailedTexts, FailedTextFor(kind), language);
}

bool IsSignalPin(int pin) { return AnyPin(pin) != nullptr; }
bool IsOutputPin(int pin) { return OutputPin(pin) != nullptr; }

ParallelPort::ParallelPort() = default;
ParallelPort::~ParallelPort() = default;

void ParallelPort::SetAddresses(std::uint16_t base) {
    dataAddress_ = base;
    statusAddress_ = static_cast<std::uint16_t>(base + 1);
    controlAddress_ = static_cast<std::uint16_t>(base + 2);
}

PortOpenRequest ParallelPort::OpenRequest(std::uint16_t base) const {
    PortOpenRequest request;
    request.base = base;
    return request;
}

const PortOpener& ParallelPort::Opener() const {
    // Knows ppdev and direct I/O, which every program has.
    static const PortOpener kRealPortsOnly;
    return opener_ != nullptr ? *opener_ : kRealPortsOnly;
}

bool ParallelPort::OpenPort(std::uint16_t base) {
    SetAddresses(base);
    UseIo(nullptr);
    openError_.clear();
    openedDevice_.clear();
    openedKind_ = PortKind::None;

    std::string error;
    OpenedPort opened = Opener().Open(deviceSpec_, OpenRequest(base), error);
    if (opened.io) {
        UseIo(std::move(opened.io));
        openedKind_ = opened.kind;
        openedDevice_ = std::move(opened.description);
        return true;
    }
    openError_ = error;
    messages_->ShowMessage(std::string(OpenFailedText(ChosenKind(), messages_->Speaks())) + "\n" + openError_);
    return false;
}

PortKind ParallelPort::ChosenKind() const { return Opener().KindOf(deviceSpec_); }

void ParallelPort::AttachIo(std::unique_ptr<PortIo> io, std::uint16_t base) {
    SetAddresses(base);
    UseIo(std::move(io));
    openError_.clear();
    openedDevice_.clear();
    openedKind_ = PortKind::None;
}

void ParallelPort::UseIo(std::unique_ptr<PortIo> io) {
    dataKnown_ = false;
    controlKnown_ = false;
    io_ = std::move(io);
    lines_ = io_ ? io_->Lines() : nullptr;
    commands_ = io_ ? io_->Commands() : nullptr;
}

std::uint8_t ParallelPort::Read(PortRegister reg) {
    // What a port that is not open reads: unconnected inputs float high.
    std::uint8_t value = 0xFF;
    const bool read = io_ && io_->Read(reg, value);
    if (io_ && !read) ++failedAccesses_;
    SetKnown(reg, read);
    return value;
}

void ParallelPort::Write(PortRegister reg, std::uint8_t value) {
    const bool written = io_ && io_->Write(reg, value);
    if (io_ && !written) ++failedAccesses_;
    SetKnown(reg, written);
}

// Every read or write of an output register puts its whole value in the shadow, so
// after one that the port took the shadow is what the register holds.
void ParallelPort::SetKnown(PortRegister reg, bool known) {
    if (reg == PortRegister::Data) dataKnown_ = known;
    if (reg == PortRegister::Control) controlKnown_ = known;
}

std::optional<int> ParallelPort::OutputLevel(int pin) const {
    const PinBit* bit = OutputPin(pin);
    if (bit == nullptr || !(bit->reg == PortRegister::Data ? dataKnown_ : controlKnown_)) return std::nullopt;
    const std::uint8_t shadow = bit->reg == PortRegister::Data ? dataShadow_ : controlShadow_;
    return ((shadow & bit->mask) != 0) != bit->inverted ? 1 : 0;
}

std::uint8_t& ParallelPort::Shadow(PortRegister reg) {
    switch (reg) {
        case PortRegister::Data:
            return dataShadow_;
        case PortRegister::Control:
            return controlShadow_;
        case PortRegister::Status:
            break;
    }
    return statusCopy_;
}

std::uint8_t ParallelPort::ReadData() { return dataShadow_ = Read(PortRegister::Data); }
std::uint8_t ParallelPort::ReadStatus() { return statusCopy_ = Read(PortRegister::Status); }
std::uint8_t ParallelPort::ReadControl() { return controlShadow_ = Read(PortRegister::Control); }

void ParallelPort::WriteData(std::uint8_t value) {
    dataShadow_ = value;
    Write(PortRegister::Data, value);
}

void ParallelPort::WriteControl(std::uint8_t value) {
    controlShadow_ = value;
    Write(PortRegister::Control, value);
}

bool ParallelPort::SetPin(int pin, int level) {
    const PinBit* bit = OutputPin(pin);
    if (bit == nullptr) return false;
    // Pin writes never read the port back: an output register may read as the line
    // levels, which a loaded or open-collector line need not match.
    std::uint8_t& shadow = Shadow(bit->reg);
    const bool setBit = (level != 0) != bit->inverted;
    shadow = setBit ? static_cast<std::uint8_t>(shadow | bit->mask)
                    : static_cast<std::uint8_t>(shadow & ~bit->mask);
    Write(bit->reg, shadow);
    return true;
}

bool ParallelPort::SetPinHigh(int pin) { return SetPin(pin, 1); }
bool ParallelPort::SetPinLow(int pin) { return SetPin(pin, 0); }

int ParallelPort::GetPin(int pin) {
    const PinBit* bit = AnyPin(pin);
    if (bit == nullptr) return 0;
    // A read keeps all eight bits it got, so the next pin write carries them back.
    std::uint8_t& shadow = Shadow(bit->reg);
    shadow = Read(bit->reg);
    const std::uint8_t masked = shadow & bit->mask;
    if (bit->inverted) return masked == 0 ? 1 : 0;
    return masked;
}

}  // namespace pravix#include "platform/message_catalog.h"

