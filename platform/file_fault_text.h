#pragma once

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "platform/text_codec.h"

namespace pravix {

// What the file readers and writers say about a fault: an English predicate that
// follows the quoted path on the command line, and the desktop programs' own words.
template <typename Fault>
struct FileFaultText {
    Fault fault;
    std::string_view english;
    std::string_view chinese;
};

template <typename Fault>
const FileFaultText<Fault>* FindFaultText(std::span<const FileFaultText<Fault>> table, Fault fault) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [fault](const FileFaultText<Fault>& t) { return t.fault == fault; });
    return found == table.end() ? nullptr : &*found;
}

// `"PATH" is a folder`, or for a fault without a text `cannot read "PATH": <errno text>`.
template <typename Fault>
std::string DescribeFileFault(std::span<const FileFaultText<Fault>> table, std::string_view verb,
                              std::string_view path, Fault fault, int errnoValue) {
    const std::string quoted = "\"" + ShownFileName(path) + "\"";
    if (const FileFaultText<Fault>* text = FindFaultText(table, fault)) {
        return quoted + " " + std::string(text->english);
    }
    std::string line = "cannot " + std::string(verb) + " " + quoted;
    if (errnoValue != 0) line += std::string(": ") + std::strerror(errnoValue);
    return line;
}

template <typename Fault>
std::string_view ChineseFaultText(std::span<const FileFaultText<Fault>> table, Fault fault) {
    const FileFaultText<Fault>* text = FindFaultText(table, fault);
    return text == nullptr ? std::string_view() : text->chinese;
}

}  // namespace pravix
