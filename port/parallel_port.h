#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/message_sink.h"
#include "port/port_io.h"
#include "port/port_opener.h"

namespace pravix {

// Whether `pin` is one of the connector's signal pins (1 to 17), and one the port
// can drive (a data or control pin; the status pins are inputs only).
bool IsSignalPin(int pin);
bool IsOutputPin(int pin);

// Register and pin access to one parallel port. Pins are DB-25 connector numbers
// 1 to 17 (0 = not connected); the port's own inversions are hidden, so callers speak
// only of a pin being electrically high or low.
// The first line of what a failed open shows: "初始化并口I/O失败!" for a parallel
// port and the simulated cable, else what names the download cable or programmer.
const char* OpenFailedText(PortKind kind, Language language);

class ParallelPort {
public:
    ParallelPort();
    virtual ~ParallelPort();
    ParallelPort(const ParallelPort&) = delete;
    ParallelPort& operator=(const ParallelPort&) = delete;

    // What OpenPort turns the device setting into a port with; not owned, and it must
    // outlive every OpenPort. Without one, only the real backends are known.
    void SetPortOpener(const PortOpener& opener) { opener_ = &opener; }
    // Where OpenPort reports a port that would not open; not owned, and it must
    // outlive every OpenPort. Without one, the report is a line on stderr.
    void UseMessageSink(MessageSink& messages) { messages_ = &messages; }

    // Which backend OpenPort uses (the "device" setting, see PortOpener): empty =
    // automatic, a path = ppdev on that device, "io" = direct I/O, "sim:NAME" = the
    // simulated cable and chip when the opener has it.
    void SetDeviceSpec(std::string spec) { deviceSpec_ = std::move(spec); }
    const std::string& DeviceSpec() const { return deviceSpec_; }

    // Opens the port at `base`. On failure shows OpenFailedText with what was tried
    // and why through the message sink, and returns false; the object stays usable
    // and reads give 0xFF.
    bool OpenPort(std::uint16_t base);
    // The kind of backend the device setting names, whether or not it opened.
    PortKind ChosenKind() const;
    // Uses `io` as the open port (tests, and programs that build their own bench).
    void AttachIo(std::unique_ptr<PortIo> io, std::uint16_t base = 0x378);
    // Why the last OpenPort failed, for the log ("" after a success).
    const std::string& OpenError() const { return openError_; }
    // What the last OpenPort reached, so that a window can always show it: the ppdev
    // path, "io" for direct I/O, or the whole "sim:..." spec; "" when nothing is open.
    const std::string& OpenedDevice() const { return openedDevice_; }
    // Which backend the open port is; None when nothing is open or it is unknown.
    PortKind OpenedKind() const { return openedKind_; }
    PortIo* Io() const { return io_.get(); }

    std::uint8_t ReadData();
    std::uint8_t ReadStatus();
    std::uint8_t ReadControl();
    void WriteData(std::uint8_t value);
    void WriteControl(std::uint8_t value);

    bool SetPinHigh(int pin);
    bool SetPinLow(int pin);
    bool SetPin(int pin, int level);
    int GetPin(int pin);
    // The level output pin `pin` is at as far as this port knows: what the last access
    // of its register left there; none for a register not reached since the port was
    // set (its level is the backend's) or whose last access was refused.
    std::optional<int> OutputLevel(int pin) const;

    std::uint16_t DataAddress() const { return dataAddress_; }
    std::uint16_t StatusAddress() const { return statusAddress_; }
    std::uint16_t ControlAddress() const { return controlAddress_; }
    std::uint8_t ControlShadow() const { return controlShadow_; }
    std::uint8_t DataShadow() const { return dataShadow_; }
    std::uint8_t StatusCopy() const { return statusCopy_; }

    // Register accesses the open backend refused (a ppdev port taken away or a cable
    // unplugged in the middle of a job). The engine says so once, in the job's log and
    // its result; nobody else reports them.
    std::uint64_t FailedAccesses() const { return failedAccesses_; }

protected:
    // What OpenPort hands the opener besides the base: a port that knows its cable
    // or its clock says so here.
    virtual PortOpenRequest OpenRequest(std::uint16_t base) const;
    // The open backend's line interface, or nullptr for a register port or none.
    // Asked once when the port is set, since a backend's answer never changes.
    LineIo* Lines() const { return lines_; }
    CommandLink* Commands() const { return commands_; }
    // A line backend's refused operation counts as a refused register access does.
    void CountRefusedAccess() { ++failedAccesses_; }

private:
    void SetAddresses(std::uint16_t base);
    std::uint8_t Read(PortRegister reg);
    void Write(PortRegister reg, std::uint8_t value);
    // The data shadow, the control shadow or the status copy.
    std::uint8_t& Shadow(PortRegister reg);
    void SetKnown(PortRegister reg, bool known);

    // Sets io_, lines_ and commands_ together.
    void UseIo(std::unique_ptr<PortIo> io);
    const PortOpener& Opener() const;

    std::unique_ptr<PortIo> io_;
    LineIo* lines_ = nullptr;
    CommandLink* commands_ = nullptr;
    const PortOpener* opener_ = nullptr;
    MessageSink* messages_ = &StderrMessages();
    PortKind openedKind_ = PortKind::None;
    std::string deviceSpec_;
    std::string openError_;
    std::string openedDevice_;
    std::uint64_t failedAccesses_ = 0;
    bool dataKnown_ = false;
    bool controlKnown_ = false;
    std::uint8_t controlShadow_ = 0;
    std::uint8_t dataShadow_ = 0;
    std::uint8_t statusCopy_ = 0;
    std::uint16_t controlAddress_ = 0;
    std::uint16_t dataAddress_ = 0;
    std::uint16_t statusAddress_ = 0;
};

}  // namespace pravix
