#pragma once

#include <string>
#include <string_view>

namespace kld {

// Hexadecimal text to eight binary characters, most significant bit first. Never fails:
// any text gives exactly eight characters.
std::string HexToBin(std::string_view text);

// Binary text (read left-aligned, only "1" counts) to two upper-case hexadecimal
// characters. Never fails: any text gives exactly two characters.
std::string BinToHex(std::string_view text);

}  // namespace kld
