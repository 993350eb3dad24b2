// Any bytes into both text conversions: they never fail, always give eight binary or two
// hexadecimal characters, and well-formed values survive the round trip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "form_kit/hex_bin_text.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

bool IsBinByte(std::string_view text) {
    return text.size() == 8 && text.find_first_not_of("01") == std::string_view::npos;
}

bool IsHexByte(std::string_view text) {
    return text.size() == 2 && text.find_first_not_of("0123456789ABCDEF") == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string bin = kld::HexToBin(text);
    const std::string hex = kld::BinToHex(text);
    Require(IsBinByte(bin));
    Require(IsHexByte(hex));

    // What the windows do when a field loses the focus: the pair settles at once.
    Require(kld::HexToBin(kld::BinToHex(bin)) == bin);
    Require(kld::BinToHex(kld::HexToBin(hex)) == hex);

    if (IsBinByte(text)) {
        Require(kld::HexToBin(hex) == text);
    }
    if (IsHexByte(text)) {
        Require(kld::BinToHex(bin) == text);
    }
    return 0;
}
