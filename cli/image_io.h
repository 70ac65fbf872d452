#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// Kept out of the engine's translation units: the engine's header and the image
// file code each declare an image size constant under the same name.
namespace pravix::cli {

enum class Memory { Flash, Eeprom };

// Loads `path` into `image` (an engine image of 65536 bytes) exactly as the window
// loads a file, by its extension; logs the file line through `log`. False, with the
// image untouched, when the file cannot be read or its Intel HEX conversion fails.
bool LoadInputImage(Memory memory, const std::string& path, std::uint8_t* image,
                    const std::function<void(std::string_view)>& log);

// Saves read bytes: Intel HEX for .hex and .eep, raw otherwise; replaces the file whole.
bool SaveOutputImage(const std::string& path, std::span<const std::uint8_t> data);

}  // namespace pravix::cli
