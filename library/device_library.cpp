#include "library/device_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/file_replace.h"
#include "platform/message_sink.h"

namespace pravix {

namespace {

constexpr std::int32_t kFileVersion = 2;
constexpr std::size_t kFileHeaderSize = 8;
constexpr std::size_t kRecordHeaderSize = 32;

constexpr std::string_view kOpenFailed = "打开文件发生错误!";
constexpr std::string_view kWrongVersion = "不支持该版本的文件!";
constexpr std::string_view kDamaged = "器件库文件已损坏,未加载任何器件!";
constexpr std::string_view kSaveFailed = "保存文件发生错误!";

std::uint32_t ReadWord(const std::vector<std::uint8_t>& data, std::size_t offset) {
    return static_cast<std::uint32_t>(data[offset]) |
           static_cast<std::uint32_t>(data[offset + 1]) << 8 |
           static_cast<std::uint32_t>(data[offset + 2]) << 16 |
           static_cast<std::uint32_t>(data[offset + 3]) << 24;
}

std::int32_t ReadInt(const std::vector<std::uint8_t>& data, std::size_t offset) {
    return static_cast<std::int32_t>(ReadWord(data, offset));
}

void AppendWord(std::string& out, std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((word >> shift) & 0xFF));
    }
}

void AppendInt(std::string& out, std::int32_t value) {
    AppendWord(out, static_cast<std::uint32_t>(value));
}

enum class ReadResult { Ok, OpenFailed, OutOfMemory };

// Reads to the end rather than trusting the size the file system reports, which is
// 0 for some special files and may change while we read.
ReadResult ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ReadResult::OpenFailed;
    ReadResult result = ReadResult::Ok;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return ReadResult::OpenFailed;
    }
    try {
        if (S_ISREG(info.st_mode) && info.st_size > 0) {
            data.reserve(static_cast<std::size_t>(info.st_size));
        }
        std::uint8_t chunk[65536];
        for (;;) {
            const ssize_t got = ::read(fd, chunk, sizeof chunk);
            if (got == 0) break;
            if (got < 0) {
                if (errno == EINTR) continue;
                result = ReadResult::OpenFailed;
                break;
            }
            data.insert(data.end(), chunk, chunk + got);
        }
    } catch (const std::bad_alloc&) {
        result = ReadResult::OutOfMemory;
    }
    ::close(fd);
    return result;
}

// The bytes of one string field: up to its first 0x00, which must lie inside the
// field; `size` is the field's length including that 0x00.
std::optional<std::string> TakeString(const std::vector<std::uint8_t>& data, std::size_t offset,
                                      std::int32_t size) {
    if (size < 1 || offset > data.size() || static_cast<std::size_t>(size) > data.size() - offset) {
        return std::nullopt;
    }
    const auto* begin = data.data() + offset;
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(begin, 0, static_cast<std::size_t>(size)));
    if (end == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
}

// Parses every record the header announces, checking each size against the end of
// the data first: the format carries no checks of its own, and a half-read library
// is worse than none, so one bad record refuses the whole file.
bool ParseRecords(const std::vector<std::uint8_t>& data,
                  std::vector<std::unique_ptr<DeviceRecord>>& records) {
    const std::int32_t count = ReadInt(data, 4);
    std::size_t offset = kFileHeaderSize;
    for (std::int32_t i = 0; i < count; ++i) {
        if (data.size() - offset < kRecordHeaderSize) return false;
        const std::int32_t nameSize = ReadInt(data, offset + 20);
        const std::int32_t optionsSize = ReadInt(data, offset + 24);
        const std::int32_t signatureSize = ReadInt(data, offset + 28);

        auto record = std::make_unique<DeviceRecord>();
        record->fid = ReadWord(data, offset + 4);
        record->flashSize = ReadInt(data, offset + 8);
        record->eepromSize = ReadInt(data, offset + 12);
        const std::uint32_t voltageBits = ReadWord(data, offset + 16);
        std::memcpy(&record->voltage, &voltageBits, sizeof voltageBits);

        // Each field is checked to fit inside the data before the next offset is
        // formed, so the offsets never overflow.
        std::size_t field = offset + kRecordHeaderSize;
        std::optional<std::string> name = TakeString(data, field, nameSize);
        if (!name) return false;
        field += static_cast<std::size_t>(nameSize);
        std::optional<std::string> options = TakeString(data, field, optionsSize);
        if (!options) return false;
        field += static_cast<std::size_t>(optionsSize);
        std::optional<std::string> signature = TakeString(data, field, signatureSize);
        if (!signature) return false;
        field += static_cast<std::size_t>(signatureSize);

        record->name = std::move(*name);
        record->options = std::move(*options);
        record->signature = std::move(*signature);
        records.push_back(std::move(record));
        offset = field;
    }
    return true;
}

std::string Serialize(const std::vector<std::unique_ptr<DeviceRecord>>& records) {
    std::string out;
    AppendInt(out, kFileVersion);
    AppendInt(out, static_cast<std::int32_t>(records.size()));
    for (const auto& record : records) {
        const auto nameSize = static_cast<std::int32_t>(record->name.size() + 1);
        const auto optionsSize = static_cast<std::int32_t>(record->options.size() + 1);
        const auto signatureSize = static_cast<std::int32_t>(record->signature.size() + 1);
        std::uint32_t voltageBits = 0;
        std::memcpy(&voltageBits, &record->voltage, sizeof voltageBits);

        AppendInt(out, static_cast<std::int32_t>(kRecordHeaderSize) + nameSize + optionsSize + signatureSize);
        AppendWord(out, record->fid);
        AppendInt(out, record->flashSize);
        AppendInt(out, record->eepromSize);
        AppendWord(out, voltageBits);
        AppendInt(out, nameSize);
        AppendInt(out, optionsSize);
        AppendInt(out, signatureSize);
        for (const std::string* text : {&record->name, &record->options, &record->signature}) {
            out.append(*text);
            out.push_back('\0');
        }
    }
    return out;
}


}  // namespace

void DeviceLibrary::Add(std::unique_ptr<DeviceRecord> record) {
    records_.push_back(std::move(record));
}

void DeviceLibrary::RemoveAt(int index) {
    records_.erase(records_.begin() + index);
}

std::unique_ptr<DeviceRecord> DeviceLibrary::SetAt(int index, std::unique_ptr<DeviceRecord> record) {
    return std::exchange(records_[static_cast<std::size_t>(index)], std::move(record));
}

void DeviceLibrary::RemoveAll() {
    records_.clear();
}

bool DeviceLibrary::Load(const std::string& path) {
    std::vector<std::uint8_t> data;
    switch (ReadWholeFile(path, data)) {
    case ReadResult::OpenFailed:
        ShowMessage(kOpenFailed);
        return false;
    case ReadResult::OutOfMemory:
        return false;
    case ReadResult::Ok:
        break;
    }
    if (data.size() >= 4 && ReadInt(data, 0) != kFileVersion) {
        ShowMessage(kWrongVersion);
        return false;
    }
    std::vector<std::unique_ptr<DeviceRecord>> loaded;
    bool parsed = false;
    try {
        parsed = data.size() >= kFileHeaderSize && ParseRecords(data, loaded);
        if (parsed) records_.reserve(records_.size() + loaded.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!parsed) {
        ShowMessage(kDamaged);
        return false;
    }
    for (auto& record : loaded) records_.push_back(std::move(record));
    return true;
}

bool DeviceLibrary::Save(const std::string& path) const {
    if (!ReplaceFileContents(path, Serialize(records_))) {
        ShowMessage(kSaveFailed);
        return false;
    }
    return true;
}

}  // namespace pravix
