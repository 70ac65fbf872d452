#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "port/port_backends.h"

namespace pravix {

namespace {

// The control register holds four pins in its low bits. Bit 0x20 would turn the data
// pins into inputs (MOSI stops driving) and 0x10 enables the port's interrupt, so a
// control byte never carries more than the pins, whatever the shadow byte read back.
constexpr std::uint8_t kControlPins = 0x0F;

std::string Describe(const std::string& device, int error) {
    std::string text = device + ": ";
    switch (error) {
        case ENOENT:
            return text + "no such device (is the parport_pc module loaded?)";
        case EACCES:
        case EPERM:
            return text +
                   "permission denied (add your user to group lp, then log in again)";
        case ENXIO:
        case ENODEV:
            return text + "no parallel port behind this device";
        case ENOTTY:
        case EINVAL:
            return text + "not a parallel port device";
        case EBUSY:
            return text + "the port is in use by another program";
        default:
            return text + std::strerror(error);
    }
}

class PpdevPortIo final : public PortIo {
public:
    PpdevPortIo(std::string device, int fd) : device_(std::move(device)), fd_(fd) {}
    ~PpdevPortIo() override {
        ::ioctl(fd_, PPRELEASE);
        ::close(fd_);
    }
    PpdevPortIo(const PpdevPortIo&) = delete;
    PpdevPortIo& operator=(const PpdevPortIo&) = delete;

    bool Write(PortRegister reg, std::uint8_t value) override {
        unsigned char byte = value;
        switch (reg) {
            case PortRegister::Data:
                return Check(::ioctl(fd_, PPWDATA, &byte), "PPWDATA");
            case PortRegister::Control:
                byte &= kControlPins;
                return Check(::ioctl(fd_, PPWCONTROL, &byte), "PPWCONTROL");
            case PortRegister::Status:
                break;
        }
        return false;  // the status register is read-only
    }

    bool Read(PortRegister reg, std::uint8_t& value) override {
        unsigned char byte = 0;
        int result = -1;
        switch (reg) {
            case PortRegister::Data:
                result = ::ioctl(fd_, PPRDATA, &byte);
                break;
            case PortRegister::Status:
                result = ::ioctl(fd_, PPRSTATUS, &byte);
                break;
            case PortRegister::Control:
                // ppdev answers with its copy of the last write, not the lines.
                result = ::ioctl(fd_, PPRCONTROL, &byte);
                break;
        }
        if (!Check(result, "read")) return false;
        value = byte;
        return true;
    }

private:
    // A failure in the middle of a job (cable unplugged, port taken away) is told
    // once to the developer trace; the caller sees the failed access.
    bool Check(int result, const char* what) {
        if (result == 0) return true;
        if (!reported_) {
            reported_ = true;
            const int error = errno;
            std::fprintf(stderr, "ppdev %s: %s failed: %s\n", device_.c_str(), what,
                         std::strerror(error));
        }
        return false;
    }

    std::string device_;
    int fd_;
    bool reported_ = false;
};

// Exclusive use first: it refuses at once when another program already has the port,
// where a shared claim would wait until that program lets go. When a printer driver
// (lp) has merely registered the port, exclusive use is refused although nobody
// prints; the port is then shared, and the claim still keeps everyone else off for
// as long as we hold it.
int OpenAndClaim(const std::string& device, bool exclusive, int& error) {
    // A terminal named by mistake must not become the controlling terminal of a
    // program started without one: its hang-up would then end the program.
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if ((exclusive && ::ioctl(fd, PPEXCL) != 0) || ::ioctl(fd, PPCLAIM) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    // The claim restores the port's saved state; make sure the data pins drive.
    int forward = 0;
    ::ioctl(fd, PPDATADIR, &forward);
    return fd;
}

}  // namespace

std::unique_ptr<PortIo> OpenPpdevPort(const std::string& device, std::string& error) {
    int errorNumber = 0;
    int fd = OpenAndClaim(device, true, errorNumber);
    if (fd < 0 && errorNumber != ENOENT && errorNumber != EACCES && errorNumber != ENOTTY) {
        fd = OpenAndClaim(device, false, errorNumber);
    }
    if (fd < 0) {
        error = "ppdev " + Describe(device, errorNumber);
        return nullptr;
    }
    return std::make_unique<PpdevPortIo>(device, fd);
}

}  // namespace pravix
