#include "images/intel_hex.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/message_sink.h"

namespace pravix {

namespace {

constexpr std::string_view kEndMarker = ":00000001";
constexpr std::string_view kNoEndRecord = "*.Hex文件转换失败(未找到\":00000001\"记录)!";
constexpr std::string_view kBadCharacter = "*.Hex文件转换失败(错误的字符)!";
constexpr std::string_view kBadRecord = "*.Hex文件转换失败(错误的记录)!";
constexpr std::string_view kAbove64k = "*.Hex文件转换失败(不支持大于64k)!";

constexpr std::uint8_t kDataRecord = 0;
constexpr std::uint8_t kExtendedSegmentAddress = 2;
constexpr std::uint8_t kExtendedLinearAddress = 4;
// Length, two address bytes, type, and at least one byte after them.
constexpr std::size_t kShortestRecord = 5;
constexpr std::size_t kRecordHeader = 4;

std::optional<std::uint8_t> HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

// The records' bytes back to back; record i spans [starts[i], starts[i + 1]).
struct Records {
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> starts;

    std::size_t Count() const { return starts.size(); }
    std::span<const std::uint8_t> Record(std::size_t i) const {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
        return std::span<const std::uint8_t>(bytes).subspan(starts[i], end - starts[i]);
    }
};

enum class SplitResult { Ok, BadCharacter, DigitsBeforeRecord };

SplitResult SplitIntoRecords(std::string_view text, Records& records) {
    records.bytes.reserve(text.size() / 2);
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ':') {
            records.starts.push_back(records.bytes.size());
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        // The low digit must lie in the same text: the character just past it is the
        // end marker's ':', which is no digit either.
        const std::optional<std::uint8_t> byte =
            i + 1 < text.size() ? ParseHexPair(c, text[i + 1]) : std::nullopt;
        if (!byte) return SplitResult::BadCharacter;
        if (records.starts.empty()) return SplitResult::DigitsBeforeRecord;
        records.bytes.push_back(*byte);
        i += 2;
    }
    return SplitResult::Ok;
}

// Stores one record; nullopt (after its message) when the record is refused.
std::optional<int> StoreRecord(std::span<const std::uint8_t> record, ImageSpan image) {
    if (record.size() < kShortestRecord) {
        ShowMessage(kBadRecord);
        return std::nullopt;
    }
    const std::size_t length = record[0];
    const std::size_t address = static_cast<std::size_t>(record[1]) << 8 | record[2];
    const std::uint8_t type = record[3];
    if (type == kExtendedSegmentAddress || type == kExtendedLinearAddress) {
        ShowMessage(kAbove64k);
        return std::nullopt;
    }
    if (type != kDataRecord || length > record.size() - kRecordHeader) {
        ShowMessage(kBadRecord);
        return std::nullopt;
    }
    // A record that runs past the top of the address space belongs to a file for a
    // larger memory; storing only its lower part would program a silently cut image.
    if (address + length > image.size()) {
        ShowMessage(kAbove64k);
        return std::nullopt;
    }
    const auto data = record.subspan(kRecordHeader, length);
    std::copy(data.begin(), data.end(), image.begin() + static_cast<std::ptrdiff_t>(address));
    return static_cast<int>(length);
}

}  // namespace

std::optional<std::uint8_t> ParseHexPair(char high, char low) {
    const std::optional<std::uint8_t> h = HexDigit(high);
    const std::optional<std::uint8_t> l = HexDigit(low);
    if (!h || !l) return std::nullopt;
    return static_cast<std::uint8_t>(*h << 4 | *l);
}

int ConvertIntelHex(std::string_view text, ImageSpan image) {
    text = text.substr(0, text.find('\0'));
    const std::size_t end = text.find(kEndMarker);
    if (end == std::string_view::npos) {
        ShowMessage(kNoEndRecord);
        return -1;
    }

    Records records;
    switch (SplitIntoRecords(text.substr(0, end), records)) {
        case SplitResult::Ok:
            break;
        case SplitResult::BadCharacter:
            ShowMessage(kBadCharacter);
            return -1;
        case SplitResult::DigitsBeforeRecord:
            return -1;
    }

    std::fill(image.begin(), image.end(), std::uint8_t{0xFF});
    // Duplicate records may count past what an int holds in a file of gigabytes.
    long long count = 0;
    for (std::size_t i = 0; i < records.Count(); ++i) {
        const std::optional<int> stored = StoreRecord(records.Record(i), image);
        if (!stored) return -1;
        count += *stored;
    }
    return static_cast<int>(std::min<long long>(count, INT_MAX));
}

}  // namespace pravix
