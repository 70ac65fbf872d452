#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "port/cable_config.h"
#include "port/line_io.h"
#include "port/parallel_port.h"

namespace pravix {

// The chip's four-wire serial programming interface, bit-banged on the cable's pins.
// The Programmer derives from this; the device algorithms drive only these members.
//
// On a parallel port every primitive is one register access per pin operation, as the
// cable's timing and the recorded traces have it. When the open backend has lines
// instead of registers (PortIo::Lines(), a GPIO or FTDI cable), every line goes
// through that LineIo; one that batches (LineIo::BatchSteps) gets each TransferBytes
// as one call, its states two per bit (MOSI and SCK low together, then SCK high, with
// MISO sampled at the end of the high state), and delayUs as the time each state is
// held.
class SerialLine : public ParallelPort {
public:
    // Every wait of the line, and the time of a port that takes time of its own (the
    // simulated cable), goes to `clock`, which must outlive the line.
    explicit SerialLine(Clock& clock);

    // Bytes in each of cmdOut and cmdIn.
    static constexpr int kCommandBytes = 10;
    // GetMISO gives up on a line that will not settle after this many readings per
    // microsecond of delayUs, and takes the last reference it had.
    static constexpr std::int64_t kMisoReadingsPerDelayStep = 100;

    // Drives LE and LE2 of `cable` to their enable level. Call it after the port is
    // open: opening resets the control lines.
    void EnableLatches();

    void SetMOSI(int level);
    void SetSCK(int level);
    void SetRST(int level);
    // LE, LE2, OE, OE2, R1 and R2, which the engine drives around a job: the cable
    // map's pin on a parallel port, the backend's line otherwise.
    void SetCableLine(CableLine line, int level);
    int GetMISO();
    // Clocks cmdOut[0..n) out, MSB first, mode 0, and fills cmdIn[0..n).
    void TransferBytes(int n);
    // TransferBytes for a frame whose answer alone is wanted: cmdIn[n - 1] is filled;
    // a cable whose every MISO reading is a library call (GPIO) reads only its bits,
    // and cmdIn[0..n - 1) read 0xFF there. Elsewhere exactly TransferBytes.
    void TransferFrame(int n);

    // Frames whose answers are wanted together, as a read of many bytes has them. On a
    // batching line the queued frames go out as one transfer: there a round trip costs
    // more than the frames themselves. Elsewhere each goes out at once, exactly as
    // TransferBytes sends it. A queued frame is cmdOut[0..n) as it stands when queued.
    //
    // How many frames of the longest kind the algorithms send (four bytes) one
    // transfer should carry; 1 on a line without a batch path.
    int FramesPerTransfer() const;
    void QueueFrame(int n);
    // A wait of `us` for the chip between two queued frames: on a batching line the
    // clock idles low that long inside the transfer, so the wait costs no round trip
    // of its own; elsewhere it is waited at once (slept for, without a counter).
    void QueueIdle(std::int32_t us);
    // Whether queued frames and waits go out as one transfer (a batching line).
    bool QueuesTransfers() const;
    // Sends what is queued and puts the byte clocked in during each frame's last byte
    // into `answers`, in queue order (as many as fit); cmdIn is left as the last frame
    // filled it.
    void RunQueuedFrames(std::span<std::uint8_t> answers);
    bool WaitMicroseconds(std::int32_t us);
    void SleepMilliseconds(std::int32_t ms);

    Clock& clock() const { return clock_; }
    // The programmer that takes whole frames, when the open backend is one; nullptr
    // on a cable whose pins we move.
    CommandLink* Link() const { return Commands(); }
    // Whether the line can hold RST at the level that keeps a family in programming
    // mode: a cable whose pins we move drives either level.
    bool HoldsReset(bool activeHigh) const;
    // Whether the line sends frames of `bytes` bytes: a cable whose pins we move
    // sends any.
    bool TakesFrameBytes(int bytes) const;
    // A block operation the programmer refused counts as a refused access.
    void CountBlockFailure() { CountRefusedAccess(); }

    CableConfig cable;
    // cmdOut and then cmdIn, one 20-byte whole: the algorithms may address the answer
    // to an n-byte frame as command[n + 9]. Nothing clears cmdOut between frames.
    std::uint8_t command[2 * kCommandBytes] = {};
    std::uint8_t* const cmdOut = command;
    std::uint8_t* const cmdIn = command + kCommandBytes;
    // Written by the window at any time, read once per primitive by the worker.
    std::atomic<std::int32_t> delayUs{0};

    // How often GetMISO has given up waiting for a stable line; the engine may log it.
    std::int64_t MisoUnsettledCount() const { return misoUnsettled_; }

protected:
    // The port is opened for this line's cable and clock (a simulated cable is wired
    // as the map says, and charges its time to the clock).
    PortOpenRequest OpenRequest(std::uint16_t base) const override;

private:
    int ReadMisoLevel(LineIo* lines);
    // Sends `out` through a programmer that takes frames, in transfers as long as it
    // takes them, after telling it the clock the line delay stands for.
    void SendToLink(CommandLink& link, std::span<const std::uint8_t> out, std::span<std::uint8_t> in);
    void RunQueuedOnLink(CommandLink& link);
    // After a queued run has filled queuedBytesIn_: each frame's answer (its last byte
    // in) onto queuedIn_, and the last frame's bytes into cmdIn.
    void TakeQueuedAnswers();
    // A wait the chip needs: counted when the clock can, slept for otherwise.
    void WaitIdle(std::int32_t us);
    // Line by line on a LineIo: two calls a bit, MISO read from byte `firstRead` on.
    void TransferOnLines(LineIo& lines, int n, int firstRead);
    // Clocks `out` through a batching line as one transfer and fills `in`. Frame
    // boundaries make no difference to the line: SCK idles low between bytes anyway.
    void TransferBatched(LineIo& lines, std::span<const std::uint8_t> out, std::span<std::uint8_t> in);
    // The states of a batched transfer: two per bit, and an idle state for a wait.
    void AppendBits(std::span<const std::uint8_t> out);
    void AppendIdle(std::int32_t us);
    // Transfers steps_ (plus the clock-low state that ends every transfer) and puts
    // the bytes clocked in, `in.size()` of them, into `in`.
    void RunSteps(LineIo& lines, std::span<std::uint8_t> in);

    Clock& clock_;
    std::vector<LineStep> steps_;
    std::vector<std::uint8_t> sampled_;
    // The frames queued: their bytes one after another, and the length of each, or
    // for a wait between them, 0 and its microseconds.
    struct Queued {
        int length;
        std::int32_t idleUs;
    };
    std::vector<std::uint8_t> queuedOut_;
    std::vector<std::uint8_t> queuedBytesIn_;
    std::vector<Queued> queued_;
    // The answer of each queued frame (its last byte in).
    std::vector<std::uint8_t> queuedIn_;
    std::int64_t misoUnsettled_ = 0;
    // The programmer last told a clock rate, and the delay it was told.
    const CommandLink* clockedLink_ = nullptr;
    std::int32_t clockedDelayUs_ = 0;
};

}  // namespace pravix
