#pragma once

namespace pravix {

// The value of one hexadecimal digit in either letter case; -1 for any other byte, so
// that a GBK byte or a blank inside a number is refused rather than misread.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace pravix
