/*
 * Renders a driver's computed display as one line of text by looking up each digit's segments in
 * the code-B table, from digit 7 down to digit 0.
 */
#include "chain_sim/display_text.h"

#include "protocol/hex_text.h"

namespace kld::sim {
namespace {

std::string DigitText(std::uint8_t segments) {
    // The table holds no decimal points, so bit 7 is masked off before the search: 0xF0 becomes
    // 0x70, matches 7 and gives "7.".
    const auto shape = static_cast<std::uint8_t>(segments & ~SegDp);
    for (std::size_t code = 0; code < kCodeBSegments.size(); ++code) {
        if (kCodeBSegments[code] == shape) {
            std::string text(1, kCodeBCharacters[code]);
            if ((segments & SegDp) != 0) {
                text += '.';
            }
            return text;
        }
    }
    std::string text = "{";
    text += HexText(segments, 2);
    text += '}';
    return text;
}

}  // namespace

std::string DisplayText(const Driver& driver) {
    const DriverDisplay display = driver.Display();
    std::string text;
    for (int digit = 7; digit >= 0; --digit) {
        text += DigitText(display.segments[static_cast<std::size_t>(digit)]);
    }
    return text;
}

}  // namespace kld::sim
