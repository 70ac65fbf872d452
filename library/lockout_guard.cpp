#include "library/lockout_guard.h"

#include <array>

#include "platform/text_codec.h"

namespace pravix {

namespace {

enum class Trigger : std::uint8_t {
    Unprogrammed,    // the option's bit becomes unprogrammed
    Programmed,      // the option's bit becomes programmed
    LockUnreadable,  // programmed on a family that cannot read its settings back
    ClockSource,     // CKSEL3..0 (device bits, 1 = unprogrammed) select this source
};

struct LockoutRule {
    Trigger trigger;
    // Blank-separated device names the row holds for; empty: every device.
    std::string_view devices;
    // The option name (Unprogrammed, Programmed, LockUnreadable).
    std::string_view option;
    // The CKSEL3..0 range of the source (ClockSource).
    std::uint8_t ckselFirst;
    std::uint8_t ckselLast;
    // Empty for a clock source that needs nothing outside the chip.
    std::string_view reason;
    std::string_view reasonChinese;
};

constexpr std::string_view kClassicMega = "ATmega8 ATmega8515 ATmega8535 ATmega16 ATmega32";
constexpr std::string_view kMega48 =
    "ATmega48 ATmega48P ATmega48PA ATmega48PB ATmega88 ATmega88P ATmega88PA ATmega88PB ATmega168 ATmega168P ATmega168PA "
    "ATmega168PB ATmega328 ATmega328P "
    "ATmega164P ATmega164PA ATmega164A ATmega324P ATmega324PA ATmega324A";
constexpr std::string_view kMega162 = "ATmega162";
constexpr std::string_view kTiny44 = "ATtiny24 ATtiny44 ATtiny84";
constexpr std::string_view kTiny45 = "ATtiny25 ATtiny45 ATtiny85";
constexpr std::string_view kTiny87 = "ATtiny87 ATtiny167";
constexpr std::string_view kTiny4313 = "ATtiny2313 ATtiny4313";

constexpr std::string_view kCrystal = "an external crystal or resonator: the chip stops on a board without one";
constexpr std::string_view kCrystalZh = "外部晶振或谐振器:板上没有时芯片停振";
constexpr std::string_view kLowCrystal = "an external 32 kHz crystal: the chip stops on a board without one";
constexpr std::string_view kLowCrystalZh = "外部32kHz低频晶振:板上没有时芯片停振";
constexpr std::string_view kExternalRc = "an external RC oscillator: the chip stops on a board without one";
constexpr std::string_view kExternalRcZh = "外部RC振荡器:板上没有时芯片停振";
constexpr std::string_view kExternalClock = "an external clock on XTAL1: the chip stops without one";
constexpr std::string_view kExternalClockZh = "XTAL1上的外部时钟:没有时芯片停振";
constexpr std::string_view kReservedClock = "a reserved clock setting: the chip may not run";
constexpr std::string_view kReservedClockZh = "保留的时钟设置:芯片可能不运行";
constexpr std::string_view kSlowRc = "the internal 128 kHz oscillator: the serial clock must then stay below 32 kHz";
constexpr std::string_view kSlowRcZh = "内部128kHz振荡器:串行时钟须低于32kHz";
constexpr std::string_view kLockBit =
    "lock bit: this family cannot read it back, and only a chip erase clears it";
constexpr std::string_view kLockBitZh = "加密位:该器件无法读回,只有整片擦除才能清除";

// The datasheets' clock tables list every CKSEL3..0 code, so a device that has rows
// here is judged by them; the calibrated internal RC oscillator is the one row that
// is always safe, since it needs nothing on the board.
constexpr LockoutRule kLockoutRules[] = {
    {Trigger::Unprogrammed, "", "SPIEN", 0, 0,
     "serial programming disabled; the chip also refuses this change over the serial link",
     "禁止串行编程;芯片也不接受串行方式的这一修改"},
    {Trigger::Programmed, "", "RSTDISBL", 0, 0,
     "the reset pin becomes an I/O pin: serial programming is gone for good",
     "复位脚变为I/O脚:从此无法串行编程"},
    {Trigger::Programmed, "", "DWEN", 0, 0, "debugWIRE takes the reset pin: serial programming is gone",
     "debugWIRE占用复位脚:无法再串行编程"},
    {Trigger::LockUnreadable, "", "LB1", 0, 0, kLockBit, kLockBitZh},
    {Trigger::LockUnreadable, "", "LB2", 0, 0, kLockBit, kLockBitZh},
    {Trigger::LockUnreadable, "", "LB3", 0, 0, kLockBit, kLockBitZh},
    {Trigger::LockUnreadable, "", "LB1+LB2", 0, 0, kLockBit, kLockBitZh},

    {Trigger::ClockSource, kClassicMega, "", 0x0, 0x0, kExternalClock, kExternalClockZh},
    {Trigger::ClockSource, kClassicMega, "", 0x1, 0x4, "", ""},
    {Trigger::ClockSource, kClassicMega, "", 0x5, 0x8, kExternalRc, kExternalRcZh},
    {Trigger::ClockSource, kClassicMega, "", 0x9, 0x9, kLowCrystal, kLowCrystalZh},
    {Trigger::ClockSource, kClassicMega, "", 0xA, 0xF, kCrystal, kCrystalZh},

    {Trigger::ClockSource, kMega48, "", 0x0, 0x0, kExternalClock, kExternalClockZh},
    {Trigger::ClockSource, kMega48, "", 0x1, 0x1, kReservedClock, kReservedClockZh},
    {Trigger::ClockSource, kMega48, "", 0x2, 0x2, "", ""},
    {Trigger::ClockSource, kMega48, "", 0x3, 0x3, kSlowRc, kSlowRcZh},
    {Trigger::ClockSource, kMega48, "", 0x4, 0x5, kLowCrystal, kLowCrystalZh},
    {Trigger::ClockSource, kMega48, "", 0x6, 0xF, kCrystal, kCrystalZh},

    {Trigger::ClockSource, kMega162, "", 0x0, 0x0, kExternalClock, kExternalClockZh},
    {Trigger::ClockSource, kMega162, "", 0x1, 0x1, kReservedClock, kReservedClockZh},
    {Trigger::ClockSource, kMega162, "", 0x2, 0x2, "", ""},
    {Trigger::ClockSource, kMega162, "", 0x3, 0x3, kReservedClock, kReservedClockZh},
    {Trigger::ClockSource, kMega162, "", 0x4, 0x7, kLowCrystal, kLowCrystalZh},
    {Trigger::ClockSource, kMega162, "", 0x8, 0xF, kCrystal, kCrystalZh},

    {Trigger::ClockSource, kTiny44, "", 0x0, 0x0, kExternalClock, kExternalClockZh},
    {Trigger::ClockSource, kTiny44, "", 0x1, 0x1, kReservedClock, kReservedClockZh},
    {Trigger::ClockSource, kTiny44, "", 0x2, 0x2, "", ""},
    {Trigger::ClockSource, kTiny44, "", 0x3, 0x3, kReservedClock, kReservedClockZh},
    {Trigger::ClockSource, kTiny44, "", 0x4, 0x4, kSlowRc, kSlowRcZh},
    {Trigger::ClockSource, kTiny44, "", 0x5, 0x5, kReservedClock, kReservedClockZh},
    {Trigger::ClockSource, kTiny44, "", 0x6, 0x6, kLowCrystal, kLowCrystalZh},
    {Trigger::ClockSource, kTiny44, "", 0x7, 0x7, kReservedClock, kReservedClockZh},
    {Trigger::ClockSource, kTiny44, "", 0x8, 0xF, kCrystal, kCrystalZh},

    // 0001 runs the chip from its PLL and 0011 from the PLL-derived 6.4 MHz of the
    // compatibility mode: both inside the chip.
    {Trigger::ClockSource, kTiny45, "", 0x0, 0x0, kExternalClock, kExternalClockZh},
    {Trigger::ClockSource, kTiny45, "", 0x1, 0x3, "", ""},
    {Trigger::ClockSource, kTiny45, "", 0x4, 0x4, kSlowRc, kSlowRcZh},
    {Trigger::ClockSource, kTiny45, "", 0x5, 0x5, kReservedClock, kReservedClockZh},
    {Trigger::ClockSource, kTiny45, "", 0x6, 0x6, kLowCrystal, kLowCrystalZh},
    {Trigger::ClockSource, kTiny45, "", 0x7, 0x7, kReservedClock, kReservedClockZh},
    {Trigger::ClockSource, kTiny45, "", 0x8, 0xF, kCrystal, kCrystalZh},

    {Trigger::ClockSource, kTiny87, "", 0x0, 0x0, kExternalClock, kExternalClockZh},
    {Trigger::ClockSource, kTiny87, "", 0x1, 0x1, kReservedClock, kReservedClockZh},
    {Trigger::ClockSource, kTiny87, "", 0x2, 0x2, "", ""},
    {Trigger::ClockSource, kTiny87, "", 0x3, 0x3, kSlowRc, kSlowRcZh},
    {Trigger::ClockSource, kTiny87, "", 0x4, 0x7, kLowCrystal, kLowCrystalZh},
    {Trigger::ClockSource, kTiny87, "", 0x8, 0xF, kCrystal, kCrystalZh},

    // 0010 and 0100 are the calibrated oscillator at 4 and 8 MHz.
    {Trigger::ClockSource, kTiny4313, "", 0x0, 0x0, kExternalClock, kExternalClockZh},
    {Trigger::ClockSource, kTiny4313, "", 0x1, 0x1, kReservedClock, kReservedClockZh},
    {Trigger::ClockSource, kTiny4313, "", 0x2, 0x2, "", ""},
    {Trigger::ClockSource, kTiny4313, "", 0x3, 0x3, kReservedClock, kReservedClockZh},
    {Trigger::ClockSource, kTiny4313, "", 0x4, 0x4, "", ""},
    {Trigger::ClockSource, kTiny4313, "", 0x5, 0x5, kReservedClock, kReservedClockZh},
    {Trigger::ClockSource, kTiny4313, "", 0x6, 0x6, kSlowRc, kSlowRcZh},
    {Trigger::ClockSource, kTiny4313, "", 0x7, 0x7, kReservedClock, kReservedClockZh},
    {Trigger::ClockSource, kTiny4313, "", 0x8, 0xF, kCrystal, kCrystalZh},
};

// For a device with clock options but no table above.
constexpr std::string_view kUnknownClock =
    "a clock source this programmer has no table for: make sure the board supplies it";
constexpr std::string_view kUnknownClockZh = "未知的时钟源:请确认板上提供该时钟";

std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool RowHoldsFor(const LockoutRule& rule, std::string_view deviceName) {
    if (rule.devices.empty()) return true;
    std::string_view list = rule.devices;
    while (!list.empty()) {
        const std::size_t blank = list.find(' ');
        if (EqualIgnoringAsciiCase(list.substr(0, blank), Trimmed(deviceName))) return true;
        if (blank == std::string_view::npos) break;
        list.remove_prefix(blank + 1);
    }
    return false;
}

// The settings list's bits by option name; only the first 32 entries have one.
class OptionBits {
public:
    explicit OptionBits(const std::vector<DeviceOption>& options) : options_(options) {}

