#pragma once

#include <cstdint>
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

// The byte a binary text sends: its first eight characters, most significant bit first,
// only "1" a 1 bit; a missing character is a 0 bit, characters after the eighth are not
// sent.
std::uint8_t BinByte(std::string_view text);
// A byte as eight binary characters, most significant bit first.
std::string ByteBin(std::uint8_t value);

// The register a binary address text names for a read-back: the read sends the
// read-request bit and then the text's rightmost seven characters (all of a shorter
// text), so "00000011" reads register 03 and "1101" register 68 (sent as 11101000).
std::uint8_t ReadAddressRegister(std::string_view text);

}  // namespace kld
