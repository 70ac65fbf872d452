#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_replace.h"

namespace pravix {

// The files recently opened through one file dialog, oldest first, newest last. Each
// dialog keeps its list in its own INI file in the program directory; the file is the
// real store and is read again each time the dialog opens.
inline constexpr std::size_t kMaxRecentFiles = 10;
inline constexpr std::string_view kRecentFlashList = "LastFlash.ini";
inline constexpr std::string_view kRecentEepromList = "LastEeprom.ini";

// Reads the list from `listPath` (a missing or unreadable file is an empty list) and
// writes its count back, so the file exists after the first opening. The file only
// ever holds up to kMaxRecentFiles entries; a larger count was typed in by hand and
// is not trusted: only the first entries present are read, up to that bound.
std::vector<std::string> LoadRecent(const std::string& listPath);

// Makes `path` the newest entry: an entry equal to it byte for byte moves to the end,
// otherwise it is appended and, past kMaxRecentFiles entries, the oldest are dropped.
void AddRecent(std::vector<std::string>& recentFiles, std::string_view path);

// Writes the entries and their count; entries beyond the count may stay in the file
// and are never read. False when the file could not be written, with *error (when
// given) saying why.
bool SaveRecent(const std::string& listPath, const std::vector<std::string>& recentFiles,
                ReplaceError* error = nullptr);

}  // namespace pravix
