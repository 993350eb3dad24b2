#pragma once

#include <string>
#include <string_view>

namespace kld {

// The two text forms of a register value: hexadecimal as typed, eight binary characters as
// sent. Each char of the input is one character position; a window passes its text through
// PositionText (form_kit/character_text.h) so that a character beyond ASCII is one
// position too.

// Hexadecimal text to eight binary characters, most significant bit first. Never fails:
// any text gives exactly eight characters.
std::string HexToBin(std::string_view text);

// Binary text (read left-aligned, only "1" counts) to two upper-case hexadecimal
// characters. Never fails: any text gives exactly two characters.
std::string BinToHex(std::string_view text);

}  // namespace kld
