#include "port/spi/spidev_programmer.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "port/command_link.h"
#include "port/gpio/gpio_chip_lines.h"
#include "port/port_opener.h"

namespace pravix {

namespace {

class Kernel final : public SpidevCalls {
public:
    int Open(const std::string& path) override { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); }
    int Ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
    void Close(int fd) override { ::close(fd); }
    std::size_t MessageBytes() override {
        // Raised for displays on some boards, lowered rarely; a message longer than
        // it is refused whole (EMSGSIZE).
        std::ifstream file("/sys/module/spidev/parameters/bufsiz");
        std::size_t bytes = 0;
        if (!(file >> bytes) || bytes < kLongestFrame) return kSpidevMessageBytes;
        return std::min<std::size_t>(bytes, kLargestMessage);
    }

private:
    static constexpr std::size_t kLongestFrame = 4;
    // More than this in one message saves nothing measurable.
    static constexpr std::size_t kLargestMessage = 65536;
};

std::string OpenErrorText(int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return "no such SPI device (is the SPI controller enabled? on a Raspberry Pi: dtparam=spi=on)";
        case EACCES:
        case EPERM:
            return "no permission to open it (add the user to the \"spi\" group, see the README)";
        case EBUSY:
            return "the SPI device is in use by another program";
        default:
            return std::string("the SPI device could not be opened (") + std::strerror(errorNumber) + ")";
    }
}

class SpidevProgrammer final : public PortIo, public CommandLink {
public:
    SpidevProgrammer(SpidevCalls& calls, int fd, std::unique_ptr<GpioChipLines> reset, int rstLine)
        : calls_(calls), fd_(fd), reset_(std::move(reset)), rstLine_(rstLine), messageBytes_(calls.MessageBytes()) {}
    ~SpidevProgrammer() override { calls_.Close(fd_); }
    SpidevProgrammer(const SpidevProgrammer&) = delete;
    SpidevProgrammer& operator=(const SpidevProgrammer&) = delete;

    // No registers: a program that only knows them sees every access refused.
    bool Write(PortRegister, std::uint8_t) override { return false; }
    bool Read(PortRegister, std::uint8_t&) override { return false; }
    CommandLink* Commands() override { return this; }

    bool HoldsReset(bool) const override { return true; }
    bool SetReset(bool high) override { return reset_->Set(rstLine_, high ? 1 : 0); }

    bool Transfer(std::span<const std::uint8_t> out, std::span<std::uint8_t> in) override {
        if (out.empty()) return true;
        spi_ioc_transfer message{};
        message.tx_buf = reinterpret_cast<std::uintptr_t>(out.data());
        message.rx_buf = reinterpret_cast<std::uintptr_t>(in.data());
        message.len = static_cast<std::uint32_t>(out.size());
        message.speed_hz = hz_;
        message.bits_per_word = 8;
        return calls_.Ioctl(fd_, SPI_IOC_MESSAGE(1), &message) >= 0;
    }
    std::size_t TransferBytes() const override { return messageBytes_; }

    bool SetClockHz(std::uint32_t hz) override {
        hz_ = hz == 0 ? kSpidevFastestHz : std::min(hz, kSpidevFastestHz);
        // Every message names its rate as well; the maximum keeps a message that
        // does not (another program's, between two of our jobs) no faster.
        return calls_.Ioctl(fd_, SPI_IOC_WR_MAX_SPEED_HZ, &hz_) >= 0;
    }

private:
    SpidevCalls& calls_;
    int fd_;
    std::unique_ptr<GpioChipLines> reset_;
    int rstLine_;
    std::size_t messageBytes_;
    std::uint32_t hz_ = kSpidevFastestHz;
};

// Mode 0 (the clock idles low, data taken on the rising edge), MSB first, 8 bits.
bool SetUpBus(SpidevCalls& calls, int fd) {
    std::uint8_t mode = SPI_MODE_0;
    std::uint8_t bits = 8;
    std::uint8_t lsbFirst = 0;
    return calls.Ioctl(fd, SPI_IOC_WR_MODE, &mode) >= 0 && calls.Ioctl(fd, SPI_IOC_WR_BITS_PER_WORD, &bits) >= 0 &&
           calls.Ioctl(fd, SPI_IOC_WR_LSB_FIRST, &lsbFirst) >= 0;
}

}  // namespace

SpidevCalls& KernelSpidev() {
    static Kernel kernel;
    return kernel;
}

std::unique_ptr<PortIo> OpenSpidevProgrammer(std::string_view devicePath, const CableConfig& cable,
                                             SpidevCalls& calls, std::string& error) {
    if (cable.spi.rst < 0) {
        error = "the cable file's [spi] section wires no RST line";
        return nullptr;
    }
    const int fd = calls.Open(std::string(devicePath));
    if (fd < 0) {
        error = OpenErrorText(errno);
        return nullptr;
    }
    if (!SetUpBus(calls, fd)) {
        error = std::string("the SPI device does not take mode 0 (") + std::strerror(errno) + ")";
        calls.Close(fd);
        return nullptr;
    }
    // RST rests where the target's pull resistor holds it until the first job.
    const GpioLineUse rst[] = {{cable.spi.rst, "RST", true, GpioLineUse::kRestingLevel}};
    GpioError fault;
    std::unique_ptr<GpioChipLines> reset = GpioChipLines::Open(cable.spi.chip, rst, fault);
    if (!reset) {
        error = "RST on " + cable.spi.chip + ": " + DescribeGpioError(fault);
        calls.Close(fd);
        return nullptr;
    }
    return std::make_unique<SpidevProgrammer>(calls, fd, std::move(reset), cable.spi.rst);
}

void RegisterSpidevProgrammer(PortOpener& opener, SpidevCalls& calls) {
    opener.Register("spi", PortKind::Spi,
                    [&calls](std::string_view path, const PortOpenRequest& request, std::string& error) {
                        return OpenSpidevProgrammer(path, request.Cable(), calls, error);
                    });
}

}  // namespace pravix
