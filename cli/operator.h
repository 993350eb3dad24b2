#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kld::cli {

// A controlling terminal: where the person at the bench reads a question and types the
// answer, whatever standard input and output carry.
class Terminal {
public:
    virtual ~Terminal() = default;
    virtual void Write(std::string_view text) = 0;
    // The next line typed, without its end. Nothing when the terminal closed, or when
    // `goOn`, asked every little while as it waits, says to stop.
    virtual std::optional<std::string> ReadLine(const std::function<bool()>& goOn) = 0;
};

// The answer to one question.
struct Reply {
    enum class Kind {
        Yes,
        No,
        // Show what led to the question again, then ask again.
        Repeat,
        // Nobody answered: there is nobody to ask, the terminal closed, or the run is to stop.
        None,
    };
    Kind kind = Kind::None;
    // Yes and No: how the answer came ("at the terminal", "by --answer yes"); None: why
    // there is none.
    std::string how;
};

// Who answers a script's questions.
class Operator {
public:
    virtual ~Operator() = default;
    // `goOn` is asked while the answer is awaited; once it says to stop, the reply is None.
    virtual Reply Ask(const std::string& question, const std::function<bool()>& goOn) = 0;
};

// The person at the controlling terminal, opened at the first question. y or yes answers
// yes, n or no answers no, r or repeat asks to see it again; Enter alone and anything else
// ask again (anything else with a hint).
class TerminalOperator final : public Operator {
public:
    using Opener = std::function<std::unique_ptr<Terminal>()>;
    // `open` gives the terminal, or null when there is none; `noTerminal` is told once when
    // there is none, with what it means and the way out.
    TerminalOperator(Opener open, std::function<void(const std::string&)> noTerminal);

    Reply Ask(const std::string& question, const std::function<bool()>& goOn) override;

private:
    Opener open_;
    std::function<void(const std::string&)> noTerminal_;
    bool opened_ = false;
    std::unique_ptr<Terminal> terminal_;
};

// --answer yes or --answer no: every question answered so without asking anyone.
class FixedAnswers final : public Operator {
public:
    explicit FixedAnswers(bool yes) : yes_(yes) {}
    Reply Ask(const std::string& question, const std::function<bool()>& goOn) override;

private:
    bool yes_;
};

// Why a question is skipped when nobody can answer it.
inline constexpr std::string_view kNoOperator = "no operator to answer";

}  // namespace kld::cli
