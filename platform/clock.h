#pragma once

#include <atomic>
#include <cstdint>

namespace pravix {

// Time as the programmer needs it: a monotonic microsecond counter, a spinning wait
// for bit timing and a sleeping wait for long programming cycles. Everything that
// waits goes through a Clock, so tests can run whole jobs in virtual time.
class Clock {
public:
    virtual ~Clock() = default;

    // Microseconds since an arbitrary fixed point; never goes backwards.
    virtual std::int64_t NowMicroseconds() const = 0;

    // Spins (never sleeps or yields) until at least `us` microseconds have passed.
    // Returns false, without waiting, when there is no high-resolution counter.
    virtual bool WaitMicroseconds(std::uint32_t us) = 0;

    // Gives the processor away for `ms` milliseconds.
    virtual void SleepMilliseconds(std::uint32_t ms) = 0;

    // Time that something outside the program spent without a wait of ours (a
    // simulated register access). Real time has passed by itself, so only a clock
    // that moves when told needs this.
    virtual void Elapse(std::int64_t us) { (void)us; }
};

// The steady clock of the machine.
class RealClock final : public Clock {
public:
    std::int64_t NowMicroseconds() const override;
    bool WaitMicroseconds(std::uint32_t us) override;
    void SleepMilliseconds(std::uint32_t ms) override;
};

// The machine's steady clock, for what runs at a person's pace (the cable tester's
// lines, driven by hand). Everything whose waits a test must run in virtual time
// takes its clock as a parameter instead; this one cannot be replaced.
Clock& MachineClock();

// Time that moves only when someone waits: a wait or a sleep advances it at once.
// Safe to share between a test thread and a job's worker.
class VirtualClock final : public Clock {
public:
    std::int64_t NowMicroseconds() const override { return now_.load(std::memory_order_relaxed); }
    bool WaitMicroseconds(std::uint32_t us) override;
    void SleepMilliseconds(std::uint32_t ms) override;

    void Elapse(std::int64_t us) override { Advance(us); }

    void Advance(std::int64_t us) { now_.fetch_add(us, std::memory_order_relaxed); }
    // Simulates a machine without a high-resolution counter: waits report false.
    void SetHighResolution(bool available) { highResolution_ = available; }
    std::int64_t WaitCalls() const { return waitCalls_.load(std::memory_order_relaxed); }
    std::int64_t SleepCalls() const { return sleepCalls_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> now_{0};
    std::atomic<std::int64_t> waitCalls_{0};
    std::atomic<std::int64_t> sleepCalls_{0};
    std::atomic<bool> highResolution_{true};
};

}  // namespace pravix
