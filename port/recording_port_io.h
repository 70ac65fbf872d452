#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <memory>

#include "platform/clock.h"
#include "port/port_io.h"

namespace pravix {

// A port for tests: records every register access in order, with its value.
// On its own it answers reads from a script (per register), falling back to a fixed
// value; wrapped around another port it passes every access on and records what
// that port answered. With a clock, each access also carries its time.
class RecordingPortIo final : public PortIo {
public:
    struct Access {
        bool write = false;
        PortRegister reg = PortRegister::Data;
        std::uint8_t value = 0;
        std::int64_t timeUs = 0;  // 0 without a clock
        bool operator==(const Access&) const = default;
    };

    RecordingPortIo() = default;
    explicit RecordingPortIo(std::unique_ptr<PortIo> inner, const Clock* clock = nullptr)
        : inner_(std::move(inner)), clock_(clock) {}
    void SetClock(const Clock* clock) { clock_ = clock; }

    bool Write(PortRegister reg, std::uint8_t value) override;
    bool Read(PortRegister reg, std::uint8_t& value) override;

    // Reads of `reg` return these bytes in turn, then the register's fixed value
    // (without an inner port).
    void ScriptReads(PortRegister reg, std::vector<std::uint8_t> values);
    // What reads of `reg` return once its script has run out (0xFF at first).
    void SetReadValue(PortRegister reg, std::uint8_t value);
    // Every access fails from now on (reads leave the caller's value alone).
    void SetFailing(bool failing) { failing_ = failing; }

    const std::vector<Access>& Accesses() const { return accesses_; }
    void Clear() { accesses_.clear(); }
    std::vector<std::uint8_t> Writes(PortRegister reg) const;
    std::size_t ReadCount(PortRegister reg) const;
    // "W data 01", "R status C0" (after the time in microseconds when there is a
    // clock): one access a line, for failure output and golden traces.
    std::string Trace() const;

private:
    static std::size_t Index(PortRegister reg) { return static_cast<std::size_t>(reg); }

    std::int64_t Now() const { return clock_ != nullptr ? clock_->NowMicroseconds() : 0; }

    std::unique_ptr<PortIo> inner_;
    const Clock* clock_ = nullptr;
    std::vector<Access> accesses_;
    std::deque<std::uint8_t> script_[3];
    std::uint8_t readValue_[3] = {0xFF, 0xFF, 0xFF};
    bool failing_ = false;
};

const char* RegisterName(PortRegister reg);

}  // namespace pravix
