#include "platform/ini_profile.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/file_read.h"
#include "platform/file_replace.h"
#include "platform/text_codec.h"

namespace pravix {

namespace {

enum class Encoding { Gbk, Utf8, Utf8WithBom };

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The file's text in UTF-8, one entry per line with its line end kept, so that a
// write can put back every line it does not change exactly as it was.
struct IniFile {
    Encoding encoding = Encoding::Gbk;
    std::vector<std::string> lines;
};

bool IsAscii(std::string_view bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// GBK is what the programs write. A file that is valid UTF-8 and not plain ASCII was
// written by something else (a Linux editor); Chinese GBK text is practically never
// valid UTF-8 by accident, since its trail bytes rarely follow UTF-8's pattern.
IniFile Decode(std::string_view bytes) {
    IniFile file;
    std::string text;
    if (bytes.substr(0, kBom.size()) == kBom) {
        file.encoding = Encoding::Utf8WithBom;
        text = bytes.substr(kBom.size());
    } else if (!IsAscii(bytes) && IsValidUtf8(bytes)) {
        file.encoding = Encoding::Utf8;
        text = bytes;
    } else {
        text = GbkToUtf8(bytes);
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        file.lines.emplace_back(text.substr(start, end - start));
        start = end;
    }
    return file;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}


// "[name]" gives name; any other line gives nullopt.
std::optional<std::string_view> SectionHeader(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

struct Entry {
    std::string_view key;
    std::string_view value;
    std::size_t valueOffset = 0;  // where the value text starts in the line
};

// "key = value" gives both, trimmed; comments and lines without '=' give nullopt.
std::optional<Entry> EntryOf(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    Entry entry;
    entry.key = Trim(line.substr(0, equals));
    std::size_t valueStart = equals + 1;
    while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t')) {
        ++valueStart;
    }
    entry.valueOffset = valueStart;
    entry.value = Trim(line.substr(valueStart));
    return entry;
}

// Line index of the first entry `key` in the first section `section`, and the
// index one past that section's last entry (where a new key goes), or nullopt for
// either when absent.
struct Position {
    std::optional<std::size_t> section;  // index of the header line
    std::optional<std::size_t> key;
    std::size_t sectionEnd = 0;  // one past the last non-blank line of the section
};

Position Find(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
    Position position;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (std::optional<std::string_view> name = SectionHeader(line)) {
            if (inside) break;  // the first section of that name is the one used
            inside = EqualIgnoringAsciiCase(*name, section);
            if (inside) {
                position.section = i;
                position.sectionEnd = i + 1;
            }
            continue;
        }
        if (!inside) continue;
        if (!Trim(line).empty()) position.sectionEnd = i + 1;
        if (!position.key) {
            std::optional<Entry> entry = EntryOf(line);
            if (entry && EqualIgnoringAsciiCase(entry->key, key)) position.key = i;
        }
    }
    return position;
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::string LineEnd(const IniFile& file) {
    if (file.lines.empty()) return "\r\n";
    const std::string& first = file.lines.front();
    if (first.size() >= 2 && first.compare(first.size() - 2, 2, "\r\n") == 0) return "\r\n";
    if (!first.empty() && first.back() == '\n') return "\n";
    return "\r\n";
}

void EnsureLineEnd(std::string& line, const std::string& eol) {
    if (line.empty() || line.back() != '\n') line += eol;
}

void Put(IniFile& file, std::string_view section, std::string_view key, std::string_view value) {
    const std::string eol = LineEnd(file);
    const Position position = Find(file.lines, section, key);
    if (position.key) {
        std::string& line = file.lines[*position.key];
        const std::size_t valueOffset = EntryOf(line)->valueOffset;
        std::size_t end = line.size();
        while (end > valueOffset && (line[end - 1] == '\n' || line[end - 1] == '\r')) --end;
        line.replace(valueOffset, end - valueOffset, value);
        return;
    }
    std::string entry = std::string(key) + "=" + std::string(value) + eol;
    if (position.section) {
        EnsureLineEnd(file.lines[position.sectionEnd - 1], eol);
        file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(position.sectionEnd),
                          std::move(entry));
        return;
    }
    if (!file.lines.empty()) {
        EnsureLineEnd(file.lines.back(), eol);
        if (!Trim(file.lines.back()).empty()) file.lines.push_back(eol);
    }
    file.lines.push_back("[" + std::string(section) + "]" + eol);
    file.lines.push_back(std::move(entry));
}

std::optional<std::string> Encode(const IniFile& file) {
    std::string text;
    for (const std::string& line : file.lines) text += line;
    switch (file.encoding) {
        case Encoding::Gbk:
            return Utf8ToGbk(text);
        case Encoding::Utf8:
            return text;
        case Encoding::Utf8WithBom:
            return std::string(kBom) + text;
    }
    return std::nullopt;
}

ReplaceError RefusalOf(const ReadError& error) {
    switch (error.fault) {
        case ReadFault::Folder:
            return {ReplaceFault::Folder, error.errnoValue};
        case ReadFault::NotRegular:
            return {ReplaceFault::NotRegular, error.errnoValue};
        default:
            return {ReplaceFault::Failed, error.errnoValue};
    }
}

}  // namespace

ProfileFile::ProfileFile(const std::string& path) {
    if (std::optional<std::string> bytes = ReadWholeFile(path, kIniFileLimit)) {
        lines_ = std::move(Decode(*bytes).lines);
    }
}

ProfileFile ProfileFile::FromBytes(std::string_view bytes) {
    ProfileFile file;
    file.lines_ = std::move(Decode(bytes).lines);
    return file;
}

std::optional<std::string_view> ProfileFile::Lookup(std::string_view section, std::string_view key) const {
    const Position position = Find(lines_, section, key);
    if (!position.key) return std::nullopt;
    return Unquote(EntryOf(lines_[*position.key])->value);
}

bool ProfileFile::HasKey(std::string_view section, std::string_view key) const {
    return Lookup(section, key).has_value();
}

std::string ProfileFile::GetString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
    return std::string(Lookup(section, key).value_or(defaultValue));
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
    return GetCheckedInt(section, key, defaultValue, IniRange{}, nullptr);
}

