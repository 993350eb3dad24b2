/*
 * Builds a fixed list of register-write sequences that light a display step by step. Each builder
 * fills the digit registers of a step through DigitsStep, then passes its steps through
 * SetUpFirst. Only the first step of a pattern carries the set-up writes, so later steps rely on
 * it having been sent before them. The list is built on first use and then shared, and a lookup
 * returns a pointer into it.
 */
#include "bench_core/display_patterns.h"

#include <algorithm>
#include <array>

#include "chain_sim/driver_chain.h"
#include "protocol/wire.h"

namespace kld {
namespace {

constexpr std::uint8_t kDark = 0x00;
constexpr std::uint8_t kAllSegments = 0xFF;
// Neighbouring segment bits in opposite states.
constexpr std::uint8_t kEvenSegments = 0x55;
constexpr std::uint8_t kOddSegments = 0xAA;

// The digit registers have consecutive addresses, so digit 3 is kDigit0 + 3; callers pass 0 to
// kDigitCount - 1.
std::uint8_t DigitRegister(int digit) {
    return static_cast<std::uint8_t>(wire::reg::kDigit0 + digit);
}

// A step that writes the eight digit registers, digit 0 first, with the data `dataOf` gives.
template <typename DataOf>
PatternStep DigitsStep(std::string name, DataOf dataOf) {
    PatternStep step{std::move(name), {}};
    for (int digit = 0; digit < wire::reg::kDigitCount; ++digit) {
        step.writes.push_back({DigitRegister(digit), dataOf(digit)});
    }
    return step;
}

// The first step sets the display up around its digits: the segments show as written,
// every digit is scanned, and the display switches on only once they hold the step.
std::vector<PatternStep> SetUpFirst(std::vector<PatternStep> steps) {
    // `steps` must hold at least one step, since front() of an empty vector is undefined.
    std::vector<RegisterWrite>& first = steps.front().writes;
    first.insert(first.begin(), {{wire::reg::kDisplayTest, wire::reg::kTestOff},
                                 {wire::reg::kDecodeMode, wire::reg::kNoDecode},
                                 {wire::reg::kScanLimit, wire::reg::kScanAllDigits}});
    // The first step thus has twelve writes: three of set-up, eight digits, then this one. Later
    // steps have the eight digits only.
    first.push_back({wire::reg::kShutdown, wire::reg::kNormalOperation});
    return steps;
}

DisplayPattern Segments() {
    struct Named {
        const char* name;
        std::uint8_t bit;
    };
    constexpr std::array<Named, 8> kOrder = {{{"A", sim::SegA},
                                              {"B", sim::SegB},
                                              {"C", sim::SegC},
                                              {"D", sim::SegD},
                                              {"E", sim::SegE},
                                              {"F", sim::SegF},
                                              {"G", sim::SegG},
                                              {"DP", sim::SegDp}}};
    std::vector<PatternStep> steps;
    for (const Named& segment : kOrder) {
        // Capturing `segment` by reference works because DigitsStep calls the lambda before it
        // returns and does not keep it.
        steps.push_back(DigitsStep(std::string("segment ") + segment.name,
                                   [&segment](int) { return segment.bit; }));
    }
    return {"segments", SetUpFirst(std::move(steps))};
}

DisplayPattern Digits() {
    std::vector<PatternStep> steps;
    for (int lit = 0; lit < wire::reg::kDigitCount; ++lit) {
        steps.push_back(DigitsStep("digit " + std::to_string(lit), [lit](int digit) {
            return digit == lit ? kAllSegments : kDark;
        }));
    }
    return {"digits", SetUpFirst(std::move(steps))};
}

DisplayPattern All() {
    return {"all", SetUpFirst({DigitsStep("all segments", [](int) { return kAllSegments; })})};
}

DisplayPattern Checker() {
    const auto checker = [](bool evenFirst) {
        return [evenFirst](int digit) {
            // With evenFirst true, digit 0 gives true == true and so 55, digit 1 gives false ==
            // true and so AA; with false the two swap.
            return (digit % 2 == 0) == evenFirst ? kEvenSegments : kOddSegments;
        };
    };
    return {"checker", SetUpFirst({DigitsStep("checker 55 on even digits", checker(true)),
                                   DigitsStep("checker AA on even digits", checker(false))})};
}

}  // namespace

const std::vector<DisplayPattern>& DisplayPatterns() {
    // Initialised once and never changed, so pointers from FindDisplayPattern stay valid until the
    // program's static objects are destroyed.
    static const std::vector<DisplayPattern> kPatterns = {Segments(), Digits(), All(), Checker()};
    return kPatterns;
}

const DisplayPattern* FindDisplayPattern(std::string_view name) {
    const auto& patterns = DisplayPatterns();
    const auto found = std::find_if(patterns.begin(), patterns.end(),
                                    [name](const DisplayPattern& p) { return p.name == name; });
    return found == patterns.end() ? nullptr : &*found;
}

std::string DisplayPatternNames() {
    const auto& patterns = DisplayPatterns();
    std::string names;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        // For four names the separators are "", ", ", ", " and " or ". Testing i == 0 first keeps
        // " or " away from a list of one.
        names += i == 0 ? "" : i + 1 == patterns.size() ? " or " : ", ";
        names += patterns[i].name;
    }
    return names;
}

std::vector<RegisterWrite> PatternEnd() {
    // Only the digit registers are written, so the display stays switched on with its set-up
    // unchanged.
    return DigitsStep("dark", [](int) { return kDark; }).writes;
}

std::string PatternNote(const DisplayPattern& pattern) {
    return "Pattern " + pattern.name +
           " overwrote the display test, decode mode, scan limit, all eight digits and "
           "shutdown of every driver; every digit is dark (00) now, the intensity as it was.";
}

}  // namespace kld
