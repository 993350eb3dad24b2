#pragma once

#include <cstddef>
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

}  // namespace kld
