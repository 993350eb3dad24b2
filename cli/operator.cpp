/*
 * Answers a script's questions, either in a dialogue on a terminal or with one fixed reply. The
 * terminal is opened at the first question and kept for later ones. A typed line is normalized and
 * matched against the accepted words, and the prompt is written again until a word matches or
 * reading ends.
 */
#include "cli/operator.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace kld::cli {
namespace {

// Without blanks around it, in lower case.
std::string Normalized(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    std::string lower(text);
    // The character goes in as unsigned char because std::tolower is undefined for negative
    // values, which a plain char may hold beyond ASCII.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

}  // namespace

TerminalOperator::TerminalOperator(Opener open, std::function<void(const std::string&)> noTerminal)
    : open_(std::move(open)), noTerminal_(std::move(noTerminal)) {}

Reply TerminalOperator::Ask(const std::string& question, const std::function<bool()>& goOn) {
    if (!opened_) {
        // Set before the opener runs, so a failed opening is not tried again and noTerminal_ is
        // told once; later questions get None at once.
        opened_ = true;
        terminal_ = open_ ? open_() : nullptr;
        if (!terminal_ && noTerminal_) {
            noTerminal_(
                "there is no terminal to ask the operator on: every question is skipped. "
                "Run kldctl from a terminal, or give --answer yes or --answer no to answer "
                "them all.");
        }
    }
    if (!terminal_) {
        return {Reply::Kind::None, std::string(kNoOperator)};
    }
    const std::string prompt = question + " [y/n/r] ";
    terminal_->Write(prompt);
    for (;;) {
        const std::optional<std::string> line = terminal_->ReadLine(goOn);
        if (!line) {
            terminal_->Write("\n");
            // ReadLine gives nothing both for a closed terminal and for a stop, so goOn is asked
            // again to tell the two apart.
            return {Reply::Kind::None,
                    goOn() ? "no answer: the terminal closed" : "no answer: the run stopped"};
        }
        const std::string answer = Normalized(*line);
        if (answer == "y" || answer == "yes") {
            return {Reply::Kind::Yes, "at the terminal"};
        }
        if (answer == "n" || answer == "no") {
            return {Reply::Kind::No, "at the terminal"};
        }
        if (answer == "r" || answer == "repeat") {
            return {Reply::Kind::Repeat, {}};
        }
        if (!answer.empty()) {
            terminal_->Write("Type y if it does, n if it does not, or r to see it again.\n");
        }
        terminal_->Write(prompt);
    }
}

Reply FixedAnswers::Ask(const std::string&, const std::function<bool()>&) {
    return yes_ ? Reply{Reply::Kind::Yes, "by --answer yes"}
                : Reply{Reply::Kind::No, "by --answer no"};
}

}  // namespace kld::cli
