#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace pravix {

std::int64_t RealClock::NowMicroseconds() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool RealClock::WaitMicroseconds(std::uint32_t us) {
    // Bit timing needs microseconds; a sleep would give the scheduler's tens of them.
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
    while (std::chrono::steady_clock::now() < end) {
    }
    return true;
}

void RealClock::SleepMilliseconds(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Clock& MachineClock() {
    static RealClock clock;
    return clock;
}

bool VirtualClock::WaitMicroseconds(std::uint32_t us) {
    waitCalls_.fetch_add(1, std::memory_order_relaxed);
    if (!highResolution_.load(std::memory_order_relaxed)) return false;
    Advance(us);
    return true;
}

void VirtualClock::SleepMilliseconds(std::uint32_t ms) {
    sleepCalls_.fetch_add(1, std::memory_order_relaxed);
    Advance(static_cast<std::int64_t>(ms) * 1000);
}

}  // namespace pravix
