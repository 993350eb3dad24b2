#pragma once

#include <QString>
#include <QStringView>
#include <string>

namespace kld {

// The character that stands in for every character beyond ASCII: the ASCII substitute
// character (1Ah), which is not a digit, not a letter and not a blank.
inline constexpr char kOtherCharacter = '\x1A';

// A text as the hex and binary conversions and the link read it: one position per
// character, whatever it is. ASCII characters stay as they are; every other character
// (a surrogate pair is one character) becomes kOtherCharacter. The rules look only at
// ASCII digits, letters A-F, blank, tab and line feed, and treat every other character
// alike, so the stand-in keeps both the position and the weight of what it replaces.
std::string PositionText(QStringView text);

// The number of characters in a text, a surrogate pair counting once.
qsizetype CharacterCount(QStringView text);

}  // namespace kld