    int Find(std::string_view name) const {
        for (std::size_t i = 0; i < options_.size() && i < 32; ++i) {
            if (EqualIgnoringAsciiCase(Trimmed(options_[i].text), name)) return static_cast<int>(i);
        }
        return -1;
    }

private:
    const std::vector<DeviceOption>& options_;
};

bool Programmed(std::uint32_t value, int bit) { return ((value >> bit) & 1U) != 0; }

constexpr std::array<std::string_view, 4> kCkselNames = {"CKSEL0", "CKSEL1", "CKSEL2", "CKSEL3"};
constexpr std::array<std::string_view, 3> kClockAlsoNames = {"SUT0", "SUT1", "CKOPT"};

struct ClockBits {
    std::array<int, 4> cksel{};
    int count = 0;           // the smallest parts have CKSEL1..0 only, the rest CKSEL3..0
    std::uint32_t mask = 0;  // every clock option's bit
};

std::optional<ClockBits> FindClockBits(const OptionBits& bits) {
    ClockBits clock;
    for (std::size_t i = 0; i < kCkselNames.size(); ++i) {
        clock.cksel[i] = bits.Find(kCkselNames[i]);
        if (clock.cksel[i] < 0) break;
        clock.mask |= std::uint32_t{1} << clock.cksel[i];
        ++clock.count;
    }
    // Fewer than two is no clock selection: nothing a change could pick.
    if (clock.count < 2) return std::nullopt;
    for (std::string_view name : kClockAlsoNames) {
        if (const int bit = bits.Find(name); bit >= 0) clock.mask |= std::uint32_t{1} << bit;
    }
    return clock;
}

// CKSEL3..0 as the datasheets write them: a programmed fuse is a 0.
std::uint8_t CkselCode(const ClockBits& clock, std::uint32_t value) {
    std::uint8_t code = 0;
    for (int i = 0; i < clock.count; ++i) {
        if (!Programmed(value, clock.cksel[static_cast<std::size_t>(i)])) code |= static_cast<std::uint8_t>(1U << i);
    }
    return code;
}

std::string CkselText(const ClockBits& clock, std::uint8_t code) {
    std::string text = "CKSEL";
    text += static_cast<char>('0' + clock.count - 1);
    text += "..0=";
    for (int i = clock.count - 1; i >= 0; --i) text += ((code >> i) & 1U) != 0 ? '1' : '0';
    return text;
}

void CheckClock(std::string_view deviceName, const OptionBits& bits, std::optional<std::uint32_t> current,
                std::uint32_t wanted, std::vector<LockoutDanger>& dangers) {
    const std::optional<ClockBits> clock = FindClockBits(bits);
    if (!clock) return;
    if (current && ((*current ^ wanted) & clock->mask) == 0) return;
    const std::uint8_t code = CkselCode(*clock, wanted);
    // The tables hold four-bit codes only.
    for (const LockoutRule& rule : kLockoutRules) {
        if (clock->count != 4) break;
        if (rule.trigger != Trigger::ClockSource || !RowHoldsFor(rule, deviceName)) continue;
        if (code < rule.ckselFirst || code > rule.ckselLast) continue;
        if (!rule.reason.empty()) dangers.push_back({CkselText(*clock, code), rule.reason, rule.reasonChinese, false});
        return;
    }
    // A device without a table: nothing says the new source is on the board.
    dangers.push_back({CkselText(*clock, code), kUnknownClock, kUnknownClockZh, false});
}

struct BitChange {
    bool known;  // false when nothing was read: every dangerous state then counts
    bool was;
    bool will;
};

bool BitRuleFires(const LockoutRule& rule, bool readable, const BitChange& bit) {
    switch (rule.trigger) {
        case Trigger::Unprogrammed: return !bit.will && (!bit.known || bit.was);
        case Trigger::Programmed: return bit.will && (!bit.known || !bit.was);
        case Trigger::LockUnreadable: return !readable && bit.will;
        case Trigger::ClockSource: return false;
    }
    return false;
}

}  // namespace

std::vector<LockoutDanger> FindLockoutDangers(const GuardedDevice& device, std::optional<std::uint32_t> current,
                                              std::uint32_t wanted) {
    const OptionBits bits(device.options);
    const bool readable = FamilyReadsSettings(device.fid);
    // A read from no chip proves nothing about what the chip holds.
    if (current && !ReadFromAnsweringChip(device, *current)) current.reset();
    std::vector<LockoutDanger> dangers;
    for (const LockoutRule& rule : kLockoutRules) {
        if (rule.trigger == Trigger::ClockSource || !RowHoldsFor(rule, device.name)) continue;
        const int bit = bits.Find(rule.option);
        if (bit < 0) continue;
        const BitChange change{current.has_value(), current && Programmed(*current, bit), Programmed(wanted, bit)};
        if (BitRuleFires(rule, readable, change)) {
            dangers.push_back({std::string(Trimmed(device.options[static_cast<std::size_t>(bit)].text)), rule.reason,
                               rule.reasonChinese, rule.trigger == Trigger::LockUnreadable});
        }
    }
    CheckClock(device.name, bits, current, wanted, dangers);
    return dangers;
}

std::string_view LockoutReasonOfBit(const GuardedDevice& device, std::uint32_t current, int bit) {
    if (bit < 0 || bit >= 32) return {};
    const std::vector<LockoutDanger> dangers = FindLockoutDangers(device, current, current ^ (std::uint32_t{1} << bit));
    return dangers.empty() ? std::string_view() : dangers.front().reason;
}

bool ReadFromAnsweringChip(const GuardedDevice& device, std::uint32_t value) {
    const int spien = OptionBits(device.options).Find("SPIEN");
    return spien < 0 || Programmed(value, spien);
}

bool FamilyReadsSettings(std::uint32_t fid) { return fid == 0 || (fid >= 4 && fid <= 9); }

std::uint32_t LockoutBits(const std::vector<DeviceOption>& options, const std::vector<LockoutDanger>& dangers) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < options.size() && i < 32; ++i) {
        const std::string& text = options[i].text;
        for (const LockoutDanger& danger : dangers) {
            if (danger.warnOnly) continue;
            const bool clock = danger.option.starts_with("CKSEL3..0") && text.starts_with("CKSEL");
            if (clock || danger.option == text) bits |= std::uint32_t{1} << i;
        }
    }
    return bits;
}

}  // namespace pravix
