#include "platform/text_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace pravix {
namespace {

struct CodecCase {
    const char* name;
    std::string gbk;
    std::string utf8;
};

const CodecCase kBothWays[] = {
    {"empty", "", ""},
    {"ASCII passes unchanged", "MOSI=2\r\n", "MOSI=2\r\n"},
    {"the cable file's sections", "\xD2\xFD\xBD\xC5\xBF\xD8\xD6\xC6", "引脚控制"},
    {"mixed with ASCII", "\xCB\xF8\xB4\xE6\xBF\xD8\xD6\xC6(LE)", "锁存控制(LE)"},
    {"full-width punctuation", "\xA3\xA1", "！"},
    {"the euro sign of code page 936", "\x80", "€"},
    {"a character from the GBK extension", "\x81\x40", "丂"},
    {"a compatibility ideograph", "\xFE\x4F", "﨩"},
    {"invalid single byte", "\xFF", "\xEF\x9F\xBF"},
    {"lead byte at the end", "AB\x81", "AB\xEF\x9E\x81"},
    {"lead byte before a blank", "\x81 ", "\xEF\x9E\x81 "},
    {"lead byte before a line end", "\xB0\r\n", "\xEF\x9E\xB0\r\n"},
    {"invalid byte before a real character", "\xFF\xD2\xFD", "\xEF\x9F\xBF引"},
    {"user-defined area glibc does not map", "\xAA\xA1", "\xEF\x9E\xAA\xEF\x9E\xA1"},
};

TEST(TextCodec, ConvertsBothWaysAndKeepsInvalidBytesAsEscapes) {
    for (const CodecCase& c : kBothWays) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8);
        EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk);
    }
}

TEST(TextCodec, RefusesTextThatGbkCannotHold) {
    const CodecCase cases[] = {
        {"emoji", "", "\xF0\x9F\x98\x80"},
        {"a Korean syllable", "", "한"},
        {"not UTF-8", "", "\xC3"},
        {"an escape for an ASCII byte, which is never escaped", "", "\xEF\x9D\x81"},
    };
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToGbk(c.utf8), std::nullopt);
    }
}

TEST(TextCodec, EveryTwoByteSequenceRoundTripsWhetherGbkOrNot) {
    int characters = 0;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0x00; trail <= 0xFF; ++trail) {
            const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string utf8 = GbkToUtf8(gbk);
            ASSERT_EQ(Utf8ToGbk(utf8), gbk) << std::hex << lead << " " << trail;
            if (utf8.find("\xEF\x9E") == std::string::npos &&
                utf8.find("\xEF\x9F") == std::string::npos && lead != 0x80) {
                ++characters;
            }
        }
    }
    // Every double-byte GBK character outside the user-defined areas.
    EXPECT_EQ(characters, 21791);
}

TEST(TextCodec, ChecksUtf8) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},           {"plain", true},       {"引脚", true},
        {"\xD2\xFD", false},  {"\xC0\x80", false},   {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false}, {"\xF0\x9F\x98\x80", true}, {"\xE5\xBC", false},
    };
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(IsValidUtf8(text), valid);
    }
}

}  // namespace
}  // namespace pravix