int ProfileFile::GetCheckedInt(std::string_view section, std::string_view key, int defaultValue,
                               IniRange range, std::vector<IniBadNumber>* bad) const {
    const std::optional<std::string_view> value = Lookup(section, key);
    // An empty value counts as missing: a key emptied by hand keeps the program's
    // default instead of becoming 0.
    if (!value || Trim(*value).empty()) return defaultValue;
    const std::optional<int> number = ParseIniInt(*value);
    if (number && *number >= range.min && *number <= range.max) return *number;
    if (bad != nullptr) {
        bad->push_back({std::string(section), std::string(key), std::string(*value), range.min, range.max,
                        defaultValue});
    }
    return defaultValue;
}

std::optional<int> ParseIniInt(std::string_view text) {
    text = Trim(text);
    // from_chars takes a minus sign but not a plus sign, which must not let a second
    // sign in.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, fault] = std::from_chars(text.data(), end, value);
    if (fault != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::string GetProfileString(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view defaultValue) {
    return ProfileFile(path).GetString(section, key, defaultValue);
}

int GetProfileInt(const std::string& path, std::string_view section, std::string_view key,
                  int defaultValue) {
    return ProfileFile(path).GetInt(section, key, defaultValue);
}

ReadError CheckProfileFile(const std::string& path) {
    ReadError error;
    ReadWholeFile(path, kIniFileLimit, &error);
    return error;
}

namespace {

// Tab, line ends, form feed and the end-of-file mark old editors append are text.
bool IsControlByte(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A;
}

bool IsWholeLine(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed == "\x1A" || trimmed.front() == ';' || trimmed.front() == '#') return true;
    if (trimmed.front() == '[') return trimmed.find(']') != std::string_view::npos;
    return trimmed.find('=') != std::string_view::npos;
}

}  // namespace

IniTextError CheckIniText(std::string_view bytes, bool wholeLines) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return {IniTextFault::Utf16, 1};
    if (bytes.starts_with(kBom)) bytes.remove_prefix(kBom.size());
    int lineNumber = 1;
    for (std::size_t start = 0; start < bytes.size(); ++lineNumber) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        for (const char c : line) {
            if (c == '\0') return {IniTextFault::NulByte, lineNumber};
            if (IsControlByte(static_cast<unsigned char>(c))) return {IniTextFault::ControlByte, lineNumber};
        }
        // No byte of a GBK character is '=', and none begins with ';', '#' or '[', so
        // the bytes can be looked at as they are.
        if (wholeLines && !IsWholeLine(line)) return {IniTextFault::BadLine, lineNumber};
        start = end + 1;
    }
    return {};
}

IniTextError CheckProfileText(const std::string& path, bool wholeLines) {
    const std::optional<std::string> bytes = ReadWholeFile(path, kIniFileLimit);
    if (!bytes) return {};
    return CheckIniText(*bytes, wholeLines);
}

bool WriteProfileString(const std::string& path, std::string_view section,
                        std::string_view key, std::string_view value) {
    const ProfileEntry entry{section, key, value};
    return WriteProfileStrings(path, std::span<const ProfileEntry>(&entry, 1));
}

bool WriteProfileStrings(const std::string& path, std::span<const ProfileEntry> entries,
                         ReplaceError* error) {
    IniFile file;
    ReadError readError;
    if (std::optional<std::string> bytes = ReadWholeFile(path, kIniFileLimit, &readError)) {
        file = Decode(*bytes);
    } else if (readError.fault != ReadFault::Missing) {
        // There is something, but not a file we can read: never overwrite it.
        if (error != nullptr) *error = RefusalOf(readError);
        return false;
    }
    bool allPut = true;
    bool anyPut = false;
    for (const ProfileEntry& entry : entries) {
        // One value that a GBK file cannot hold (a path with an emoji, say) must not
        // keep the others from being saved.
        if (file.encoding == Encoding::Gbk && !Utf8ToGbk(entry.value)) {
            allPut = false;
            continue;
        }
        Put(file, entry.section, entry.key, entry.value);
        anyPut = true;
    }
    if (!anyPut) return allPut && entries.empty();
    std::optional<std::string> bytes = Encode(file);
    if (!bytes) return false;
    return ReplaceFileContents(path, *bytes, error) && allPut;
}

}  // namespace pravix
