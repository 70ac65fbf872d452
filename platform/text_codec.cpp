#include "platform/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace pravix {

namespace {

// Bytes that are not GBK come out as U+F700 + byte: a private-use block that GBK
// itself never maps to, so the escape cannot collide with a real character.
constexpr char32_t kEscapeBase = 0xF700;

// One conversion descriptor per direction and thread: iconv_t keeps shift state and
// must not be shared, and opening one per call would cost more than the conversion.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of `in` as it can, appending to `out`. Returns 0 when all of
    // it was converted, else the errno that stopped it (EILSEQ, EINVAL) with `in`
    // advanced to the offending byte.
    int Convert(std::string_view& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[256];
        while (!in.empty()) {
            char* inPtr = const_cast<char*>(in.data());
            std::size_t inLeft = in.size();
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            const int error = errno;
            out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            in.remove_prefix(in.size() - inLeft);
            if (result == static_cast<std::size_t>(-1) && error != E2BIG) return error;
        }
        return 0;
    }

private:
    iconv_t cd_;
};

Converter& GbkDecoder() {
    thread_local Converter converter("UTF-8", "GBK");
    return converter;
}

Converter& GbkEncoder() {
    thread_local Converter converter("GBK", "UTF-8");
    return converter;
}

void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The byte an escape at the start of `utf8` stands for, or -1 when it is no escape.
// Only bytes from 0x80 up are ever escaped; ASCII always decodes as itself.
int EscapedByteAt(std::string_view utf8) {
    if (utf8.size() < 3) return -1;
    const auto b0 = static_cast<std::uint8_t>(utf8[0]);
    const auto b1 = static_cast<std::uint8_t>(utf8[1]);
    const auto b2 = static_cast<std::uint8_t>(utf8[2]);
    // U+F780..U+F7FF is EF 9E 80 .. EF 9F BF.
    if (b0 != 0xEF || (b1 != 0x9E && b1 != 0x9F) || (b2 & 0xC0) != 0x80) return -1;
    const char32_t c = ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu) | 0xF000;
    if (c < kEscapeBase + 0x80 || c > kEscapeBase + 0xFF) return -1;
    return static_cast<int>(c - kEscapeBase);
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    Converter& decoder = GbkDecoder();
    while (!gbk.empty()) {
        const int error = decoder.Valid() ? decoder.Convert(gbk, out) : EILSEQ;
        if (error == 0) break;
        // An invalid or truncated sequence: keep its first byte as an escape and go
        // on with the next, which may well start a valid character.
        AppendUtf8(kEscapeBase + static_cast<std::uint8_t>(gbk.front()), out);
        gbk.remove_prefix(1);
    }
    return out;
}

std::optional<std::string> Utf8ToGbk(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    Converter& encoder = GbkEncoder();
    if (!encoder.Valid()) return std::nullopt;
    while (!utf8.empty()) {
        // Split at the escapes: iconv sees only real text, the escapes become bytes.
        std::size_t run = 0;
        while (run < utf8.size() && EscapedByteAt(utf8.substr(run)) < 0) ++run;
        std::string_view text = utf8.substr(0, run);
        if (encoder.Convert(text, out) != 0) return std::nullopt;
        utf8.remove_prefix(run);
        if (!utf8.empty()) {
            out += static_cast<char>(EscapedByteAt(utf8));
            utf8.remove_prefix(3);
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        std::size_t length;
        char32_t c;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            c = b & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto t = static_cast<std::uint8_t>(text[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

std::string ShownFileName(std::string_view name) {
    return IsValidUtf8(name) ? std::string(name) : GbkToUtf8(name);
}

}  // namespace pravix
