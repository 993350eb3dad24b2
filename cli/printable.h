#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kld::cli {

// How much of a text from outside (a script word, an option value, a file name) a message
// quotes: enough to recognise it, never a screenful.
inline constexpr std::size_t kQuotedLength = 60;
// A file name is quoted further: its end tells files apart.
inline constexpr std::size_t kFileNameLength = 200;

// `text` made safe for a terminal or a log: control characters (C0, DEL and C1) and bytes
// that are not UTF-8 as \xNN; and, beyond `most` characters, cut with "...[cut]" so that a
// megabyte of garbage is not echoed whole.
std::string Printable(std::string_view text, std::size_t most = kQuotedLength);

// The length of the well-formed UTF-8 sequence of two to four bytes that starts at `at`,
// or 0 when there is none.
std::size_t Utf8Length(std::string_view text, std::size_t at);

// Printable(text) in double quotes, as messages name what they refuse.
std::string Quoted(std::string_view text);

}  // namespace kld::cli
