// Feeds arbitrary bytes to DeviceLibrary::Load as a library file. Any read past the
// data, crash or hang is a bug: a damaged file must only be refused.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "library/device_library.h"
#include "platform/message_sink.h"

namespace {

class SilentSink final : public pravix::MessageSink {
public:
    void ShowMessage(std::string_view) override {}
};

// An in-memory file, so that each input costs no disk I/O; Load opens it by path.
int MemoryFile() {
    static const int fd = [] {
        const int created = ::memfd_create("library", 0);
        if (created < 0) std::abort();
        return created;
    }();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentSink sink;

    const int fd = MemoryFile();
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);

    pravix::DeviceLibrary library;
    if (library.Load(path, sink)) {
        // Loading the same file again must append exactly as many records.
        const int count = library.GetCount();
        if (library.Load(path, sink) && library.GetCount() != 2 * count) std::abort();
    }
    return 0;
}
