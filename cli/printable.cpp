/*
 * Turns outside text into something a terminal can show, one character at a time. Printable copies
 * printable ASCII, asks Utf8Length about longer sequences, and escapes a single byte where neither
 * fits, so that a bad byte does not swallow the good text after it.
 */
#include "cli/printable.h"

namespace kld::cli {
namespace {

// A C1 control (U+0080 to U+009F), which some terminals obey as they obey ESC.
bool IsC1Control(std::string_view text, std::size_t at) {
    // Reads the byte after `at`, so Utf8Length must have found a sequence there first. U+009B is
    // C2 9B and comes out as \xC2\x9B.
    return static_cast<unsigned char>(text[at]) == 0xC2 &&
           static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

void AppendEscaped(std::string& out, unsigned char byte) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

}  // namespace

std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // C0 and C1 could only start overlong forms, and leads above F4 would pass U+10FFFF, so none
    // of them starts a sequence.
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                                                              : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

std::string Printable(std::string_view text, std::size_t most) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        // Tested before a character is added, so a text of exactly `most` characters is not cut.
        // An escaped byte counts as one.
        if (characters == most) {
            out += "...[cut]";
            break;
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
            ++i;
        } else if (const std::size_t length = Utf8Length(text, i);
                   length != 0 && !IsC1Control(text, i)) {
            out.append(text, i, length);
            i += length;
        } else {
            AppendEscaped(out, byte);
            ++i;
        }
    }
    return out;
}

std::string Quoted(std::string_view text) { return "\"" + Printable(text) + "\""; }

}  // namespace kld::cli
