#include "programmer_ui/image_io.h"

#include <span>

#include "images/image_files.h"

namespace pravix {

bool LoadImageInto(bool flash, const std::string& path, std::string_view extensionUpper,
                   std::uint8_t* image, LogPiece log, void* context) {
    return LoadImageFile(flash ? ImageMemory::Flash : ImageMemory::Eeprom, path, extensionUpper,
                         ImageSpan(image, kImageSize),
                         [log, context](std::string_view text) { log(context, text); });
}

bool SaveViewBytes(const std::string& path, const QByteArray& data) {
    return SaveImageData(path, std::span(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                         static_cast<std::size_t>(data.size())));
}

std::string ExtensionUpper(std::string_view extension) { return ToUpperAscii(extension); }

}  // namespace pravix
