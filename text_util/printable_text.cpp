/*
 * Turns text into a form fit for a message by walking it one UTF-8 character at a time.
 * LeadingCharacter is the strict decoder, and PrintableText and ControlsEscaped both use it to
 * decide whether to copy, escape or step over a single byte. No state is kept between calls.
 */
#include "text_util/printable_text.h"

#include <array>
#include <cstdint>

namespace kld {
namespace {

// The high four bits give the first digit: 0x9B becomes the four characters \x9B.
std::string HexEscape(unsigned char byte) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    return {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

// The escape of a byte below 0x80, or the byte itself.
std::string AsciiEscape(unsigned char byte) {
    // These cases come before the control test because \n, \r, \t and 0x1B are controls too and
    // would otherwise come out in hex.
    switch (byte) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        case 0x1B:
            return "\\e";
        case '\\':
            return "\\\\";
        case '"':
            return "\\\"";
        default:
            break;
    }
    if (IsControl(byte)) {
        return HexEscape(byte);
    }
    return std::string(1, static_cast<char>(byte));
}

}  // namespace

bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

std::optional<Utf8Character> LeadingCharacter(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // Plain char may be signed; without the cast a byte such as 0xC3 could compare as negative.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
        return Utf8Character{lead, 1};
    }
    // 0xC0 and 0xC1 could start only overlong forms, and 0xF5 upwards would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return std::nullopt;
    }
    // Checked before the loop, which then cannot read past the end.
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0xC0 | 0x29 = 0xE9.
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // Indexed by length: E0 80 80 decodes to 0, below 0x800, and is refused as overlong.
    constexpr std::array<std::uint32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    return Utf8Character{code, length};
}

std::string PrintableText(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        const std::optional<Utf8Character> character = LeadingCharacter(text.substr(pos));
        std::string piece;
        if (byte < 0x80) {
            piece = AsciiEscape(byte);
            pos += 1;
        } else if (character && !IsControl(character->code)) {
            piece = std::string(text.substr(pos, character->length));
            pos += character->length;
        } else {
            // Only one byte is consumed, so the rest is judged afresh: C2 9B becomes \xC2, then
            // the stray 9B becomes \x9B.
            piece = HexEscape(byte);
            pos += 1;
        }
        // Tested before appending, so no escape or character is split. The mark comes on top of
        // the limit: 80 allows up to 85 bytes.
        if (out.size() + piece.size() > limit) {
            return out + std::string(kCutMark);
        }
        out += piece;
    }
    return out;
}

std::string QuotedText(std::string_view text, std::size_t limit) {
    std::string out = "\"";
    out += PrintableText(text, limit);
    out += '"';
    return out;
}

std::string ControlsEscaped(std::string_view message) {
    std::string escaped;
    std::size_t pos = 0;
    while (pos < message.size()) {
        const std::optional<Utf8Character> character = LeadingCharacter(message.substr(pos));
        const std::size_t length = character ? character->length : 1;
        if (character && IsControl(character->code)) {
            // A control is at most two bytes and eight escaped, so the default limit never cuts
            // it.
            escaped += PrintableText(message.substr(pos, length));
        } else {
            escaped += message.substr(pos, length);
        }
        pos += length;
    }
    return escaped;
}

}  // namespace kld
