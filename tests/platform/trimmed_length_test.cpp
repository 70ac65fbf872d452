#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/trimmed_length.h"

namespace pravix {
namespace {

TEST(TrimmedLength, CountsUpToTheLastByteThatIsNotErased) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
        std::size_t size;
        std::size_t expected;
    };
    const Case cases[] = {
        {"all erased", {0xFF, 0xFF, 0xFF}, 3, 0},
        {"size 0", {0x00}, 0, 0},
        {"first byte only", {0x00, 0xFF, 0xFF}, 3, 1},
        {"last byte", {0xFF, 0xFF, 0x12}, 3, 3},
        {"beyond the size is not looked at", {0xFF, 0x12, 0xFF, 0x00}, 3, 2},
        {"erased bytes inside count", {0x01, 0xFF, 0xFF, 0x02, 0xFF}, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrimmedLength(std::span(c.image).first(c.size)), c.expected);
    }
}

}  // namespace
}  // namespace pravix
