#include "programmer_ui/device_options.h"

namespace pravix {
namespace {

OptionEntry MakeEntry(std::string text) {
    OptionEntry entry;
    if (const auto at = text.find("=1"); at != std::string::npos) {
        text.erase(at, 2);
        entry.checked = true;
    } else if (const auto off = text.find("=0"); off != std::string::npos) {
        text.erase(off, 2);
    }
    entry.text = std::move(text);
    return entry;
}

}  // namespace

std::vector<OptionEntry> SplitOptions(std::string_view options) {
    std::vector<OptionEntry> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = options.find(',', start);
        if (comma == std::string_view::npos) break;
        entries.push_back(MakeEntry(std::string(options.substr(start, comma - start))));
        start = comma + 1;
        if (start < options.size() && options[start] == '\r') ++start;
        if (start < options.size() && options[start] == '\n') ++start;
    }
    entries.push_back(MakeEntry(std::string(options.substr(start))));
    return entries;
}

}  // namespace pravix
