// The hex encoding of a float in a scene file: eight upper-case hex digits
// holding the float's 32-bit pattern, most significant first (FORMAT.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace scenefile {

inline int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The first eight characters as the bit pattern of a float, most
// significant digit first. False for a shorter string or a character that
// is not an upper-case hex digit. All eight are read at once: each byte is
// checked and turned into its digit's value in the same word.
inline bool decodeHex(const char* text, size_t length, float* out) {
    if (length < 8) {
        return false;
    }
    uint64_t w;
    std::memcpy(&w, text, sizeof w);  // the first character in the lowest byte
    const uint64_t highs = 0x8080808080808080ull;
    const uint64_t ones = 0x0101010101010101ull;
    // For bytes below 0x80, c + (0x80 - k) sets the byte's high bit exactly
    // when c >= k, and carries into no other byte.
    auto atLeast = [&](unsigned k) { return (w + ones * (0x80 - k)) & highs; };
    const uint64_t digits = atLeast('0') & ~atLeast('9' + 1);
    const uint64_t letters = atLeast('A') & ~atLeast('F' + 1);
    if ((w & highs) != 0 || (digits | letters) != highs) {
        return false;
    }
    // '0'..'9' are 0x30..0x39, 'A'..'F' 0x41..0x46: the low four bits, and
    // 9 more for a letter (bit 6 set).
    const uint64_t nibbles = (w & (ones * 0x0F)) + ((w >> 6) & ones) * 9;
    // Pairs of characters into bytes (the first the high nibble), then the
    // four bytes with the first most significant.
    const uint64_t pairs = ((nibbles & 0x000F000F000F000Full) << 4) | ((nibbles >> 8) & 0x000F000F000F000Full);
    const uint32_t bits = uint32_t((pairs & 0xFF) << 24 | ((pairs >> 16) & 0xFF) << 16 | ((pairs >> 32) & 0xFF) << 8 |
                                   ((pairs >> 48) & 0xFF));
    std::memcpy(out, &bits, sizeof bits);
    return true;
}

}  // namespace scenefile
