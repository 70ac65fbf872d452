#include "images/image_files.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/file_replace.h"
#include "platform/message_sink.h"

namespace pravix {

namespace {

struct MemoryTexts {
    std::string_view noFile;
    std::string_view openFailed;
    std::string_view loaded;
};

constexpr MemoryTexts kFlashTexts{"请先打开FLASH ROM文件.", "打开FLASH ROM文件失败.",
                                  "读入FLASH ROM文件:"};
constexpr MemoryTexts kEepromTexts{"请先打开EEPROM文件.", "打开EEPROM文件失败.",
                                   "读入EEPROM文件:"};

const MemoryTexts& TextsOf(ImageMemory memory) {
    return memory == ImageMemory::Flash ? kFlashTexts : kEepromTexts;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool IsIntelHex(std::string_view extension) {
    const std::string upper = ToUpperAscii(extension);
    return upper == "HEX" || upper == "EEP";
}

// The whole file as text; false on a read error or when memory runs out.
bool ReadWholeFile(std::FILE* f, std::string& text) {
    try {
        char chunk[65536];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return std::ferror(f) == 0;
}

// The converted image, or -1 (the converter has shown why).
int ConvertHexFile(std::FILE* f, std::vector<std::uint8_t>& scratch, DefinedBytes& defined, bool& readOk) {
    std::string text;
    readOk = ReadWholeFile(f, text);
    if (!readOk) return -1;
    return ConvertIntelHex(text, ImageSpan(scratch.data(), kImageSize), &defined);
}

// At most one image's bytes from the start of the file; the rest of the file is
// beyond the address space.
int ReadBinaryFile(std::FILE* f, std::vector<std::uint8_t>& scratch, DefinedBytes& defined, bool& readOk) {
    std::size_t total = 0;
    while (total < kImageSize) {
        const std::size_t got = std::fread(scratch.data() + total, 1, kImageSize - total, f);
        if (got == 0) break;
        total += got;
    }
    readOk = std::ferror(f) == 0;
    defined.assign(kImageSize, false);
    std::fill_n(defined.begin(), total, true);
    return static_cast<int>(total);
}

void LogLoaded(const LogSink& log, const MemoryTexts& texts, const std::string& path,
               int count) {
    if (!log) return;
    std::string line(texts.loaded);
    line += path;
    line += "(" + std::to_string(count) + "字节).\r\n";
    log(line);
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::span<const std::uint8_t> bytes) {
    return ReplaceFileContents(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string FileExtension(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string ToUpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

bool LoadImageFile(ImageMemory memory, const std::string& path, std::string_view extension,
                   ImageSpan image, const LogSink& log, DefinedBytes* defined) {
    const MemoryTexts& texts = TextsOf(memory);
    if (path.empty()) {
        ShowMessage(texts.noFile);
        return false;
    }
    File file(std::fopen(path.c_str(), "rb"));
    std::vector<std::uint8_t> scratch;
    if (file) {
        try {
            scratch.assign(kImageSize, 0xFF);
        } catch (const std::bad_alloc&) {
            file.reset();
        }
    }
    if (!file) {
        ShowMessage(texts.openFailed);
        return false;
    }

    // Convert into a scratch image: a file that fails half-way must not leave a
    // half-replaced image behind for the next job to program.
    bool readOk = false;
    DefinedBytes fileDefines;
    const int count = IsIntelHex(extension) ? ConvertHexFile(file.get(), scratch, fileDefines, readOk)
                                            : ReadBinaryFile(file.get(), scratch, fileDefines, readOk);
    file.reset();
    if (!readOk) {
        ShowMessage(texts.openFailed);
        return false;
    }
    LogLoaded(log, texts, path, count);
    if (count < 0) return false;
    std::copy(scratch.begin(), scratch.end(), image.begin());
    if (defined != nullptr) *defined = std::move(fileDefines);
    return true;
}

std::size_t SavedLength(std::span<const std::uint8_t> data) {
    const auto last = std::find_if(data.rbegin(), data.rend(),
                                   [](std::uint8_t b) { return b != 0xFF; });
    return static_cast<std::size_t>(data.rend() - last);
}

bool SaveImageData(const std::string& path, std::span<const std::uint8_t> data) {
    return ReplaceFileContents(path, data.first(SavedLength(data)));
}

}  // namespace pravix
