#include "form_kit/hex_bin_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kld {
namespace {

struct Conversion {
    std::string input;
    std::string expected;
};

void PrintTo(const Conversion& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class HexToBinTest : public ::testing::TestWithParam<Conversion> {};

TEST_P(HexToBinTest, GivesTheBinaryByte) {
    EXPECT_EQ(HexToBin(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    RegisterPanelTexts, HexToBinTest,
    ::testing::Values(Conversion{"", "00000000"}, Conversion{"3F", "00111111"},
                      Conversion{"3f", "00111111"}, Conversion{"F", "00001111"},
                      Conversion{" F", "00001111"}, Conversion{"1G", "00000001"},
                      Conversion{"G1", "00000000"}, Conversion{"-1", "00000000"},
                      Conversion{"100", "11111111"}, Conversion{"7FFF", "11111111"},
                      Conversion{"8000", "00000000"}, Conversion{"FFFF", "00000000"},
                      Conversion{"0FFF", "11111111"}, Conversion{"FF", "11111111"},
                      Conversion{"FE", "11111110"}, Conversion{"80", "10000000"},
                      Conversion{"01", "00000001"}, Conversion{"0", "00000000"}));

// Blanks, tabs and line feeds vanish wherever they stand, so digits either side of
// them join; a carriage return is an ordinary character and ends the digits.
INSTANTIATE_TEST_SUITE_P(SkippedCharacters, HexToBinTest,
                         ::testing::Values(Conversion{"1 2", "00010010"},
                                           Conversion{"\t3\nF ", "00111111"},
                                           Conversion{"  ", "00000000"},
                                           Conversion{"1\r2", "00000001"},
                                           Conversion{"8 000", "00000000"}));

// The utility window's fields take eight characters: an ampersand ends the digits,
// five or more digits keep their value up to 7FFF and give all ones above it.
INSTANTIATE_TEST_SUITE_P(
    UtilityWindowTexts, HexToBinTest,
    ::testing::Values(Conversion{"1&2", "00000001"}, Conversion{"&H10", "00000000"},
                      Conversion{"000000FF", "11111111"}, Conversion{"000000FE", "11111110"},
                      Conversion{"00000003", "00000011"}, Conversion{"00007FFF", "11111111"},
                      Conversion{"00008000", "11111111"}, Conversion{"0FFFF", "11111111"},
                      Conversion{"12345", "11111111"}, Conversion{"FFFFFFFF", "11111111"},
                      Conversion{"80000000", "11111111"},
                      Conversion{std::string(40, 'F'), "11111111"},
                      Conversion{std::string(40, '0') + "2A", "00101010"}));

class BinToHexTest : public ::testing::TestWithParam<Conversion> {};

TEST_P(BinToHexTest, GivesTheHexByte) {
    EXPECT_EQ(BinToHex(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BinToHexTest,
    ::testing::Values(Conversion{"", "00"}, Conversion{"00000000", "00"},
                      Conversion{"00001111", "0F"}, Conversion{"00010000", "10"},
                      Conversion{"11111111", "FF"}, Conversion{"1", "80"}, Conversion{"101", "A0"},
                      Conversion{"1x1", "A0"}, Conversion{"11", "C0"}, Conversion{"0001", "10"},
                      Conversion{"000000011", "01"}, Conversion{std::string(12, '1'), "FF"},
                      Conversion{"22222222", "00"}, Conversion{" 1 1 1 1", "55"},
                      Conversion{"00111111", "3F"}, Conversion{"10101010", "AA"}));

TEST(ConversionRoundTrip, EveryByteComesBackUnchanged) {
    for (int value = 0; value < 256; ++value) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", value);
        std::string bin;
        for (int n = 7; n >= 0; --n) {
            bin += ((value >> n) & 1) != 0 ? '1' : '0';
        }
        SCOPED_TRACE(hex);
        EXPECT_EQ(HexToBin(hex), bin);
        EXPECT_EQ(BinToHex(bin), hex);
        EXPECT_EQ(BinToHex(HexToBin(hex)), hex);
        EXPECT_EQ(HexToBin(BinToHex(bin)), bin);
        EXPECT_EQ(BinByte(bin), value);
        EXPECT_EQ(ByteBin(static_cast<std::uint8_t>(value)), bin);
    }
}

// What a binary box sends: a short text ends in 0 bits, characters after the eighth are
// not sent, and only "1" is a 1 bit.
TEST(BinByte, SendsTheFirstEightCharactersLeftAligned) {
    struct Case {
        std::string text;
        std::uint8_t sent;
    };
    for (const Case& c : {Case{"101", 0xA0}, Case{"1", 0x80}, Case{"", 0x00},
                          Case{"0000001111", 0x03}, Case{"1010101011", 0xAA},
                          Case{" 1x1Y111", 0x57}, Case{"2 1-1ab1", 0x29}, Case{"1101", 0xD0}}) {
        EXPECT_EQ(BinByte(c.text), c.sent) << '"' << c.text << '"';
    }
}

// A read sends the read-request bit, then the address text's rightmost seven characters
// (all of a shorter one), read left-aligned: the register is what follows that bit.
TEST(ReadAddressRegister, IsTheRightmostSevenCharactersAfterTheRequestBit) {
    struct Case {
        std::string text;
        std::uint8_t sentAddress;
    };
    for (const Case& c : {Case{"00000011", 0x83}, Case{"10000011", 0x83}, Case{"1101", 0xE8},
                          Case{"1000001111", 0x8F}, Case{"1 x00011", 0x83}, Case{"", 0x80},
                          Case{"00001010", 0x8A}}) {
        EXPECT_EQ(0x80 | ReadAddressRegister(c.text), c.sentAddress) << '"' << c.text << '"';
        EXPECT_LT(ReadAddressRegister(c.text), 0x80) << "the request bit is the bench's to set";
    }
}

// Whatever the user types, including bytes outside ASCII, the fields get a value of
// the right length and form.
TEST(ConversionShape, AnyTwoCharacterTextGivesAWellFormedByte) {
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const std::string text{static_cast<char>(first), static_cast<char>(second)};
            const std::string bin = HexToBin(text);
            const std::string hex = BinToHex(text);
            ASSERT_EQ(bin.find_first_not_of("01"), std::string::npos) << first << ',' << second;
            ASSERT_EQ(bin.size(), 8u);
            ASSERT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
            ASSERT_EQ(hex.size(), 2u);
        }
    }
}

}  // namespace
}  // namespace kld
