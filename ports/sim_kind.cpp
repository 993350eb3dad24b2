/*
 * Parses the options of a sim port text into a ChainWiring and builds the help and refusal texts
 * for them. All of this works from the table kOptions, so a row added there is parsed, shown in
 * the help and named in refusals. SimKind hands out ParseSim in its PortKind; ParseSim has each
 * key and value go to ReadOption, which finds the row, checks the value and lets the row's
 * function store it in the wiring.
 */
#include "ports/sim_kind.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "protocol/wire.h"

namespace kld {

namespace {

// One option of the simulated chain's own wiring: a number within a range, or one word.
struct SimOption {
    std::string_view key;
    // What follows '=' in the forms: the number's letter, or the one word taken.
    std::string_view shown;
    // When true, only the word in shown is accepted, and lowest and highest go unused.
    bool word;
    int lowest;
    int highest;
    // Help's words after the form where the range does not say what the number means.
    std::string_view helpNote;
    // Called only after the value has passed its check; a word option gets 0, which it ignores.
    void (*take)(sim::ChainWiring& wiring, int number);
};

constexpr SimOption kOptions[] = {
    {"drivers", "N", false, 1, wire::kLongestCountedChain, "",
     [](sim::ChainWiring& wiring, int number) { wiring.drivers = number; }},
    {"broken-after", "K", false, 0, wire::kLongestCountedChain - 1,
     "the link after driver K broken",
     [](sim::ChainWiring& wiring, int number) { wiring.brokenAfter = number; }},
    {"dout", "open", true, 0, 0, "", [](sim::ChainWiring& wiring, int) { wiring.doutOpen = true; }},
};

// " (1 to 32)": the numbers a number option takes.
std::string Range(const SimOption& option) {
    std::string range = " (";
    range += std::to_string(option.lowest);
    range += " to ";
    range += std::to_string(option.highest);
    return range + ")";
}

std::string Form(const SimOption& option) {
    return std::string(option.key) + "=" + std::string(option.shown);
}

// "drivers=N (1 to 32), broken-after=K (0 to 31) and dout=open", for refusals.
std::string OptionForms() {
    std::string forms;
    for (const SimOption& option : kOptions) {
        // With three options the separators are nothing, ", " and " and "; comparing addresses
        // finds the last row.
        forms += forms.empty() ? "" : &option == std::end(kOptions) - 1 ? " and " : ", ";
        forms += Form(option);
        forms += option.word ? "" : Range(option);
    }
    return forms;
}

// `words` broken at spaces into lines of at most kHelpWidth columns, each indented to the
// help's second column.
std::string HelpLines(std::string_view lead, std::string_view words) {
    constexpr std::size_t kHelpWidth = 80;
    constexpr std::size_t kTextColumn = 26;
    std::string lines(lead);
    // Pads the 13 characters of "  sim:OPTIONS" to 26; a lead longer than the column would be cut
    // here.
    lines.resize(kTextColumn, ' ');
    std::size_t lineStart = 0;
    bool lineEmpty = true;
    for (const std::string_view word : SplitText(words, ' ')) {
        // The 1 counts the joining space: at 70 columns a word of 9 characters still fits, and one
        // of 10 starts a new line. The first word of a line is never moved, so an overlong one
        // overruns the width.
        if (!lineEmpty && lines.size() - lineStart + 1 + word.size() > kHelpWidth) {
            lines += '\n';
            lineStart = lines.size();
            lines.append(kTextColumn, ' ');
            lineEmpty = true;
        }
        lines += lineEmpty ? "" : " ";
        lines += word;
        lineEmpty = false;
    }
    return lines + '\n';
}

std::string SimHelp() {
    std::string options;
    for (const SimOption& option : kOptions) {
        options += options.empty() ? "" : ", ";
        options += Form(option);
        // The note takes the place of the range, so broken-after shows its meaning and drivers its
        // numbers.
        if (!option.helpNote.empty()) {
            options += " (";
            options += option.helpNote;
            options += ')';
        } else if (!option.word) {
            options += Range(option);
        }
    }
    return HelpLines("  sim:OPTIONS",
                     "the simulated chain wired on its own: " + options + ", combined with commas");
}

// Must not return: ReadOption goes on to dereference the value and the found row without checking
// again.
[[noreturn]] void Refuse(const PortText& text, std::string_view pair, std::string_view problem) {
    text.Malformed("the simulated chain's option \"" + std::string(pair) + "\" " +
                   std::string(problem) + "; the options are " + OptionForms() +
                   ", separated by commas (sim:drivers=5,broken-after=3)");
}

void ReadOption(const PortText& text, const KeyValue& pair, sim::ChainWiring& wiring) {
    if (!pair.value) {
        Refuse(text, pair.pair, "has no value");
    }
    const SimOption* option =
        std::find_if(std::begin(kOptions), std::end(kOptions),
                     [&pair](const SimOption& known) { return known.key == pair.key; });
    if (option == std::end(kOptions)) {
        Refuse(text, pair.pair, "is not known");
    }
    const std::string_view value = *pair.value;
    if (option->word) {
        if (value != option->shown) {
            Refuse(text, pair.pair, "knows only the value " + std::string(option->shown));
        }
        option->take(wiring, 0);
        return;
    }
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // Parsing stops at the first character that is no digit, so "5x" fails the end check; an empty
    // or overflowing value sets error, and "-1" parses but falls below lowest.
    if (error != std::errc{} || end != value.data() + value.size() || number < option->lowest ||
        number > option->highest) {
        Refuse(text, pair.pair,
               "needs a whole number from " + std::to_string(option->lowest) + " to " +
                   std::to_string(option->highest));
    }
    option->take(wiring, number);
}

PortRequest ParseSim(const PortText& text) {
    PortRequest request{PortMode::Sim, std::nullopt};
    std::string_view options = text.Rest();
    // One comma may end the options.
    if (options.size() > 1 && options.ends_with(',')) {
        // "drivers=5," becomes "drivers=5"; a comma alone is left for ReadKeys.
        options.remove_suffix(1);
    }
    if (!options.empty()) {
        text.ReadKeys(options,
                      [&](const KeyValue& pair) { ReadOption(text, pair, request.simWiring); });
    }
    return request;
}

}  // namespace

const PortKind& SimKind() {
    // Built once, on the first call; help comes first because kind is initialised from it.
    static const std::string help = SimHelp();
    static const PortKind kind{
        "sim", "sim, sim:OPTIONS", help, &ParseSim, "The simulated chain", "", nullptr};
    return kind;
}

}  // namespace kld
