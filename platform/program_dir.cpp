#include "platform/program_dir.h"

#include <unistd.h>

#include <climits>

namespace pravix {

std::string ProgramDirectory() {
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // Without /proc (a chroot, an odd container) the files are looked for in the
    // current folder, which is where a user would start the program from anyway.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return "./";
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

}  // namespace pravix
