// Any text, however malformed, must convert or fail without touching memory outside
// the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "images/intel_hex.h"
#include "platform/message_sink.h"

namespace {

class QuietSink final : public pravix::MessageSink {
public:
    void ShowMessage(std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QuietSink quiet;

    // Exactly the image's size on the heap, so that the address sanitizer sees any
    // write past its end.
    std::vector<std::uint8_t> image(pravix::kImageSize, 0x5A);
    const int count = pravix::ConvertIntelHex(
        std::string_view(reinterpret_cast<const char*>(data), size),
        pravix::ImageSpan(image.data(), pravix::kImageSize), quiet);
    if (count < -1) std::abort();
    return 0;
}
