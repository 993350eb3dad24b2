#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_core/display_patterns.h"

namespace kld::cli {

// One command of a script, or the command given on the command line.
struct Command {
    enum class Kind {
        Drivers,
        Write,
        Read,
        Stream,
        Sleep,
        Show,
        Display,
        Probe,
        Identify,
        Pattern,
        Ask
    };
    Kind kind = Kind::Show;
    int line = 0;              // in the script; 0 on the command line
    std::string text;          // the command's words, one blank apart
    int driver = 0;            // Write, Read, Display: 1 to the chain length; Write: or kAllDrivers
    int drivers = 0;           // Drivers: the chain length from here on
    std::uint8_t address = 0;  // Write, Read: the register address as named
    std::uint8_t value = 0;    // Write: the data; Read with an expectation: the value expected
    int answering = 0;         // Probe with an expectation: the drivers expected to answer
    bool expects = false;      // Read and Probe with "== VALUE", and every Display and Ask
    // "require" before the expectation: when it fails, nothing more is sent.
    bool required = false;
    std::string displayText;                  // Display: the text expected
    std::string question;                     // Ask: the question for the operator
    const DisplayPattern* pattern = nullptr;  // Pattern
    // Stream, Sleep; Pattern: how long each step is held.
    std::chrono::nanoseconds duration{};
    // An expectation's name in the reports: the comment on its line when it has one, else
    // an ask's question or the expectation's words, with " (2)", " (3)"... for the second
    // and later of the same name and for the reports' own kRunCaseName and kCaptureTest, so that no
    // two tests of a report share a name. Never the line number, so that a test keeps its name when
    // lines are inserted above it.
    std::string testName;

    bool IsExpectation() const { return expects; }
};

// The name of the case in which the reports say why a run did not start or finish.
inline constexpr std::string_view kRunCaseName = "run";
// The name of the capture's test in both reports.
inline constexpr std::string_view kCaptureTest = "capture";

struct ScriptError {
    int line = 0;
    std::string what;
};

struct Script {
    std::vector<Command> commands;
    std::vector<ScriptError> errors;  // empty when the script may run
    int ExpectationCount() const;
};

// The largest script and the longest line kldctl reads; anything longer is refused before
// a frame is sent.
inline constexpr std::size_t kMostScriptBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMostLineBytes = 1000;
// The longest test name taken from a comment; a longer comment is cut.
inline constexpr std::size_t kMostLabelLength = 100;
// The longest sleep and the longest hold of a pattern's step.
inline constexpr int kMostMilliseconds = 3'600'000;
// How much of a file name messages quote: more than of other texts, as its end tells files
// apart.
inline constexpr std::size_t kFileNameLimit = 200;

// Checks the whole script as written: each line's syntax, register names, values and
// ranges, and every driver number against the chain length in force at its line, which
// starts as `drivers` and follows the script's "drivers" lines. Lines end in LF, CR LF or
// a lone CR; a UTF-8 byte-order mark at the start is skipped. A text of which no line is a
// command is no script: only its first fault is given, so that nothing more of it is
// quoted. A pattern line without a hold of its own holds each step `stepHold`.
Script ParseScript(std::string_view text, int drivers,
                   std::chrono::milliseconds stepHold = kDefaultStepHold);

// A command given on the command line: write, read (without an expectation), stream,
// probe, identify or pattern (each step held `stepHold`).
// Returns what is wrong in `error` when it is not one.
std::optional<Command> ParseCommandLineCommand(
    const std::vector<std::string_view>& words, int drivers, std::string& error,
    std::chrono::milliseconds stepHold = kDefaultStepHold);

// A whole number of milliseconds from 0 to kMostMilliseconds, or nothing.
std::optional<std::chrono::milliseconds> ParseMilliseconds(std::string_view text);

// A value as scripts write it and kldctl prints it: two upper-case hex digits.
std::string HexText(std::uint8_t value);

// "FILE:LINE: what is wrong".
std::string Describe(std::string_view scriptName, const ScriptError& error);

}  // namespace kld::cli
