#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kld {

// Long enough for any word or value a user typed or a program wrote; longer texts are
// someone else's data, and a message needs only their start.
inline constexpr std::size_t kPrintableLimit = 80;

// Follows text that PrintableText cut short.
inline constexpr std::string_view kCutMark = "[...]";

// Text from outside the program (a file, a script, an option) as a message may show it on
// a terminal, in a log or in a message box: control characters, and bytes that are not
// UTF-8, as escapes (\n, \t, \e, \x7F ...), a backslash and a double quotation mark
// escaped with a backslash so that the text reads back unambiguously inside quotes.
// Longer than `limit` bytes once escaped, it is cut at a whole character and ends with
// kCutMark.
std::string PrintableText(std::string_view text, std::size_t limit = kPrintableLimit);

// PrintableText in double quotation marks.
std::string QuotedText(std::string_view text, std::size_t limit = kPrintableLimit);

// A message that may hold outside text (a file name inside a library's message, a port)
// with its control characters, C1 ones too, escaped as PrintableText escapes them, so that
// it cannot drive a terminal or break a line of a report; the rest, the message's own
// quotes included, stays as it is.
std::string ControlsEscaped(std::string_view message);

// One character at the start of a text and the bytes that encode it.
struct Utf8Character {
    char32_t code = 0;
    std::size_t length = 0;
};

// The character the text starts with when that is well-formed UTF-8: not a stray or cut
// byte, an overlong form, a surrogate or beyond U+10FFFF. Nothing for an empty text.
std::optional<Utf8Character> LeadingCharacter(std::string_view text);

// A C0 control, DEL or a C1 control (U+0080 to U+009F, which some terminals obey).
bool IsControl(char32_t code);

}  // namespace kld
