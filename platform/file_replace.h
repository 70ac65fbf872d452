#pragma once

#include <string>
#include <string_view>

namespace pravix {

// Gives `path` the contents `bytes` so that a crash, a full disk or a pulled USB stick
// leaves either the old file whole or the new one: the bytes go to a new file beside
// the target, reach the disk, and only then take the target's name. An existing
// file keeps its permissions; a symlink keeps pointing at the file it named.
// False, with the old file untouched and no temporary file left, on any failure;
// errno then tells why.
bool ReplaceFileContents(const std::string& path, std::string_view bytes);

// The folder in which `path` lives, the one its replacement is written into.
std::string FolderOf(const std::string& path);

}  // namespace pravix
