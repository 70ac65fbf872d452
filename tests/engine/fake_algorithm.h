#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "algorithms/device_algorithm.h"
#include "images/intel_hex.h"

namespace pravix::test {

// A device family whose chip is a pair of arrays, and which writes down every call
// the engine makes. It shows what the engine asks of an algorithm without the bit
// traffic of a real one.
class FakeAlgorithm final : public DeviceAlgorithm {
public:
    FakeAlgorithm(std::uint8_t family, std::int32_t step, std::int32_t signatureBytes)
        : flash(kImageSize, 0xFF), eeprom(kImageSize, 0xFF) {
        familyId = family;
        flashStep = step;
        signatureLength = signatureBytes;
    }

    void EnterProgramming() override { calls.push_back("enter"); }
    void LeaveProgramming() override { calls.push_back("leave"); }
    void ReadSignature(std::uint8_t* out) override {
        calls.push_back("signature");
        for (std::size_t i = 0; i < signature.size(); ++i) out[i] = signature[i];
    }
    bool EraseChip() override {
        calls.push_back("erase");
        return true;
    }
    bool EraseEeprom() override {
        calls.push_back("erase eeprom");
        return true;
    }
    bool WriteFlashByte(const std::uint8_t* data, std::int32_t address) override {
        calls.push_back("write flash " + std::to_string(address));
        if (throwOnFlashWrite) throw std::runtime_error("cable gone");
        if (flashWriteFailures > 0) {
            --flashWriteFailures;
            return false;
        }
        for (std::int32_t i = 0; i < flashStep; ++i) flash[address + i] = data[i];
        return true;
    }
    std::uint8_t ReadFlashByte(std::int32_t address) override {
        ++flashReads;
        return flash[address];
    }
    bool WriteEepromByte(const std::uint8_t* data, std::int32_t address) override {
        calls.push_back("write eeprom " + std::to_string(address));
        if (address == failingEepromAddress) return false;
        eeprom[address] = *data;
        return true;
    }
    std::uint8_t ReadEepromByte(std::int32_t address) override {
        ++eepromReads;
        return eeprom[address];
    }
    bool WriteSettings(std::uint32_t value) override {
        calls.push_back("write settings " + std::to_string(value));
        settings = (value & ~keptSettings) | (settings & keptSettings);
        return true;
    }
    bool WriteSettingsInSession(std::uint32_t value, std::uint32_t) override {
        if (!writesInSession) return false;
        calls.push_back("write settings in session " + std::to_string(value));
        settings = (value & ~keptSettings) | (settings & keptSettings);
        return true;
    }
    bool ReadSettings(std::uint32_t& value) override {
        calls.push_back("read settings");
        if (!settingsReadable) return false;
        value = settings;
        return true;
    }

    std::vector<std::string> calls;
    std::vector<std::uint8_t> flash;
    std::vector<std::uint8_t> eeprom;
    std::vector<std::uint8_t> signature{0x1E, 0x93, 0x07};
    int flashWriteFailures = 0;
    bool throwOnFlashWrite = false;
    std::int32_t failingEepromAddress = -1;
    bool settingsReadable = true;
    std::uint32_t settings = 0;
    // Bits a settings write leaves as they are, as a chip keeps a bit it refuses.
    std::uint32_t keptSettings = 0;
    // Takes a settings write that could lock the chip out in one session.
    bool writesInSession = false;
    int flashReads = 0;
    int eepromReads = 0;
};

}  // namespace pravix::test
