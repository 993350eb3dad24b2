#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kld::cli {

// What went wrong with a script line; thrown while its words are split and read, and
// turned into a ScriptError.
struct LineError {
    std::string what;
};

struct Word {
    std::string_view text;
    bool quoted = false;
};

// The words of one line, kept without copying: the longest command has five, so a few
// more leave room to say which command was given too many.
class Words {
public:
    static constexpr std::size_t kMost = 8;

    void push_back(Word word) {
        if (size_ == kMost) {
            throw LineError{"too many words: no command takes more than four after its name"};
        }
        words_[size_++] = word;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Word& operator[](std::size_t index) const { return words_[index]; }
    const Word* begin() const { return words_.data(); }
    const Word* end() const { return words_.data() + size_; }

private:
    std::array<Word, kMost> words_{};
    std::size_t size_ = 0;
};

// The words of a line up to a "#" outside quotes, a quoted text as one word; `comment` is
// what follows the "#".
Words SplitWords(std::string_view line, std::string_view& comment);

// The words one blank apart, quoted text in its quotes again.
std::string Joined(const Words& words);

}  // namespace kld::cli
