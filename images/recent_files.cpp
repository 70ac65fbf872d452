#include "images/recent_files.h"

#include <algorithm>

#include "platform/ini_profile.h"

namespace pravix {

namespace {

constexpr std::string_view kCountSection = "File Number";
constexpr std::string_view kCountKey = "n";
constexpr std::string_view kEntrySection = "LastFile";

std::string EntryKey(std::size_t index) { return "File " + std::to_string(index); }

}  // namespace

std::vector<std::string> LoadRecent(const std::string& listPath) {
    const ProfileFile list(listPath);
    const int stored = list.GetInt(kCountSection, kCountKey, 0);
    const std::size_t count = stored > 0 ? static_cast<std::size_t>(stored) : 0;
    // The count bounds every lookup: each key costs a pass over the lines, and a count
    // edited to billions must not keep the dialog from opening.
    const bool trusted = count <= kMaxRecentFiles;
    const std::size_t reads = std::min(count, kMaxRecentFiles);

    std::vector<std::string> recentFiles;
    recentFiles.reserve(reads);
    for (std::size_t i = 0; i < reads; ++i) {
        std::string entry = list.GetString(kEntrySection, EntryKey(i), "");
        // A list this program wrote names every entry it counts; in one edited by
        // hand, a count beyond the keys present says nothing about missing files.
        if (!trusted && entry.empty()) break;
        recentFiles.push_back(std::move(entry));
    }
    WriteProfileString(listPath, kCountSection, kCountKey, std::to_string(recentFiles.size()));
    return recentFiles;
}

void AddRecent(std::vector<std::string>& recentFiles, std::string_view path) {
    const auto same = std::find(recentFiles.begin(), recentFiles.end(), path);
    if (same != recentFiles.end()) recentFiles.erase(same);
    while (recentFiles.size() >= kMaxRecentFiles) recentFiles.erase(recentFiles.begin());
    recentFiles.emplace_back(path);
}

bool SaveRecent(const std::string& listPath, const std::vector<std::string>& recentFiles,
                ReplaceError* error) {
    std::vector<std::string> keys;
    keys.reserve(recentFiles.size());
    for (std::size_t i = 0; i < recentFiles.size(); ++i) keys.push_back(EntryKey(i));
    const std::string count = std::to_string(recentFiles.size());
    std::vector<ProfileEntry> entries;
    entries.reserve(recentFiles.size() + 1);
    for (std::size_t i = 0; i < recentFiles.size(); ++i) {
        entries.push_back({kEntrySection, keys[i], recentFiles[i]});
    }
    entries.push_back({kCountSection, kCountKey, count});
    return WriteProfileStrings(listPath, entries, error);
}

}  // namespace pravix
