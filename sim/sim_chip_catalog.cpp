
#include "platform/text_codec.h"
#include "sim/sim_chip.h"

namespace pravix::sim {

namespace {

// AT89S51/52 tSWC = 64 tCLCL + 400 us, for the 12 MHz crystal of a typical target board.
constexpr std::int32_t kMcu51ByteWriteUs = 406;
// AT89S51/52 tERASE.
constexpr std::int32_t kMcu51EraseUs = 500'000;
// AT89S53/8252: the self-timed byte write "typically takes less than 2.5 ms at 5 V"; we
// take the bound.
constexpr std::int32_t kMcu51ShortWriteUs = 2'500;
// AT89S53/8252 serial tables give no erase figure; the erase is self-timed like a
// write and the parallel erase pulse is of this order.
constexpr std::int32_t kMcu51ShortEraseUs = 16'000;
// AT90S: tWD_PROG and tWD_ERASE, taken from the slowest (lowest supply voltage) row of
// the datasheets' tables, so an algorithm that copes here copes at every voltage.
constexpr std::int32_t kAvrByteWriteUs = 9'000;
constexpr std::int32_t kAvrByteEraseUs = 18'000;
// ATmega: tWD_FLASH, tWD_EEPROM, tWD_ERASE, tWD_FUSE.
constexpr std::int32_t kMegaFlashUs = 4'500;
constexpr std::int32_t kMegaEepromUs = 9'000;
constexpr std::int32_t kMegaEeprom48Us = 3'600;  // ATmega48/88/168/328 and their P parts
constexpr std::int32_t kMegaEraseUs = 9'000;
constexpr std::int32_t kMegaFuseUs = 4'500;
constexpr std::int32_t kTinyEepromUs = 4'000;  // the ATtiny parts here

ChipSpec Mcu51(std::string_view name, std::int32_t flash, std::uint8_t id) {
    return {name, ChipKind::Mcu51, flash, 0, 0, true, {0x1E, id, 0x06},
            kMcu51ByteWriteUs, 0, kMcu51EraseUs, kMcu51ByteWriteUs,
            0xFF, 0xFF, 0xFF, 0, false, 0, 0};
}

ChipSpec Mcu51Short(std::string_view name, ChipKind kind, std::int32_t flash, std::int32_t eeprom) {
    return {name, kind, flash, eeprom, 0, false, {0xFF, 0xFF, 0xFF},
            kMcu51ShortWriteUs, kMcu51ShortWriteUs, kMcu51ShortEraseUs, kMcu51ShortWriteUs,
            0xFF, 0xFF, 0xFF, 0, false, 0, 0};
}

ChipSpec AvrByte(std::string_view name, std::int32_t flash, std::int32_t eeprom,
                 std::uint8_t id1, std::uint8_t id2) {
    return {name, ChipKind::AvrByte, flash, eeprom, 0, true, {0x1E, id1, id2},
            kAvrByteWriteUs, kAvrByteWriteUs, kAvrByteEraseUs, kAvrByteWriteUs,
            0xFF, 0xFF, 0xFF, 0, false, 0, 0};
}

struct MegaFigures {
    std::int32_t eepromUs;
    std::uint8_t low, high, extended, extendedBits;
    bool pollReady;
    std::int32_t eepromPage, calibration;
    std::uint8_t resetPinFuses;
    std::uint16_t internalClocks;
    std::uint8_t eesave = ChipSpec{}.eesaveFuse;  // where fuse high keeps EESAVE
};

ChipSpec Mega(std::string_view name, std::int32_t flash, std::int32_t eeprom, std::int32_t pageWords,
              std::uint8_t id1, std::uint8_t id2, const MegaFigures& f) {
    return {name, ChipKind::AvrPage, flash, eeprom, pageWords, true, {0x1E, id1, id2},
            kMegaFlashUs, f.eepromUs, kMegaEraseUs, kMegaFuseUs,
            f.low, f.high, f.extended, f.extendedBits, f.pollReady, f.eepromPage, f.calibration,
            f.resetPinFuses, f.internalClocks, f.eesave};
}

// Fuse-high bits that take the reset pin: RSTDISBL (bit 7), DWEN (bit 6). On the
// ATmega8515/8535 bit 7 is the compatibility mode, and the JTAG parts have neither.
constexpr std::uint8_t kRstdisbl = 0x80;
constexpr std::uint8_t kRstdisblDwen = 0xC0;
// The ATtiny4313 turns its fuse high around: DWEN is bit 7, EESAVE bit 6, RSTDISBL bit 0.
constexpr std::uint8_t kTiny4313ResetPin = 0x81;
constexpr std::uint8_t kTiny4313Eesave = 0x40;
// CKSEL3..0 codes of the internal oscillators, from the datasheets' clock tables.
constexpr std::uint16_t kMega8Clocks = 0x001E;   // calibrated RC, 1 to 8 MHz
constexpr std::uint16_t kMega48Clocks = 0x000C;  // calibrated RC, 128 kHz oscillator
constexpr std::uint16_t kMega162Clocks = 0x0004;
constexpr std::uint16_t kTiny44Clocks = 0x0014;  // calibrated RC, 128 kHz oscillator
constexpr std::uint16_t kTiny45Clocks = 0x001E;  // PLL, calibrated RC, 6.4 MHz mode, 128 kHz
constexpr std::uint16_t kTiny4313Clocks = 0x0054;  // calibrated RC at 4 and 8 MHz, 128 kHz
constexpr std::uint16_t kTiny87Clocks = 0x000C;  // calibrated RC, 128 kHz watchdog oscillator

// The bits of the extended fuse byte: SELFPRGEN (bit 0); BOOTRST, BOOTSZ0, BOOTSZ1
// (bits 0-2) on the parts whose high byte holds the brown-out level; BODLEVEL0-2
// (bits 0-2). The sources disagree on where the ATmega162 keeps its extended bits,
// so its model takes every bit.
constexpr std::uint8_t kSelfprgen = 0x01;
constexpr std::uint8_t kBootFuses = 0x07;
constexpr std::uint8_t kBodlevel = 0x07;
constexpr std::uint8_t kEveryExtendedBit = 0xFF;

// ATmega8 generation: no RDY/BSY poll, four calibration bytes, no extended fuse.
constexpr MegaFigures kMega8{kMegaEepromUs, 0xE1, 0xD9, 0xFF, 0, false, 0, 4, kRstdisbl, kMega8Clocks};
constexpr MegaFigures kMega8515{kMegaEepromUs, 0xE1, 0xD9, 0xFF, 0, false, 0, 4, 0, kMega8Clocks};
constexpr MegaFigures kMega16Gen{kMegaEepromUs, 0xE1, 0x99, 0xFF, 0, true, 0, 4, 0, kMega8Clocks};
constexpr MegaFigures kMega162{kMegaEepromUs, 0x62, 0x99, 0xFF, kEveryExtendedBit, true, 0, 1, 0, kMega162Clocks};
constexpr MegaFigures kMega48{kMegaEeprom48Us, 0x62, 0xDF, 0xFF, kSelfprgen, true, 4, 1, kRstdisblDwen, kMega48Clocks};
constexpr MegaFigures kMega168{kMegaEeprom48Us, 0x62, 0xDF, 0xF9, kBootFuses, true, 4, 1, kRstdisblDwen, kMega48Clocks};
constexpr MegaFigures kMega164{kMegaEepromUs, 0x62, 0x99, 0xFF, kBodlevel, true, 4, 1, 0, kMega48Clocks};
constexpr MegaFigures kTiny44{kTinyEepromUs, 0x62, 0xDF, 0xFF, kSelfprgen, true, 4, 1, kRstdisblDwen, kTiny44Clocks};
constexpr MegaFigures kTiny45{kTinyEepromUs, 0x62, 0xDF, 0xFF, kSelfprgen, true, 4, 1, kRstdisblDwen, kTiny45Clocks};
constexpr MegaFigures kTiny87{kTinyEepromUs, 0x62, 0xDF, 0xFF, kSelfprgen, true, 4, 1, kRstdisblDwen, kTiny87Clocks};
constexpr MegaFigures kTiny4313{kTinyEepromUs, 0x64, 0xDF, 0xFF, kSelfprgen, true, 4, 2, kTiny4313ResetPin,
                                 kTiny4313Clocks, kTiny4313Eesave};
constexpr MegaFigures kMega328P{kMegaEeprom48Us, 0x62, 0xD9, 0xFF, kBodlevel, true, 4, 1, kRstdisblDwen, kMega48Clocks};

std::vector<ChipSpec> BuildCatalog() {
    return {
        Mcu51("AT89S51", 4096, 0x51),
        Mcu51("AT89S52", 8192, 0x52),
        Mcu51Short("AT89S53", ChipKind::Mcu51Short, 12288, 0),
        Mcu51Short("AT89S8252", ChipKind::Mcu51Eeprom, 8192, 2048),
        AvrByte("AT90S1200", 1024, 64, 0x90, 0x01),
        AvrByte("AT90S2313", 2048, 128, 0x91, 0x01),
        AvrByte("AT90S4433", 4096, 256, 0x92, 0x03),
        AvrByte("AT90S8515", 8192, 512, 0x93, 0x01),
        AvrByte("AT90S8535", 8192, 512, 0x93, 0x03),
        Mega("ATmega8", 8192, 512, 32, 0x93, 0x07, kMega8),
        Mega("ATmega8515", 8192, 512, 32, 0x93, 0x06, kMega8515),
        Mega("ATmega8535", 8192, 512, 32, 0x93, 0x08, kMega8515),
        Mega("ATmega48", 4096, 256, 32, 0x92, 0x05, kMega48),
        Mega("ATmega48P", 4096, 256, 32, 0x92, 0x0A, kMega48),
        Mega("ATmega88", 8192, 512, 32, 0x93, 0x0A, kMega168),
        Mega("ATmega88P", 8192, 512, 32, 0x93, 0x0F, kMega168),
        Mega("ATtiny44", 4096, 256, 32, 0x92, 0x07, kTiny44),
        Mega("ATtiny84", 8192, 512, 32, 0x93, 0x0C, kTiny44),
        Mega("ATtiny45", 4096, 256, 32, 0x92, 0x06, kTiny45),
        Mega("ATtiny85", 8192, 512, 32, 0x93, 0x0B, kTiny45),
        Mega("ATmega16", 16384, 512, 64, 0x94, 0x03, kMega16Gen),
        Mega("ATmega32", 32768, 1024, 64, 0x95, 0x02, kMega16Gen),
        Mega("ATmega162", 16384, 512, 64, 0x94, 0x04, kMega162),
        Mega("ATmega168", 16384, 512, 64, 0x94, 0x06, kMega168),
        Mega("ATmega168P", 16384, 512, 64, 0x94, 0x0B, kMega168),
        Mega("ATmega328P", 32768, 1024, 64, 0x95, 0x0F, kMega328P),
        Mega("ATmega328", 32768, 1024, 64, 0x95, 0x14, kMega328P),
        Mega("ATmega164P", 16384, 512, 64, 0x94, 0x0A, kMega164),
        Mega("ATmega324P", 32768, 1024, 64, 0x95, 0x08, kMega164),
        Mega("ATmega324PA", 32768, 1024, 64, 0x95, 0x11, kMega164),
        Mega("ATmega164A", 16384, 512, 64, 0x94, 0x0F, kMega164),
        Mega("ATmega324A", 32768, 1024, 64, 0x95, 0x15, kMega164),
        Mega("ATtiny4313", 4096, 256, 32, 0x92, 0x0D, kTiny4313),
        Mega("ATtiny87", 8192, 512, 64, 0x93, 0x87, kTiny87),
        Mega("ATtiny167", 16384, 512, 64, 0x94, 0x87, kTiny87),
    };
}

}  // namespace

const std::vector<ChipSpec>& ChipCatalog() {
    static const std::vector<ChipSpec> catalog = BuildCatalog();
    return catalog;
}

const ChipSpec* FindChipSpec(std::string_view name) {
    for (const ChipSpec& spec : ChipCatalog()) {
        if (EqualIgnoringAsciiCase(spec.name, name)) return &spec;
    }
    return nullptr;
}

}  // namespace pravix::sim
