#include "cli/image_io.h"

#include "images/image_files.h"
#include "images/intel_hex_writer.h"

namespace pravix::cli {

bool LoadInputImage(Memory memory, const std::string& path, std::uint8_t* image,
                    const std::function<void(std::string_view)>& log) {
    return LoadImageFile(memory == Memory::Flash ? ImageMemory::Flash : ImageMemory::Eeprom, path,
                         FileExtension(path), ImageSpan(image, kImageSize), log);
}

bool SaveOutputImage(const std::string& path, std::span<const std::uint8_t> data) {
    return SaveReadImage(path, data);
}

}  // namespace pravix::cli
