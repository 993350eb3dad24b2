#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kld::cli {

// One command of a script, or the command given on the command line.
struct Command {
    enum class Kind { Drivers, Write, Read, Stream, Sleep, Show, Display, Probe, Identify };
    Kind kind = Kind::Show;
    int line = 0;              // in the script; 0 on the command line
    std::string text;          // the command's words, one blank apart, as the reports name it
    int driver = 0;            // Write, Read, Display: 1 to the chain length; Write: or kAllDrivers
    int drivers = 0;           // Drivers: the chain length from here on
    std::uint8_t address = 0;  // Write, Read: the register address as named
    std::uint8_t value = 0;    // Write: the data; Read with an expectation: the value expected
    int answering = 0;         // Probe with an expectation: the drivers expected to answer
    bool expects = false;      // Read and Probe with "== VALUE", and every Display
    std::string displayText;   // Display: the text expected
    std::chrono::nanoseconds duration{};  // Stream, Sleep

    bool IsExpectation() const { return expects; }
    // show and display look at the simulated chain's registers.
    bool NeedsSimulatedChain() const { return kind == Kind::Show || kind == Kind::Display; }
};

struct ScriptError {
    int line = 0;
    std::string what;
};

struct Script {
    std::vector<Command> commands;
    std::vector<ScriptError> errors;  // empty when the script may run
    int ExpectationCount() const;
};

// Checks the whole script as written: each line's syntax, register names, values and
// ranges, and every driver number against the chain length in force at its line, which
// starts as `drivers` and follows the script's "drivers" lines.
Script ParseScript(std::string_view text, int drivers);

// A command given on the command line: write, read (without an expectation), stream,
// probe or identify.
// Returns what is wrong in `error` when it is not one.
std::optional<Command> ParseCommandLineCommand(const std::vector<std::string_view>& words,
                                               int drivers, std::string& error);

// A value as scripts write it and kldctl prints it: two upper-case hex digits.
std::string HexText(std::uint8_t value);

// "FILE:LINE: what is wrong".
std::string Describe(std::string_view scriptName, const ScriptError& error);

}  // namespace kld::cli
