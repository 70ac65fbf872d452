#include <cerrno>
#include <cstdio>
#include <cstring>

#include "port/port_backends.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define PRAVIX_HAS_PORT_IO 1
#endif

namespace pravix {

namespace {

std::string AddressText(std::uint16_t base) {
    char text[48];
    std::snprintf(text, sizeof text, "direct I/O at 0x%X", base);
    return text;
}

#ifdef PRAVIX_HAS_PORT_IO

constexpr unsigned kRegisterCount = 3;

// See the ppdev backend: only the four control pins ever reach the register, never
// the direction bit (0x20) or the interrupt enable (0x10) a read may have returned.
constexpr std::uint8_t kControlPins = 0x0F;

class DirectPortIo final : public PortIo {
public:
    explicit DirectPortIo(std::uint16_t base) : base_(base) {}
    ~DirectPortIo() override { ::ioperm(base_, kRegisterCount, 0); }
    DirectPortIo(const DirectPortIo&) = delete;
    DirectPortIo& operator=(const DirectPortIo&) = delete;

    bool Write(PortRegister reg, std::uint8_t value) override {
        if (reg == PortRegister::Status) return false;
        if (reg == PortRegister::Control) value &= kControlPins;
        ::outb(value, Address(reg));
        return true;
    }

    bool Read(PortRegister reg, std::uint8_t& value) override {
        value = ::inb(Address(reg));
        return true;
    }

private:
    unsigned short Address(PortRegister reg) const {
        return static_cast<unsigned short>(base_ + static_cast<unsigned>(reg));
    }

    std::uint16_t base_;
};

#endif

}  // namespace

std::unique_ptr<PortIo> OpenDirectPort(std::uint16_t base, std::string& error) {
#ifdef PRAVIX_HAS_PORT_IO
    if (::ioperm(base, kRegisterCount, 1) != 0) {
        const int errorNumber = errno;
        if (errorNumber == EPERM) {
            error = AddressText(base) +
                    ": not permitted (needs root, and the kernel must not be locked down)";
        } else if (errorNumber == ENOSYS) {
            error = AddressText(base) +
                    ": this system gives programs no port I/O (a container or sandbox?)";
        } else if (errorNumber == EINVAL) {
            error = AddressText(base) + ": not a valid port address";
        } else {
            error = AddressText(base) + ": " + std::strerror(errorNumber);
        }
        return nullptr;
    }
    return std::make_unique<DirectPortIo>(base);
#else
    error = AddressText(base) + ": this processor has no port I/O instructions";
    return nullptr;
#endif
}

}  // namespace pravix
