#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QByteArray>

namespace pravix {

// The window's doors to the image files. Kept apart from the engine's header, which
// declares its own image size constant under the same name as the file code does.

using LogPiece = void (*)(void* context, std::string_view utf8);

// Loads the file of one memory into `image` (an engine image of the full 64 KiB);
// false, image untouched, when there is no file, it cannot be read or its conversion
// fails.
bool LoadImageInto(bool flash, const std::string& path, std::string_view extensionUpper,
                   std::uint8_t* image, LogPiece log, void* context);

// Saves a view's bytes without their erased tail.
bool SaveViewBytes(const std::string& path, const QByteArray& data);

std::string ExtensionUpper(std::string_view extension);

}  // namespace pravix
