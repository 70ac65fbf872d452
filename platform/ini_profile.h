#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_read.h"
#include "platform/file_replace.h"

namespace pravix {

// INI files with the semantics the suite's files were written for: section and key
// names match without regard to letter case, a missing file, section or key gives the
// default, and a number is decimal text (ParseIniInt). On disk the files are GBK; a
// file in UTF-8 (with or without a byte-order mark) reads as well. All strings here
// are UTF-8. What is not a regular file of at most kIniFileLimit bytes reads as a
// missing file; CheckProfileFile tells the caller that wants to say so.

// A number as the files hold it: blanks around it, an optional sign and decimal digits
// (leading zeros included). Anything else is no number: text after the digits, a
// blank or a second sign inside, a "0x" prefix, or more than an int holds, which must
// never reach a program as some other, wrapped value.
std::optional<int> ParseIniInt(std::string_view text);

// The numbers a key takes.
struct IniRange {
    int min = INT_MIN;
    int max = INT_MAX;
};

// A value that its key cannot take: no number, or one outside the key's range. The
// reader used `used`, the key's default, in its place.
struct IniBadNumber {
    std::string section;  // as the program names them
    std::string key;
    std::string value;  // as the file gives it
    int min = 0;
    int max = 0;
    int used = 0;

    bool operator==(const IniBadNumber&) const = default;
};

// One file read and decoded once, for a caller that takes several keys from it: a
// load then sees one version of the file, and costs one read however many keys it
// has. A file that cannot be read has no keys.
class ProfileFile {
public:
    explicit ProfileFile(const std::string& path);
    // The file whose bytes have been read already (by a caller that checks them too).
    static ProfileFile FromBytes(std::string_view bytes);

    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const;
    // The default for a missing or empty key, and for a value that is no number.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    // The same for a key that takes only the numbers of `range`: a value outside it,
    // or no number at all, reads as the default and is added to *bad (when given), so
    // that the program can say so.
    int GetCheckedInt(std::string_view section, std::string_view key, int defaultValue,
                      IniRange range, std::vector<IniBadNumber>* bad) const;
    bool HasKey(std::string_view section, std::string_view key) const;

private:
    ProfileFile() = default;
    std::optional<std::string_view> Lookup(std::string_view section, std::string_view key) const;

    std::vector<std::string> lines_;  // UTF-8, each with its line end
};

// One key, with a read of its own.
std::string GetProfileString(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view defaultValue);
int GetProfileInt(const std::string& path, std::string_view section, std::string_view key,
                  int defaultValue);

// Why the file cannot be read: ReadFault::None when it can, Missing when it is not
// there (and reads as all defaults).
ReadError CheckProfileFile(const std::string& path);

// What keeps a file's bytes from being the text of an INI file: the profile reader
// would take such a file for one without keys, or find keys in its noise.
enum class IniTextFault : std::uint8_t {
    None,
    Utf16,        // a UTF-16 byte-order mark: an editor saved it in the wrong encoding
    NulByte,      // UTF-16 without a mark, or binary
    ControlByte,  // a control character no text file holds: binary
    BadLine,      // a line that is no section, no key=value and no comment (when asked)
};
struct IniTextError {
    IniTextFault fault = IniTextFault::None;
    int line = 0;  // where it was found, from 1
};
// A UTF-8 byte-order mark is text. `wholeLines`: every line must be blank, a comment
// (';' or '#'), "[section]" or "key=value", so that a file cut off or damaged in the
// middle of a line is noticed.
IniTextError CheckIniText(std::string_view bytes, bool wholeLines);
// The same for the file at `path`; a file that cannot be read is not checked (None).
IniTextError CheckProfileText(const std::string& path, bool wholeLines);

// Creates the file, section and key as needed, replaces an existing value and keeps
// every other line as it was. The new file replaces the old one by rename, so a crash
// never leaves half a file. False when the file cannot be written (or the value has
// a character GBK cannot hold).
bool WriteProfileString(const std::string& path, std::string_view section,
                        std::string_view key, std::string_view value);

struct ProfileEntry {
    std::string_view section;
    std::string_view key;
    std::string_view value;
};

// Writes several values with one read and one replacement of the file, so a file of
// many keys is never left half saved. A value that the file's encoding cannot hold
// is skipped (the result is then false) while the others are written. *error (when
// given) says why the file was not written: a file that cannot be read is refused
// as well, since writing it would lose what it holds.
bool WriteProfileStrings(const std::string& path, std::span<const ProfileEntry> entries,
                         ReplaceError* error = nullptr);

}  // namespace pravix
