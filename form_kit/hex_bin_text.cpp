#include "form_kit/hex_bin_text.h"

#include <algorithm>

namespace kld {

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The number a hex text stands for. One to four digits are a signed 16-bit value, so
// 8000 to FFFF are negative. Longer texts (the utility window allows eight characters)
// keep their value; one above 7FFF stays positive and so reads as all ones, and
// leading zeros change nothing.
int ReadHexNumber(std::string_view text) {
    // Past four digits only "above 7FFF" matters, so the value stops growing at 10000h.
    constexpr int kCap = 0x10000;
    int digits = 0;
    int value = 0;
    for (const char c : text) {
        if (IsSkipped(c)) {
            continue;
        }
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            break;
        }
        ++digits;
        value = std::min(value * 16 + digit, kCap);
    }
    return digits <= 4 ? static_cast<std::int16_t>(value) : value;
}

}  // namespace

std::string HexToBin(std::string_view text) {
    const int value = ReadHexNumber(text);
    std::string bits(8, '0');
    if (value >= 255) {
        bits.assign(8, '1');
    } else if (value > 0) {
        for (int n = 7; n >= 0; --n) {
            if ((value >> n) & 1) {
                bits[static_cast<std::size_t>(7 - n)] = '1';
            }
        }
    }
    return bits;
}

std::string BinToHex(std::string_view text) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    const unsigned value = BinByte(text);
    return {kHexDigits[value >> 4], kHexDigits[value & 0xF]};
}

std::uint8_t BinByte(std::string_view text) {
    unsigned value = 0;
    const std::size_t length = std::min<std::size_t>(text.size(), 8);
    for (std::size_t p = 0; p < length; ++p) {
        if (text[p] == '1') {
            value |= 0x80u >> p;
        }
    }
    return static_cast<std::uint8_t>(value);
}

std::string ByteBin(std::uint8_t value) {
    std::string bits(8, '0');
    for (std::size_t p = 0; p < 8; ++p) {
        if ((value & (0x80u >> p)) != 0) {
            bits[p] = '1';
        }
    }
    return bits;
}

// The read address is the read-request bit followed by the text's last seven characters,
// read left-aligned: what follows the request bit is the address one place to the right.
std::uint8_t ReadAddressRegister(std::string_view text) {
    const std::size_t kept = std::min<std::size_t>(text.size(), 7);
    return static_cast<std::uint8_t>(BinByte(text.substr(text.size() - kept)) >> 1);
}

}  // namespace kld
