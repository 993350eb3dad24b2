#pragma once

#include <cstddef>
#include <string>

namespace kld {

// The one hex formatter of the bench: `value` in at least `digits` characters, padded with
// leading zeros; upper case as addresses and registers are written ("378", "3F"), lower
// case where the convention is so (USB ids, "0403:6014").
enum class HexCase { Upper, Lower };
inline std::string HexText(unsigned long value, std::size_t digits = 1,
                           HexCase letters = HexCase::Upper) {
    const char* const hexDigits =
        letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    while (value != 0 || text.size() < digits) {
        text.insert(text.begin(), hexDigits[value & 0xF]);
        value >>= 4;
    }
    return text;
}

}  // namespace kld
