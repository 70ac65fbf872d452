#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "algorithms/avr_algorithms.h"
#include "algorithms/mcu51_algorithms.h"
#include "spi_trace.h"

namespace pravix {
namespace {

using test::Trace;
using test::TracedLine;

struct BulkCase {
    const char* name;
    int familyId;
    int frameLength;
    bool eeprom;
};

constexpr BulkCase kBulkCases[] = {
    {"AT89S52 Flash", 0, 4, false},   {"AT89S53 Flash", 1, 3, false},
    {"AT89S8252 EEPROM", 2, 3, true}, {"AT90S Flash", 3, 4, false},
    {"ATmega Flash", 4, 4, false},    {"ATmega EEPROM", 5, 4, true},
};

// A chip that answers each read with a byte made of the frame's last two bytes
// before the answer (the address, in every family's read frame).
std::uint8_t AddressEcho(const std::vector<std::uint8_t>& head) {
    return static_cast<std::uint8_t>(head[head.size() - 2] * 7 + head.back());
}

// On a parallel port a read of many bytes is the single reads, frame for frame:
// nothing about the port's timing or the frames' don't-care bytes may change.
TEST(BulkReads, SendOnAParallelPortWhatTheSingleReadsSend) {
    for (const BulkCase& c : kBulkCases) {
        SCOPED_TRACE(c.name);
        const auto read = [&c](DeviceAlgorithm& algorithm, std::int32_t address) {
            return c.eeprom ? algorithm.ReadEepromByte(address) : algorithm.ReadFlashByte(address);
        };
        TracedLine singles(c.frameLength);
        TracedLine bulk(c.frameLength);
        singles.Answer(AddressEcho);
        bulk.Answer(AddressEcho);
        auto one = std::move(CreateAlgorithms()[static_cast<std::size_t>(c.familyId)]);
        auto many = std::move(CreateAlgorithms()[static_cast<std::size_t>(c.familyId)]);
        one->Attach(&singles.line);
        many->Attach(&bulk.line);
        std::array<std::uint8_t, 5> expected{};
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = read(*one, 0x1FE + static_cast<std::int32_t>(i));
        std::array<std::uint8_t, 5> got{};
        if (c.eeprom) {
            many->ReadEepromBytes(0x1FE, got);
        } else {
            many->ReadFlashBytes(0x1FE, got);
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(bulk.Take(), singles.Take());
    }
}

}  // namespace
}  // namespace pravix
