#include "text_util/printable_text.h"

#include <array>
#include <cstdint>

namespace kld {
namespace {

std::string HexEscape(unsigned char byte) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    return {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

// The escape of a byte below 0x80, or the byte itself.
std::string AsciiEscape(unsigned char byte) {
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
    if (byte < 0x20 || byte == 0x7F) {
        return HexEscape(byte);
    }
    return std::string(1, static_cast<char>(byte));
}

// The length of the well-formed UTF-8 sequence at the start of `text` whose character a
// terminal prints, or 0: an overlong form, a surrogate, a code point beyond U+10FFFF and
// the C1 controls (U+0080 to U+009F, which some terminals obey) are not taken.
std::size_t PrintableSequence(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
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
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    constexpr std::array<std::uint32_t, 5> kSmallest = {0, 0, 0x80, 0x800, 0x10000};
    const bool wellFormed =
        code >= kSmallest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return wellFormed && code > 0x9F ? length : 0;
}

}  // namespace

std::string PrintableText(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        std::string piece;
        if (byte < 0x80) {
            piece = AsciiEscape(byte);
            pos += 1;
        } else if (const std::size_t length = PrintableSequence(text.substr(pos)); length > 0) {
            piece = std::string(text.substr(pos, length));
            pos += length;
        } else {
            piece = HexEscape(byte);
            pos += 1;
        }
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

}  // namespace kld
