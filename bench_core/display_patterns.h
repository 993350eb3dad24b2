#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kld {

// One register write to every driver of the chain at once.
struct RegisterWrite {
    std::uint8_t address;
    std::uint8_t data;
    friend bool operator==(const RegisterWrite&, const RegisterWrite&) = default;
};

// What one step of a pattern writes, and its name for the person watching the module.
struct PatternStep {
    std::string name;  // "segment C", "digit 4"
    std::vector<RegisterWrite> writes;
};

// A sequence of steps that lights every LED of a module in a way a person can check by
// eye: a dead segment, two shorted lines or a dark digit shows as a step that looks wrong.
// Every driver of the chain shows the same step. The first step also sets the display up
// for undecoded digit data (display test off, decode mode 00, scan limit 07, shutdown 01
// last, after the digits); the intensity is left as it stands.
struct DisplayPattern {
    std::string name;
    std::vector<PatternStep> steps;
};

// How long a step is held unless the user gives another hold.
inline constexpr std::chrono::milliseconds kDefaultStepHold{500};

// segments (A, B, C, D, E, F, G, DP in turn on every digit), digits (all eight segments of
// one digit at a time, digit 0 first), all (every digit FF through the digit registers)
// and checker (55 on even digits and AA on odd ones, then the reverse, so that a bridge
// between neighbouring segment or digit lines shows).
const std::vector<DisplayPattern>& DisplayPatterns();

// The pattern named so, or null.
const DisplayPattern* FindDisplayPattern(std::string_view name);

// "segments, digits, all or checker".
std::string DisplayPatternNames();

// What follows a pattern's last step: every digit register 00, so that the next test starts
// from a dark display.
std::vector<RegisterWrite> PatternEnd();

// What a pattern overwrote, said when it is done.
std::string PatternNote(const DisplayPattern& pattern);

}  // namespace kld
