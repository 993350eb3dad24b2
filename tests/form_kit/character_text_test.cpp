#include "form_kit/character_text.h"

#include <gtest/gtest.h>

#include "form_kit/hex_bin_text.h"

namespace kld {
namespace {

struct CharacterCase {
    const char* name;
    QString text;
    std::string positions;
};

// One position per character, whatever it is; only ASCII passes through as it is.
TEST(PositionTextTest, GivesEveryCharacterOnePosition) {
    const std::string other(1, kOtherCharacter);
    const CharacterCase cases[] = {
        {"ASCII", QStringLiteral("3F 1\t0\n"), "3F 1\t0\n"},
        {"e acute", QStringLiteral("\u00E91"), other + "1"},
        {"u umlaut between digits", QStringLiteral("1\u00FC1"), "1" + other + "1"},
        {"Greek", QStringLiteral("\u03B11\u03B2"), other + "1" + other},
        {"CJK", QStringLiteral("\u4E2D\u65871"), other + other + "1"},
        {"emoji, a surrogate pair",
         QStringLiteral("\U0001F600"
                        "1"),
         other + "1"},
        {"full-width digits", QStringLiteral("\uFF11\uFF10"), other + other},
        {"no-break space", QStringLiteral("\u00A0F"), other + "F"},
        {"lone high surrogate", QString(QChar(0xD83D)) + QStringLiteral("1"), other + "1"},
        {"lone low surrogate", QString(QChar(0xDE00)) + QStringLiteral("1"), other + "1"},
    };
    for (const CharacterCase& c : cases) {
        EXPECT_EQ(PositionText(c.text), c.positions) << c.name;
        EXPECT_EQ(CharacterCount(c.text), static_cast<qsizetype>(c.positions.size())) << c.name;
    }
}

// The stand-in weighs as every character the rules do not name: it ends a hex number and
// is a 0 bit, and it is never skipped like a blank.
TEST(PositionTextTest, TheStandInIsNeitherADigitNorSkipped) {
    const std::string other(1, kOtherCharacter);
    EXPECT_EQ(HexToBin("3" + other + "F"), "00000011");
    EXPECT_EQ(HexToBin(other + "F"), "00000000");
    EXPECT_EQ(BinToHex(other + "1111111"), "7F");
    EXPECT_EQ(BinToHex("1" + other + "1"), "A0");
}

}  // namespace
}  // namespace kld
