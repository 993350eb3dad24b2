/*
 * Cuts a script line into words in one pass from left to right, and joins such words again in a
 * uniform spelling. The words and the comment are views into the caller's text, which must outlive
 * them. Faults leave as a LineError, also from Words when a ninth word is pushed.
 */
#include "cli/script_words.h"

#include <algorithm>

namespace kld::cli {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

// Without a "#" `comment` is not assigned and keeps what the caller put in it.
Words SplitWords(std::string_view line, std::string_view& comment) {
    Words words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '#') {
            comment = Trimmed(line.substr(i + 1));
            break;
        }
        if (line[i] == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                throw LineError{"the quoted text has no closing \""};
            }
            const std::string_view text = line.substr(i + 1, close - i - 1);
            // Tabs and the bytes of UTF-8 sequences fail this test whether char is signed or not.
            if (std::any_of(text.begin(), text.end(), [](char c) { return c < ' ' || c > '~'; })) {
                throw LineError{"the quoted text may hold only printable ASCII characters"};
            }
            words.push_back({text, true});
            i = close + 1;
            continue;
        }
        // A quote or "#" ends a word without a blank before it: a"b"#c gives a, the quoted b and
        // the comment c.
        std::size_t end = i;
        while (end < line.size() && !IsBlank(line[end]) && line[end] != '#' && line[end] != '"') {
            ++end;
        }
        words.push_back({line.substr(i, end - i), false});
        i = end;
    }
    return words;
}

std::string Joined(const Words& words) {
    std::string text;
    for (const Word& word : words) {
        if (!text.empty()) {
            text += ' ';
        }
        if (word.quoted) {
            text += '"';
            text += word.text;
            text += '"';
        } else {
            text += word.text;
        }
    }
    return text;
}

}  // namespace kld::cli
