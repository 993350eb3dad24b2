#include "form_kit/character_text.h"

namespace kld {

namespace {

// Calls `each` with every character of the text as a code point; a surrogate pair is
// one character, a lone surrogate one character of its own.
template <typename Each>
void ForEachCharacter(QStringView text, Each each) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            each(QChar::surrogateToUcs4(unit, text[i + 1]));
            ++i;
        } else {
            each(static_cast<char32_t>(unit.unicode()));
        }
    }
}

}  // namespace

std::string PositionText(QStringView text) {
    std::string positions;
    positions.reserve(static_cast<std::size_t>(text.size()));
    ForEachCharacter(text, [&](char32_t c) {
        positions.push_back(c < 0x80 ? static_cast<char>(c) : kOtherCharacter);
    });
    return positions;
}

qsizetype CharacterCount(QStringView text) {
    qsizetype count = 0;
    ForEachCharacter(text, [&](char32_t) { ++count; });
    return count;
}

}  // namespace kld
